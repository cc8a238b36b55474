/*
 * Builds the mask and brush menus of a document, validates their items and carries out the chosen
 * ones. Most items start from a numeric mark: itemForMark asks the validator for its visibility
 * and title, and stores the mark's identifier and the layer in the item. That identifier later
 * selects both the validation rule and the reaction. Menus are either plain or popover, and
 * VXDocumentMenu and VXDocumentMenuItem have a pointer for each kind, with the unused one null.
 * The sliders go around the marks' reactions and write directly to the layer's mask or to the
 * brush of the mode they were made in.
 */
#include <QCursor>
#include <QString>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/NSMenuItem+VXAdditions.h"
#include "Classes/Common/Views/VXMenuItemSlider.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// Both kinds of menu compare against this text to route an item to menuAction, so it must be the
// same wherever items are made and performed.
constexpr const char* kMenuAction = "menuAction:";

// Item lists mix numbers and strings: a number is a mark to turn into an item, and the separator
// string becomes a dividing line.
ns::Value mark(int64_t m) { return ns::Value(m); }
ns::Value separator() { return ns::Value(std::string(VXDocument::kVXMaskMenuSeparator)); }


// A title row: text only, nothing to choose.
std::shared_ptr<VXSuperMenuItem> titleItem(const QString& title) {
    // The action is left empty on purpose: validatePopoverItems skips items without an action, so
    // the row stays disabled as set below.
    auto item = std::make_shared<VXAppStyleMenuItem>(title, QString(), VXSuperMenuItem::Action());
    item->setEnabled(false);
    return item;
}

// The brush of the mode, as the sliders and pen-pressure items see it: the mask brush in the
// brush mode, the clone brush in the clone mode.
class ToolBrush {
public:
    // Gives nothing without an app state or in any other mode, and the callers then leave out
    // their slider or show the pen item as off. The result points into the state's own settings,
    // so it may be used only while that state lives.
    static std::optional<ToolBrush> ofMode(VXAppStateService* state) {
        if (!state) return std::nullopt;
        if (state->currentMode() == VXModeBrush) return ToolBrush(&state->brushSettings(), nullptr);
        if (state->currentMode() == VXModeClone) return ToolBrush(nullptr, &state->cloneAndStampSettings());
        return std::nullopt;
    }
    VXSliderValues sizeValues() const { return brush_ ? brush_->sizeValues() : clone_->sizeValues(); }
    VXSliderValues softnessValues() const { return brush_ ? brush_->softnessValues() : clone_->softnessValues(); }
    VXSliderValues opacityValues() const { return brush_ ? brush_->opacityValues() : clone_->opacityValues(); }
    double brushRadius() const { return brush_ ? brush_->brushRadius() : clone_->brushRadius(); }
    void setBrushRadius(double r) const { brush_ ? brush_->setBrushRadius(r) : clone_->setBrushRadius(r); }
    double softness() const { return brush_ ? brush_->softness() : clone_->softness(); }
    void setSoftness(double v) const { brush_ ? brush_->setSoftness(v) : clone_->setSoftness(v); }
    double opacity() const { return brush_ ? brush_->opacity() : clone_->opacity(); }
    void setOpacity(double v) const { brush_ ? brush_->setOpacity(v) : clone_->setOpacity(v); }
    bool penAdjustRadius() const { return brush_ ? brush_->penAdjustRadius() : clone_->penAdjustRadius(); }
    bool penAdjustOpacity() const { return brush_ ? brush_->penAdjustOpacity() : clone_->penAdjustOpacity(); }
    QCursor currentBrushCursorInAdjustMode(bool adjust) const {
        return brush_ ? brush_->currentBrushCursorInAdjustMode(adjust) : clone_->currentBrushCursorInAdjustMode(adjust);
    }

private:
    // Private, so that ofMode is the sole maker and exactly one of the two pointers is set. The
    // accessors rely on this: they test brush_ and use clone_ unchecked when it is null.
    ToolBrush(VXBrushSettings* b, VXCloneAndStampSettings* c) : brush_(b), clone_(c) {}
    VXBrushSettings* brush_;
    VXCloneAndStampSettings* clone_;
};

std::shared_ptr<VXMenuItemSlider> slider(const char* title) {
    auto item = std::make_shared<VXMenuItemSlider>(vxLocalizedQString(title));
    return item;
}

}  // namespace

// Connects a popover menu to the document's validation. A null menu is accepted because
// editMaskMenuForLayer also calls this for plain menus. The document is held weakly, and once it
// is gone the items keep their last enabled state.
void VXDocument::validatePopoverItems(const std::shared_ptr<VXSuperMenu>& menu) {
    if (!menu) return;
    std::weak_ptr<VXDocument> weak = selfPointer();
    menu->itemValidator = [weak](VXSuperMenuItem& item) {
        auto self = weak.lock();
        // Title rows stay as they are, and sliders are always enabled.
        if (!self || !item.action() || dynamic_cast<VXMenuItemSlider*>(&item)) return;
        item.setEnabled(self->validateMenuItem(item));
    };
}

// Lists the titles in menu order, with "-" for each separator: a fill item, a separator and a copy
// item give three entries, the middle one "-". A null menu adds nothing.
std::vector<std::string> VXDocumentMenu::titles() const {
    std::vector<std::string> out;
    if (plain)
        for (const auto& item : plain->items()) {
            auto* a = dynamic_cast<VXAbstractMenuItem*>(item.get());
            out.push_back(a && a->isSeparatorItem() ? std::string("-") : item->title());
        }
    if (popover)
        for (const auto& item : popover->items()) out.push_back(item->isSeparatorItem() ? "-" : item->title().toStdString());
    return out;
}

// ---- mask menus ----

VXDocumentMenu VXDocument::editMaskMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type) {
    // Chooses the standard marks for a menu type and leaves the building to the overload below.
    // Type 0 gets three marks, the others get the longer list with invert and clear. The choice is
    // not a check: a type the overload does not know still ends as an empty menu.
    ns::Array items;
    if (type == 0) {
        items = {mark(VXUIIdMaskFill), mark(VXUIIdMaskCopy), mark(VXUIIdMaskPaste)};
    } else {
        items = {mark(VXUIIdMaskFill), mark(VXUIIdMaskInvert), mark(VXUIIdMaskClear), separator(),
                 mark(VXUIIdMaskCopy), mark(VXUIIdMaskPaste)};
        const auto top = layers();
        // The show item is offered in type 1 alone, and only for a layer found in the document's
        // own layers() list. Such a layer gets eight entries, six marks and two separators;
        // another layer gets six.
        if (type == 1 && layer && std::find(top.begin(), top.end(), layer) != top.end()) {
            items.push_back(separator());
            items.push_back(mark(VXUIIdMaskShow));
        }
    }
    return editMaskMenuForLayer(layer, type, items);
}

// Type 0 makes a plain menu, types 1 and 2 make popovers that differ in their style. Item class
// and menu kind are chosen together here, because addItem drops an item whose kind does not match
// the menu.
VXDocumentMenu VXDocument::editMaskMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type,
                                                const ns::Array& items) {
    VXDocumentMenu menu;
    VXMenuItemClass itemClass = VXMenuItemClass::appStyle;
    switch (type) {
        case 0:
            menu.plain = std::make_shared<VXMenu>();
            itemClass = VXMenuItemClass::abstractItem;
            break;
        case 1:
            menu.popover = std::make_shared<VXASuperMenu>();
            menu.popover->setSettings(VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
            break;
        case 2:
            menu.popover = std::make_shared<VXASuperMenu>();
            menu.popover->setSettings(VXSuperMenuSettingsApplicationStyle::applicationToolBarStyleWithArrowUp());
            break;
        default:
            VXSLOG("Could you please implement other cases");
            // Both pointers are null in this result, so callers have to test the menu before they
            // use it.
            return {};
    }
    validatePopoverItems(menu.popover);
    for (const ns::Value& entry : items) {
        if (const std::string* s = entry.asString(); s && *s == kVXMaskMenuSeparator) {
            if (menu.plain)
                menu.plain->addItem(VXAbstractMenuItem::separatorItem());
            else
                menu.popover->addItem(VXSuperMenuItem::separatorItem());
            continue;
        }
        // Entries that are neither the separator nor a number are skipped without a message.
        if (!entry.isNumber()) continue;
        // A hidden mark or one without a title gives an empty item, which addItem ignores. The
        // separators around it stay.
        addItem(itemForMark(entry.integerValue(), layer, itemClass), menu);
    }
    return menu;
}

// Builds the type 1 popover from its own list, so the show item is requested whether or not the
// edited layer is in layers(). The validator can still hide it.
std::shared_ptr<VXASuperMenu> VXDocument::maskMenuForSubbar() {
    auto layer = editedLayer();
    const ns::Array items = {mark(VXUIIdMaskFill), mark(VXUIIdMaskInvert), mark(VXUIIdMaskClear), separator(),
                             mark(VXUIIdMaskCopy), mark(VXUIIdMaskPaste), separator(), mark(VXUIIdMaskShow)};
    auto menu = editMaskMenuForLayer(layer, 1, items).popover;
    if (!menu) return nullptr;
    menu->addItem(VXSuperMenuItem::separatorItem());
    auto state = appState();
    // The mask sliders belong to the brush mode. Both functions return an item even for a layer
    // without a mask, so no null test is needed here.
    if (state && state->currentMode() == VXModeBrush) {
        menu->addItem(densitySliderForLayer(layer));
        menu->addItem(featherSliderForLayer(layer));
    }
    menu->settings()->senderPosition = 2;
    return menu;
}

// ---- brush menu ----

std::shared_ptr<VXASuperMenu> VXDocument::brushMenuForSubbarWithCloseCallback(std::function<void()> callback) {
    // Collects the sliders and pen items for the tool of the current mode. In a mode that is
    // neither brush nor clone the three sliders are null and left out, while the title rows are
    // still added.
    auto menu = std::make_shared<VXASuperMenu>();
    menu->setSettings(VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
    validatePopoverItems(menu);
    menu->addItem(titleItem(vxLocalizedQString("BRUSH SETTINGS")));
    for (auto item : {sizeSlider(), softnessSlider(), opacitySlider()})
        if (item) menu->addItem(item);
    menu->addItem(VXSuperMenuItem::separatorItem());
    menu->addItem(titleItem(vxLocalizedQString("PEN PRESSURE")));
    if (auto item = penAdjustRadiusItem()) menu->addItem(item);
    if (auto item = penAdjustOpacityItem()) menu->addItem(item);
    std::weak_ptr<VXDocument> weak = selfPointer();
    // The callback is stored in the menu itself, so a strong pointer to the menu here would make a
    // cycle and neither would be freed.
    std::weak_ptr<VXASuperMenu> weakMenu = menu;
    menu->closeCallback = [weak, weakMenu, callback] {
        // The caller's callback goes first, while the pen items of this menu are still the ones
        // held by the document.
        if (callback) callback();
        // The next menu makes the pen-pressure items anew, with the state of that moment.
        if (auto self = weak.lock()) {
            self->penAdjustRadiusItem_.reset();
            self->penAdjustOpacityItem_.reset();
        }
        if (auto m = weakMenu.lock()) m->closeCallback = nullptr;
    };
    return menu;
}

// Makes the item on first use and hands out the same one until the brush menu closes. If the
// validator hides the mark nothing is stored, and the next call tries again.
std::shared_ptr<VXSuperMenuItem> VXDocument::penAdjustRadiusItem() {
    if (!penAdjustRadiusItem_) {
        penAdjustRadiusItem_ = itemForMark(VXUIIdPenAdjustRadius, nullptr, VXMenuItemClass::appStyle).popover;
        if (penAdjustRadiusItem_) {
            penAdjustRadiusItem_->settings()->setOnStateImageName("on_state_pictogram");
            penAdjustRadiusItem_->settings()->setHighlightedOnStateImageName("on_state_pictogram");
            penAdjustRadiusItem_->setMultiClickable(true);
        }
    }
    // Done on every call, also for an item kept from before, since the setting may have changed in
    // between.
    if (penAdjustRadiusItem_) penAdjustRadiusItem_->setState(penAdjustRadiusItemState());
    return penAdjustRadiusItem_;
}

// Kept and refreshed in the same way as the radius item, with its own member, so that the two can
// be present or hidden independently.
std::shared_ptr<VXSuperMenuItem> VXDocument::penAdjustOpacityItem() {
    if (!penAdjustOpacityItem_) {
        penAdjustOpacityItem_ = itemForMark(VXUIIdPenAdjustOpacity, nullptr, VXMenuItemClass::appStyle).popover;
        if (penAdjustOpacityItem_) {
            penAdjustOpacityItem_->settings()->setOnStateImageName("on_state_pictogram");
            penAdjustOpacityItem_->settings()->setHighlightedOnStateImageName("on_state_pictogram");
            penAdjustOpacityItem_->setMultiClickable(true);
        }
    }
    if (penAdjustOpacityItem_) penAdjustOpacityItem_->setState(penAdjustOpacityItemState());
    return penAdjustOpacityItem_;
}

// Gives 1 for on and 0 for off. Outside the brush and clone modes there is no brush to ask and the
// answer is 0.
int VXDocument::penAdjustRadiusItemState() {
    const auto brush = ToolBrush::ofMode(appState().get());
    return brush && brush->penAdjustRadius() ? 1 : 0;
}

int VXDocument::penAdjustOpacityItemState() {
    const auto brush = ToolBrush::ofMode(appState().get());
    return brush && brush->penAdjustOpacity() ? 1 : 0;
}

// ---- sliders ----

std::shared_ptr<VXMenuItemSlider> VXDocument::densitySliderForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    auto item = slider("Density");
    item->setVxIdentifier(VXUserInterfaceService::sharedInstance().identifierForMark(VXUIIdMaskDensity).value_or(""));
    std::weak_ptr<VXIPLayer> weakLayer = layer;
    std::weak_ptr<VXLayerMaskProtocol> weakMask = maskOfLayer(layer);
    auto update = [weakLayer, weakMask](VXMenuItemSlider& s) {
        auto mask = weakLayer.lock() ? weakMask.lock() : nullptr;
        if (mask) s.setSliderValue(mask->density());
    };
    // Run once now to set the first value and then again through the update callback. Without a
    // mask the slider stays at its default.
    update(*item);
    item->setUpdateCallback(update);
    item->setChangeCallback([weakLayer, weakMask](double value) -> std::optional<QCursor> {
        if (auto mask = weakLayer.lock() ? weakMask.lock() : nullptr) mask->setDensity(value);
        // No cursor is returned, since a change to the mask does not alter the look of the brush.
        return std::nullopt;
    });
    return item;
}

// Works like the density slider but in tenths of the feather value: a feather of 50 puts the
// slider at 5, and moving it to 7 stores 70. The two conversions have to stay inverse to each
// other, or the value would shift on each update.
std::shared_ptr<VXMenuItemSlider> VXDocument::featherSliderForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    auto item = slider("Feather");
    item->setVxIdentifier(VXUserInterfaceService::sharedInstance().identifierForMark(VXUIIdMaskFeather).value_or(""));
    item->setSliderType(1);
    // Affects the text alone. At slider value 5 the label reads 49.95, while the mask receives 50
    // from the change callback.
    item->setNumberFormatter([](double v) { return QString::number(v * 9.99); });
    std::weak_ptr<VXIPLayer> weakLayer = layer;
    std::weak_ptr<VXLayerMaskProtocol> weakMask = maskOfLayer(layer);
    auto update = [weakLayer, weakMask](VXMenuItemSlider& s) {
        auto mask = weakLayer.lock() ? weakMask.lock() : nullptr;
        if (mask) s.setSliderValue(mask->feather() / 10);
    };
    update(*item);
    item->setUpdateCallback(update);
    item->setChangeCallback([weakLayer, weakMask](double value) -> std::optional<QCursor> {
        if (auto mask = weakLayer.lock() ? weakMask.lock() : nullptr) mask->setFeather(value * 10);
        return std::nullopt;
    });
    return item;
}

// Shows the brush as a diameter while the settings keep a radius. A radius of 40 is shown as 80,
// and moving the slider to 100 stores 50.
std::shared_ptr<VXMenuItemSlider> VXDocument::sizeSlider() {
    auto state = appState();
    const auto found = ToolBrush::ofMode(state.get());
    if (!found) return nullptr;
    // Copied into the callbacks below, so the slider goes on editing the brush it was made for
    // even if the mode changes while the menu is open.
    const ToolBrush settings = *found;
    auto item = slider("Size");
    const VXSliderValues r = settings.sizeValues();
    // The limits and the default are doubled like the value; otherwise the slider would stop at
    // half the largest diameter.
    item->setSliderParam({r.min * 2, r.max * 2, r.def * 2});
    // The settings belong to the app state, which the item must not keep alive.
    std::weak_ptr<VXAppStateService> weakState = state;
    auto update = [weakState, settings](VXMenuItemSlider& s) {
        if (weakState.lock()) s.setSliderValue(settings.brushRadius() * 2);
    };
    update(*item);
    item->setUpdateCallback(update);
    item->setChangeCallback([weakState, settings](double value) -> std::optional<QCursor> {
        if (!weakState.lock()) return std::nullopt;
        settings.setBrushRadius(value / 2);
        // Read after the radius has been stored, so the cursor returned already has the new size.
        return settings.currentBrushCursorInAdjustMode(true);
    });
    return item;
}

// Uses the softness range and value as the settings hold them, without the doubling done for the
// size. Returns null when the mode has no brush.
std::shared_ptr<VXMenuItemSlider> VXDocument::softnessSlider() {
    auto state = appState();
    const auto found = ToolBrush::ofMode(state.get());
    if (!found) return nullptr;
    const ToolBrush settings = *found;
    auto item = slider("Softness");
    item->setSliderParam(settings.softnessValues());
    // The settings captured below are bare pointers into the app state, so each callback first
    // checks that the state still exists.
    std::weak_ptr<VXAppStateService> weakState = state;
    auto update = [weakState, settings](VXMenuItemSlider& s) {
        if (weakState.lock()) s.setSliderValue(settings.softness());
    };
    update(*item);
    item->setUpdateCallback(update);
    item->setChangeCallback([weakState, settings](double value) -> std::optional<QCursor> {
        if (!weakState.lock()) return std::nullopt;
        settings.setSoftness(value);
        return settings.currentBrushCursorInAdjustMode(true);
    });
    return item;
}

// Built like the softness slider, with a null result outside the two brush modes.
std::shared_ptr<VXMenuItemSlider> VXDocument::opacitySlider() {
    auto state = appState();
    const auto found = ToolBrush::ofMode(state.get());
    if (!found) return nullptr;
    const ToolBrush settings = *found;
    auto item = slider("Opacity");
    item->setSliderParam(settings.opacityValues());
    std::weak_ptr<VXAppStateService> weakState = state;
    auto update = [weakState, settings](VXMenuItemSlider& s) {
        if (weakState.lock()) s.setSliderValue(settings.opacity());
    };
    update(*item);
    item->setUpdateCallback(update);
    item->setChangeCallback([weakState, settings](double value) -> std::optional<QCursor> {
        if (!weakState.lock()) return std::nullopt;
        settings.setOpacity(value);
        // Opacity is changed under a plain arrow, where size and softness return the brush cursor
        // as a preview.
        return QCursor(Qt::ArrowCursor);
    });
    return item;
}

// ---- items ----

VXDocumentMenuItem VXDocument::menuItemWithTitle(const std::string& title, const std::string& action,
                                                 VXMenuItemClass itemClass, int64_t tag, bool localizedTitle) {
    const std::string text = localizedTitle ? VXSLocalization::localizedStringForKey(title) : title;
    VXDocumentMenuItem made;
    if (itemClass == VXMenuItemClass::abstractItem) {
        made.plain = std::make_shared<VXAbstractMenuItem>(text, action, "");
        made.plain->setTarget("document");
        made.plain->setTag(tag);
        return made;
    }
    std::weak_ptr<VXDocument> weak = selfPointer();
    // The item may outlive the document, in which case choosing it does nothing. An action name
    // not listed here is ignored as well.
    VXSuperMenuItem::Action perform = [weak, action](VXSuperMenuItem& item) {
        auto self = weak.lock();
        if (!self) return;
        if (action == kMenuAction) {
            self->menuAction(item.vxIdentifier(), item.representedObject());
        } else if (action == "launchPlugin:") {
            std::size_t position = 0;
            if (auto menu = item.menu()) {
                const auto& all = menu->items();
                // Finds the item's index by address, so equal titles do not matter: the third item
                // gives 2. Without a menu the position stays 0.
                position = std::size_t(std::find_if(all.begin(), all.end(), [&](const auto& i) { return i.get() == &item; }) -
                                       all.begin());
            }
            self->launchPlugin(item.tag(), position);
        } else if (action == "installPlugins:") {
            self->installPlugins(&item);
        }
    };
    // The class matters later too: validateMenuItem renews the title of items that are exactly
    // VXAppStyleMenuItem, so plug-in items keep the one given here.
    if (itemClass == VXMenuItemClass::plugins)
        made.popover = std::make_shared<VXPluginsMenuItem>(QString::fromStdString(text), perform);
    else
        made.popover = std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(text), QString(), perform);
    made.popover->setTag(tag);
    return made;
}

// Turns a mark into an item, or returns an empty one when there is no validator, the mark is
// hidden or it has no title. Callers can pass the empty item to addItem but must test its pointers
// before using them.
VXDocumentMenuItem VXDocument::itemForMark(int64_t m, const std::shared_ptr<VXIPLayer>& layer,
                                           VXMenuItemClass itemClass) {
    auto v = validator();
    if (!v || v->hiddenMark(m)) return {};
    const ns::Value object = layer ? ns::Value::object(layer) : ns::Value();
    const auto title = v->titleMarkWithObject(m, object);
    if (!title) return {};
    VXDocumentMenuItem item = menuItemWithTitle(*title, kMenuAction, itemClass);
    // Links the item back to its mark: validation turns this identifier into the mark again, and
    // menuAction passes it to the reaction. A mark without an identifier gets an empty one.
    const std::string identifier = VXUserInterfaceService::sharedInstance().identifierForMark(m).value_or("");
    if (item.plain) {
        item.plain->setIdentifier(identifier);
        VXMenuItemAdditions::updateTitle(*item.plain, title);
        VXMenuItemAdditions::updateKeyEquivalent(*item.plain, v->keyEquivalentMark(m));
        // Stored as the shared pointer type that menuAction and validateByRules cast back to.
        // Another type here would make both of them see no layer.
        item.plain->setRepresentedObject(layer);
    } else if (item.popover) {
        item.popover->setVxIdentifier(identifier);
        item.popover->setRepresentedObject(layer);
    }
    return item;
}

// Adds the item only where both sides have the same kind. An empty item or a mismatch is dropped
// silently, which is how hidden marks disappear from a menu.
void VXDocument::addItem(const VXDocumentMenuItem& item, const VXDocumentMenu& menu) {
    if (item.plain && menu.plain) menu.plain->addItem(item.plain);
    if (item.popover && menu.popover) menu.popover->addItem(item.popover);
}

// Passes the choice to the reaction object, together with the layer if there is one. Without a
// reaction the choice has no effect.
void VXDocument::menuAction(const std::string& identifier, const std::any& representedObject) {
    auto r = reaction();
    if (!r) return;
    // The pointer form of any_cast gives null instead of throwing when the item holds nothing or
    // another type. The layer inside may itself be null, hence the second test below.
    const auto* layer = std::any_cast<std::shared_ptr<VXIPLayer>>(&representedObject);
    r->reactionIdentifier(identifier, layer && *layer ? ns::Value::object(*layer) : ns::Value());
}

// The plain menu counterpart of the closure in menuItemWithTitle, so a new action name has to be
// added in both places. Returns true when the action was recognised, whether or not it had an
// effect.
bool VXDocument::performMenuAction(const ns::MenuItem& item) {
    const std::string& action = item.action();
    if (action == kMenuAction) {
        // An item of another class carries no represented object, and the reaction then gets an
        // empty value in place of a layer.
        const auto* plain = dynamic_cast<const VXAbstractMenuItem*>(&item);
        menuAction(item.identifier(), plain ? plain->representedObject() : std::any());
        return true;
    }
    if (action == "launchPlugin:") {
        std::size_t position = 0;
        if (const ns::Menu* menu = item.menu()) {
            const auto& all = menu->items();
            position = std::size_t(std::find_if(all.begin(), all.end(), [&](const auto& i) { return i.get() == &item; }) -
                                   all.begin());
        }
        launchPlugin(item.tag(), position);
        return true;
    }
    if (action == "installPlugins:") {
        installPlugins(&item);
        return true;
    }
    // This name counts as handled though nothing is done for it; any other unknown action returns
    // false.
    return action == "fakeMethod";
}

namespace {
// Asks the validator about the mark behind an identifier. The title is an optional output: null
// means that the caller does not want it. Without a validator the item is disabled and the title
// is left untouched.
bool validateByRules(VXUIValidatorProtocol* v, const std::string& identifier, const std::any& represented,
                     std::optional<std::string>* title) {
    const int64_t m = VXUserInterfaceService::sharedInstance().markForIdentifier(identifier);
    const auto* layer = std::any_cast<std::shared_ptr<VXIPLayer>>(&represented);
    const ns::Value object = layer && *layer ? ns::Value::object(*layer) : ns::Value();
    if (title && v) *title = v->titleMarkWithObject(m, object);
    return v && v->enabledMark(m, object);
}
}  // namespace

// Decides whether a plain item is enabled, testing in order its identifier, the plug-in installer
// and the current mode. The identifier comes first, so items made from marks never reach the
// general rule at the end.
bool VXDocument::validateMenuItem(ns::MenuItem& item) {
    // True when the identifier starts with "VXUI": a search limited to position 0 can match
    // nowhere else.
    if (item.identifier().rfind("VXUI", 0) == 0) {
        const auto* plain = dynamic_cast<const VXAbstractMenuItem*>(&item);
        return validateByRules(validator().get(), item.identifier(), plain ? plain->representedObject() : std::any(),
                               nullptr);
    }
    if (item.action() == "installPlugins:") {
        const bool pluginMode = VXSPluginModeManager::sharedManager().isPluginMode();
        // Set in both directions, so the item appears again if it is validated outside plug-in
        // mode.
        if (auto* plain = dynamic_cast<VXAbstractMenuItem*>(&item)) plain->setHidden(pluginMode);
        return !pluginMode;
    }
    auto state = appState();
    // Other items are enabled except while loading, in the onboarding or in an HDR merge. Without
    // an app state they are enabled too.
    return !(state && state->isCurrentMode({VXModeLoad, VXModeOnboarding, VXModeHDRMerge}));
}

// The same decision for popover items, called from the validator set in validatePopoverItems.
// There is no special case for the plug-in installer here, so that item follows the general rule
// on modes.
bool VXDocument::validateMenuItem(VXSuperMenuItem& item) {
    if (item.vxIdentifier().rfind("VXUI", 0) == 0) {
        std::optional<std::string> title;
        // Only the plain application item takes its label from the validator.
        const bool exact = typeid(item) == typeid(VXAppStyleMenuItem);
        const bool enabled = validateByRules(validator().get(), item.vxIdentifier(), item.representedObject(),
                                             exact ? &title : nullptr);
        // If the validator has no title for the mark, the item keeps the label it already shows.
        if (exact && title) item.setTitle(QString::fromStdString(*title));
        return enabled;
    }
    auto state = appState();
    return !(state && state->isCurrentMode({VXModeLoad, VXModeOnboarding, VXModeHDRMerge}));
}
