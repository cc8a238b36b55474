/*
 * Turns key events and menu key equivalents into a character code plus modifier flags that can be
 * compared with each other. Characters up to 255 are used directly; for others the key code is
 * translated through an xkbcommon layout, either the current one or "us". Which of the two applies
 * is learned from presses with Command alone and remembered in the user defaults. Both paths end
 * in the German remapping. Compiled layouts sit in a cache shared by the process and guarded by a
 * mutex.
 */
#include "Classes/Service/Services/VXUnicodeService.h"

#include <QChar>
#include <QGuiApplication>
#include <QInputMethod>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include "Classes/Common/NSMenuItem+VXAdditions.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"

namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
// A state keeps its own reference to its keymap, so the two can be released in either order.
struct StateDeleter {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};

// Compiled layouts, kept: compiling one takes milliseconds and layouts are few.
class KeymapCache {
public:
    static KeymapCache& shared() {
        static KeymapCache cache;
        return cache;
    }
    // A fresh state at no modifiers on the layout, or nothing.
    std::unique_ptr<xkb_state, StateDeleter> stateForLayout(const std::string& layout) {
        // Held through the compilation too, so two threads asking for the same new layout do not
        // both compile it.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = keymaps_.find(layout);
        if (it == keymaps_.end()) {
            // Made on the first miss only. The flag keeps environment variables from supplying
            // layout names; the names come from the structure filled below.
            if (!context_) context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
            xkb_keymap* keymap = nullptr;
            if (context_) {
                // Zeroed first, so variant and options, which are not set here, are null rather
                // than garbage.
                xkb_rule_names names{};
                names.rules = "evdev";
                names.model = "pc105";
                names.layout = layout.c_str();
                keymap = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
            }
            if (!keymap) VXSLOG("keyboard layout \"%s\" cannot be compiled", layout.c_str());
            // A failed compilation is stored as a null entry, so a bad layout name is compiled and
            // logged once, not on each key press.
            it = keymaps_.emplace(layout, std::unique_ptr<xkb_keymap, KeymapDeleter>(keymap)).first;
        }
        if (!it->second) return nullptr;
        // The keymap is shared, but a state can change, so each caller gets its own.
        return std::unique_ptr<xkb_state, StateDeleter>(xkb_state_new(it->second.get()));
    }

private:
    std::mutex mutex_;
    xkb_context* context_ = nullptr;
    std::map<std::string, std::unique_ptr<xkb_keymap, KeymapDeleter>> keymaps_;
};

// Keys that type no character give the control codes the shortcuts know them by.
uint32_t functionKeyCode(xkb_keysym_t sym) {
    // Left gives 28, for example. Zero means that the key has no code here, and F1 to F35 all
    // share 16, so shortcuts cannot tell them apart.
    switch (sym) {
        case XKB_KEY_Left: return 28;
        case XKB_KEY_Right: return 29;
        case XKB_KEY_Up: return 30;
        case XKB_KEY_Down: return 31;
        case XKB_KEY_Home: return 1;
        case XKB_KEY_End: return 4;
        case XKB_KEY_Help: return 5;
        case XKB_KEY_Page_Up: return 11;
        case XKB_KEY_Page_Down: return 12;
        case XKB_KEY_KP_Enter: return 3;
        default: return (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35) ? 16 : 0;
    }
}

std::string utf8FromUnit(uint16_t unit) {
    QString s{QChar(char16_t(unit))};
    return s.toStdString();
}

// Makes 'B' and 'b' the same code, since the shortcut table is keyed in lower case.
uint16_t lowerLatin1(uint16_t unit) { return QChar(char16_t(unit)).toLower().unicode(); }

}  // namespace

std::string VXCurrentKeyboardLayoutName() {
    std::string name = ns::UserDefaults::standardUserDefaults().stringForKey(kVXKbCurrentLayoutNameKey);
    if (!name.empty()) return name;
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("XKB_DEFAULT_LAYOUT"); env && *env) return env;
    return "us";
}

std::string createStringForKeyInLayout(uint16_t keyCode, const std::string& layout) {
    // The key code is passed to xkbcommon unchanged, so it must already be in its numbering.
    auto state = KeymapCache::shared().stateForLayout(layout);
    if (!state) return {};
    // Only the first unit of what the key types counts: the shortcut table holds single characters.
    uint32_t cp = xkb_state_key_get_utf32(state.get(), keyCode);
    // Arrow and function keys type no character and yield 0, so their key symbol is looked up
    // instead.
    if (cp == 0) cp = functionKeyCode(xkb_state_key_get_one_sym(state.get(), keyCode));
    if (cp == 0) return {};
    if (cp > 0xFFFF) cp = 0xD800 + ((cp - 0x10000) >> 10);
    return utf8FromUnit(uint16_t(cp));
}

std::string createStringForKey(uint16_t keyCode, bool useCurrentLayout) {
    return createStringForKeyInLayout(keyCode, useCurrentLayout ? VXCurrentKeyboardLayoutName() : "us");
}

VXUnicodeService& VXUnicodeService::sharedInstance() {
    // Runs once and is never deleted, so the pointer captured by the connection stays valid. The
    // application object must exist before the first call; otherwise nothing is connected and a
    // change of input source is not noticed.
    static VXUnicodeService* service = [] {
        auto* s = new VXUnicodeService();
        // The input method's locale follows the input source the user picks.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app->inputMethod(), &QInputMethod::localeChanged, app,
                             [s] { s->keyboardSelectionDidChange(); });
        return s;
    }();
    return *service;
}

VXUnicodeService::VXUnicodeService()
    : kbInputTypeCurrent_(ns::UserDefaults::standardUserDefaults().boolForKey(kVXKbInputTypeCurrentKey)) {}

// Only the confirmation is dropped. The present layout choice stays as the first guess for the
// next press with Command.
void VXUnicodeService::keyboardSelectionDidChange() { kbInputDefined_ = false; }

VXUnicodeValues VXUnicodeService::unicodeValuesForEvent(const ns::Event& event) {
    const std::string& s = event.charactersIgnoringModifiers;
    uint16_t code = 0;
    if (!s.empty()) {
        const uint16_t first = VXStringAdditions::unicode(s);
        // For example 'B' (66) becomes 98 at once, without any layout.
        if (first <= 255) {
            code = lowerLatin1(first);
        } else {
            // Beyond 255, as with Cyrillic letters, the character is not usable as a shortcut, so
            // the key's position is translated.
            std::string t = createStringForKey(event.keyCode, kbInputTypeCurrent_);
            // Drops the low 16 bits so that only the upper flags are compared with Command.
            const uint64_t high = event.modifierFlags & ~uint64_t(0xFFFF);
            // Once the choice is confirmed, or when the modifiers are not exactly Command, there
            // is nothing to test and the present choice is used.
            if (kbInputDefined_ || high != VXModifierFlag::Command) {
                code = VXStringAdditions::unicode(t);
            } else {
                // Command alone: the layout whose translation matches what the key typed wins.
                const uint16_t typed = VXStringAdditions::unicode(event.characters);
                if (typed == VXStringAdditions::unicode(t)) {
                    kbInputDefined_ = true;
                    code = VXStringAdditions::unicode(t);
                } else {
                    // The first guess did not match what was typed, so the other layout is tried
                    // once.
                    kbInputTypeCurrent_ = !kbInputTypeCurrent_;
                    std::string t2 = createStringForKey(event.keyCode, kbInputTypeCurrent_);
                    if (typed == VXStringAdditions::unicode(t2)) {
                        // Saved only after a match, so the next launch starts from a confirmed
                        // choice.
                        ns::UserDefaults::standardUserDefaults().setBool(kVXKbInputTypeCurrentKey, kbInputTypeCurrent_);
                        kbInputDefined_ = true;
                    } else {
                        VXSLOG("keyboard undefine");
                    }
                    code = VXStringAdditions::unicode(t2);
                }
            }
        }
    }
    return localizedUnicodeValues(VXMakeUnicodeValues(code, event.modifierFlags));
}

VXUnicodeValues VXUnicodeService::unicodeValuesForMenuItem(const ns::MenuItem& item) {
    uint64_t flags = item.keyEquivalentModifierMask();
    const std::string& key = item.keyEquivalent();
    const QString q = QString::fromStdString(key);
    bool onlyCapitals = true;
    // A capital in a menu key implies Shift. "Z" with Command becomes 'z' with Command and Shift,
    // the same form a key press has in the shortcut table.
    for (QChar c : q)
        if (!(c.isLetter() && c.isUpper())) onlyCapitals = false;
    if (onlyCapitals) flags |= VXModifierFlag::Shift;
    const uint16_t code = key.empty() ? 0 : lowerLatin1(VXStringAdditions::unicode(key));
    return localizedUnicodeValues(VXMakeUnicodeValues(code, flags));
}

VXUnicodeValues VXUnicodeService::localizedUnicodeValues(VXUnicodeValues values) {
    return localizedUnicodeValues(values, VXMenuItemAdditions::currentLanguageCode());
}

VXUnicodeValues VXUnicodeService::localizedUnicodeValues(VXUnicodeValues v, const std::string& languageCode) {
    // The comparison is exact: a code such as "de-AT" leaves the values unchanged.
    if (languageCode != "de") return v;
    const uint64_t f = v.modifierFlags;
    // Each test is for the whole set of flags, so Command with Shift meets none of them and passes
    // through.
    const bool none = f == 0, shift = f == VXModifierFlag::Shift, command = f == VXModifierFlag::Command;
    uint16_t c = v.unicode;
    // Plain ü becomes '[', and '+' with Shift becomes ']' with Shift. '+' with Command is left
    // alone, which keeps it usable for zooming in.
    switch (c) {
        case '#': if (none) c = '\\'; break;
        case '*': if (shift) c = ']'; break;
        case '+': if (none || shift) c = ']'; break;
        case ',': if (command) c = '['; break;
        case '-': if (none) c = '/'; break;
        case '.': if (command) c = ']'; break;
        case 0xF6: if (none) c = ';'; break;   // ö
        case 0xFC: if (none || shift) c = '['; break;  // ü
        default: break;
    }
    return {c, f};
}
