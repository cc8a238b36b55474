/*
 * Finds what a key event triggers, first among the menu's items and their submenus, then among the
 * current document's key actions. A menu match ends the search even when its item may not run, so
 * menu shortcuts take precedence over the document's.
 */
#include "Classes/Service/Services/VXMenu.h"

#include "Classes/Common/VXCurrentMainModelProtocol.h"
#include "Classes/Common/VXKeyEventMainModelProtocol.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Service/Services/VXKeyEventService.h"
#include "Classes/Service/Services/VXUnicodeService.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/Qt/Application.h"

std::shared_ptr<VXMainModelProtocol> VXMenu::mainModel() const {
    auto front = std::dynamic_pointer_cast<VXCurrentMainModelProtocol>(ns::Application::sharedApplication().delegate());
    return front ? front->currentMainModel() : nullptr;
}

// Without a current document the cast yields null, and executeWithMainModel answers false.
bool VXMenu::performKeyEquivalent(const ns::Event& event) {
    const VXUnicodeValues values = VXUnicodeService::sharedInstance().unicodeValuesForEvent(event);
    if (performOwnKeyEquivalent(values)) return true;
    return VXKeyEventService::executeWithMainModel(std::dynamic_pointer_cast<VXKeyEventMainModelProtocol>(mainModel()),
                                                   values);
}

bool VXMenu::performOwnKeyEquivalent(VXUnicodeValues values) { return performKeyEquivalentInMenu(*this, values); }

namespace {

// A symbol that most layouts type with Shift ("+" is Shift and "=") names its key by itself: the
// Shift that typed it is no part of the shortcut.
bool typesKey(VXUnicodeValues item, VXUnicodeValues typed) {
    if (item == typed) return true;
    const uint16_t c = item.unicode;
    const bool symbol =
        c > 0x20 && c < 0x7f && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    // An item with Command and '+' also accepts '+' typed with Command and Shift. Letters and
    // digits are left out, so Shift with Command and 'z' does not trigger an item for Command and
    // 'z'.
    return symbol && !(item.modifierFlags & VXModifierFlag::Shift) && typed.unicode == c &&
           typed.modifierFlags == (item.modifierFlags | VXModifierFlag::Shift);
}

}  // namespace

// Searches depth first, and the first match wins.
bool VXMenu::performKeyEquivalentInMenu(ns::Menu& menu, VXUnicodeValues values) {
    auto& unicode = VXUnicodeService::sharedInstance();
    const auto items = menu.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!item->keyEquivalent().empty() && !item->isSeparatorItem() &&
            typesKey(unicode.unicodeValuesForMenuItem(*item), values)) {
            auto* own = dynamic_cast<VXMenu*>(&menu);
            // A submenu with its own performer runs its item itself, without asking this menu's
            // validator_.
            if (own && own != this && own->hasActionPerformer()) {
                own->performActionForItemAtIndex(i);
                return true;
            }
            // A refused or hidden item still uses up the key, which keeps it from reaching the
            // document. The validator runs first, so hiding the item there counts.
            if (validator_ && (!validator_(*item) || item->isHidden())) return true;
            if (performer_) performer_(item);
            return true;
        }
        if (item->submenu() && performKeyEquivalentInMenu(*item->submenu(), values)) return true;
    }
    return false;
}

// The index counts separators too, as it refers to the full item list.
void VXMenu::performActionForItemAtIndex(std::size_t index) {
    if (index >= items().size() || !performer_) return;
    performer_(items()[index]);
}
