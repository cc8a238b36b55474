/*
 * Builds the layer menus, carries out their commands and decides which are enabled. Most menus
 * come in two forms chosen by a type number, 0 for a plain menu and 1 for a popover, and both send
 * an action name, a tag and a represented object to the same validate() and perform(). The
 * represented object is a layer or a blend mode; blend items carry just the mode, so building a
 * context or blend menu also stores its layer in the controller for them to act on. Commands fetch
 * the editor's processor and history afresh when they run. Merging and adding an image finish in
 * callbacks, which must end the progress display and release the history pause.
 */
#include "Classes/Application/UserStories/Layers/VXLayerMenuController.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Application/Document/VXDocumentMenu.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Layers/VXLayerListProtocol.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Common/VXImageUtils+Cache.h"
#include "Classes/Application/UserStories/Presets/VXPresetHelpers.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/KLCommon+Alerts.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"
#include "VXSharedClasses/VXAppStyleMenuItem.h"
#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

namespace {

// A raw file that takes longer than this to load says so on its sheet.
constexpr double kRawProgressDelay = 10.0;


// One row ties a mark to the title and the action name of its item. The action string has to match
// a name that perform() compares against: validate() answers true for names it doesn't know, so a
// misspelt one would show as enabled and then do nothing.
struct MarkItem {
    int64_t mark;
    const char* title;
    const char* action;
};
// Searched by mark in itemForMark(), so the order of rows has no effect on the menus. A mark
// without a row here gives an empty item, which addItem() leaves out.
constexpr MarkItem kMarkItems[] = {
    {VXUIIdAllFiltersRemove, "Delete All Filters", "deleteAllFilters:"},
    {VXUIIdLayersMergeVisible, "Merge All Visible Layers", "menuItemMergeVisibleLayersPressed:"},
    {VXUIIdLayersMergeAll, "Merge All Layers", "menuItemMergeAllLayersPressed:"},
    {VXUIIdLayersCreateStampedLayer, "Create New Stamped Layer", "menuItemMergeToStampedLayerPressed:"},
    {VXUIIdLayerRasterize, "Rasterize Layer", "menuItemRasterizeLayerPressed:"},
    {VXUIIdAddOriginalImageLayer, "Add New Original Image Layer", "menuItemAddOriginalImageLayerPressed:"},
};

// What an item stands for: its layer, or its blend mode.
std::shared_ptr<VXIPLayer> layerOf(const std::any& object) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so an item
    // that holds a blend mode, or nothing, simply has no layer. The match is exact: the object
    // must have been stored as a shared_ptr to VXIPLayer, not as a raw pointer or a pointer to
    // const.
    if (const auto* l = std::any_cast<std::shared_ptr<VXIPLayer>>(&object)) return *l;
    return nullptr;
}
std::shared_ptr<VXBlendMode> blendOf(const std::any& object) {
    // Same exact-type rule as layerOf(). Both are called on each chosen item, and at most one of
    // them returns something.
    if (const auto* b = std::any_cast<std::shared_ptr<VXBlendMode>>(&object)) return *b;
    return nullptr;
}

// A popover item that keeps the name of its command beside the function that runs it, so that
// enabling asks the same rules as the plain menus.
class ActionItem : public VXAppStyleMenuItem {
public:
    ActionItem(QString title, Action run, std::string actionName)
        : VXAppStyleMenuItem(std::move(title), QString(), std::move(run)), actionName_(std::move(actionName)) {}
    // Reports the base class, so code that asks for itemClass() sees an ordinary
    // VXAppStyleMenuItem. validatePopoverItem() uses dynamic_cast instead and can still tell the
    // two apart.
    const std::type_info& itemClass() const override { return typeid(VXAppStyleMenuItem); }
    const std::string& actionName() const { return actionName_; }

private:
    std::string actionName_;
};

// Stores the object in whichever forms exist. The popover is served last because its call moves
// the object away; swapping the two lines would hand the plain item an emptied value.
void setRepresented(const VXDocumentMenuItem& item, std::any object) {
    if (item.plain) item.plain->setRepresentedObject(object);
    if (item.popover) item.popover->setRepresentedObject(std::move(object));
}

// Joins like with like: a plain submenu goes under a plain item, a popover under a popover item.
// When the forms differ or one is empty, the item comes back without a submenu.
VXDocumentMenuItem withSubmenu(VXDocumentMenuItem item, const VXDocumentMenu& submenu) {
    if (item.plain && submenu.plain) item.plain->setSubmenu(submenu.plain);
    if (item.popover && submenu.popover) item.popover->setSubmenu(submenu.popover);
    return item;
}

}  // namespace

// The object has to be owned by a shared_ptr. Menus and items take weak_from_this(), which is
// empty for an unowned object and would leave their commands dead, and merging calls
// shared_from_this(), which would throw.
VXLayerMenuController::VXLayerMenuController(const VXEditorContext& editor) : editor_(editor) {}

// ---- building blocks ----

VXDocumentMenu VXLayerMenuController::makeMenu(uint64_t type) {
    // The callbacks hold the controller weakly, so a menu that outlives it does nothing rather
    // than keeping it alive. A type other than 0 or 1 is logged and yields an empty menu, which
    // the layer and blend menus test for before they go on.
    VXDocumentMenu menu;
    std::weak_ptr<VXLayerMenuController> weak = weak_from_this();
    if (type == 0) {
        menu.plain = std::make_shared<VXMenu>();
        // Validates again at the moment of the choice, since the mode or the layers may have
        // changed after the item was last enabled. That second pass also refreshes the title and
        // the tick.
        menu.plain->setActionPerformer([weak](const std::shared_ptr<ns::MenuItem>& item) {
            auto self = weak.lock();
            const auto* plain = dynamic_cast<const VXAbstractMenuItem*>(item.get());
            if (!self || !plain || !self->validateMenuItem(*item)) return;
            self->perform(item->action(), item->tag(), layerOf(plain->representedObject()),
                          blendOf(plain->representedObject()));
        });
        menu.plain->setItemValidator([weak](ns::MenuItem& item) {
            auto self = weak.lock();
            return self && self->validateMenuItem(item);
        });
    } else if (type == 1) {
        menu.popover = std::make_shared<VXASuperMenu>();
        menu.popover->setSettings(VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
        menu.popover->itemValidator = [weak](VXSuperMenuItem& item) {
            if (auto self = weak.lock(); self && !item.isSeparatorItem()) self->validatePopoverItem(item);
        };
    } else {
        VXSLOG("Could you please implement other cases");
    }
    return menu;
}

VXDocumentMenuItem VXLayerMenuController::makeItem(const std::string& title, const std::string& action, uint64_t type,
                                                   int64_t tag) {
    // Just one of the two forms is filled in, and an unknown type fills neither. The popover title
    // is translated here, while the plain item is given the title as passed.
    VXDocumentMenuItem item;
    if (type == 0) {
        item.plain = std::make_shared<VXAbstractMenuItem>(title, action, "");
        item.plain->setTag(tag);
        item.plain->setTarget("");
    } else if (type == 1) {
        VXSuperMenuItem::Action run;
        // An item without an action name, such as the parent of a submenu, gets no function to
        // run. For the others the tag and the represented object are read from the chosen item at
        // the time of the click, so they can be set after the item has been made.
        if (!action.empty()) {
            std::weak_ptr<VXLayerMenuController> weak = weak_from_this();
            run = [weak, action](VXSuperMenuItem& chosen) {
                if (auto self = weak.lock())
                    self->perform(action, chosen.tag(), layerOf(chosen.representedObject()),
                                  blendOf(chosen.representedObject()));
            };
        }
        auto popover = std::make_shared<ActionItem>(vxLocalizedQString(title), run, action);
        popover->setTag(tag);
        item.popover = popover;
    }
    return item;
}

VXDocumentMenuItem VXLayerMenuController::itemForMark(int64_t mark, uint64_t type) {
    const auto editor = this->editor();
    const auto validator = editor.validator();
    // A mark hidden by the editor's validator produces an empty item. Callers may pass that
    // straight to addItem(), but must test it before touching its popover.
    if (validator && validator->hiddenMark(mark)) return {};
    for (const auto& m : kMarkItems) {
        if (m.mark != mark) continue;
        auto item = makeItem(m.title, m.action, type);
        const std::string identifier = VXUserInterfaceService::sharedInstance().identifierForMark(mark).value_or("");
        if (item.plain) item.plain->setIdentifier(identifier);
        if (item.popover) item.popover->setVxIdentifier(identifier);
        return item;
    }
    return {};
}

void VXLayerMenuController::addItem(const VXDocumentMenuItem& item, VXDocumentMenu& menu) {
    // Adds the form that both sides have. An empty item is skipped here, which is how hidden
    // commands drop out of a menu without a check at each call.
    if (item.plain && menu.plain) menu.plain->addItem(item.plain);
    if (item.popover && menu.popover) menu.popover->addItem(item.popover);
}

void VXLayerMenuController::addSeparator(VXDocumentMenu& menu) {
    if (menu.plain) menu.plain->addItem(VXAbstractMenuItem::separatorItem());
    if (menu.popover) menu.popover->addItem(VXSuperMenuItem::separatorItem());
}

// ---- layer menus ----

VXDocumentMenu VXLayerMenuController::contextMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type) {
    VXDocumentMenu menu = makeMenu(type);
    if (!menu) return menu;
    // Has to be stored before the menu is used: blend items carry a mode, and rasterizing falls
    // back to this layer when its item has none. Building a menu for another layer replaces it, so
    // the last menu built decides the target.
    layer_ = layer;
    addItem(makeItem("Show/Hide Layer", "showHideLayer:", type), menu);
    addSeparator(menu);
    addItem(makeItem("Delete Layer", "deleteLayer:", type), menu);
    addItem(itemForMark(VXUIIdLayerRasterize, type), menu);
    addItem(makeItem("Duplicate Layer", "duplicateLayer:", type), menu);
    addItem(makeItem("Rename Layer\u2026", "renameLayer:", type), menu);
    addSeparator(menu);
    // The preset and filter commands appear in the plain form alone; the popover goes straight
    // from renaming to blending.
    if (type == 0) {
        addItem(makeItem("Save Filters Preset...", "createPreset:", type), menu);
        addItem(makeItem("Reset All Filters", "resetAllFilters:", type), menu);
        addItem(itemForMark(VXUIIdAllFiltersRemove, type), menu);
        addSeparator(menu);
    }
    VXDocumentMenuItem blend = makeItem("Blend", "", type, VXUIIdBlendSubMenu);
    const auto editor = this->editor();
    // The popover form takes the overload that connects the submenu to the history, because
    // hovering over its modes already changes the layer. The plain form has no hover action and
    // needs no such wiring.
    if (type == 1) blend.popover->setSubmenu(blendModeMenuForLayer(layer, editor.historyManager(), true));
    else
        blend = withSubmenu(blend, blendModeMenuForLayer(layer, true, 0));
    addItem(blend, menu);
    addSeparator(menu);
    addItem(texturMappingItemWithLayer(layer, type), menu);
    addSeparator(menu);
    VXDocumentMenuItem mask = makeItem("Mask", "", type, VXMenuTagLayerMask);
    if (editor) mask = withSubmenu(mask, editor.editMaskMenuForLayer(layer, type == 1 ? 1 : 0));
    addItem(mask, menu);
    // Runs after the last item has been added so that the submenu parents get the layer too:
    // validate() needs it to turn off Blend and Image Mapping for the bottom layer. The loop stays
    // on the top level on purpose, since overwriting the objects of the blend items below would
    // lose their modes.
    if (menu.plain)
        for (const auto& item : menu.plain->items())
            if (auto* plain = dynamic_cast<VXAbstractMenuItem*>(item.get())) plain->setRepresentedObject(layer);
    if (menu.popover)
        for (const auto& item : menu.popover->items()) item->setRepresentedObject(layer);
    return menu;
}

VXDocumentMenuItem VXLayerMenuController::texturMappingItemWithLayer(const std::shared_ptr<VXIPLayer>& layer, uint64_t type) {
    VXDocumentMenuItem item = makeItem("Image Mapping", "", type, VXMenuTagLayerImageMapping);
    VXDocumentMenu submenu = makeMenu(type);
    // The tags are the values given to setTextureScaleMode(). Choosing "Fit" sends tag 3, the
    // layer is set to 3, and the next validation of the plain menu ticks the item whose tag equals
    // 3. Renumbering an entry would therefore change what it does.
    const std::pair<const char*, int64_t> modes[] = {{"Fill", 1}, {"Scale To Fit", 2}, {"Fit", 3}};
    for (const auto& [title, tag] : modes) {
        auto mode = makeItem(title, "selectTextureScaleMode:", type, tag);
        // These items sit one level down, where the loop in contextMenuForLayer() doesn't reach,
        // so they are given their layer here. Without it perform() would find no layer and ignore
        // the choice.
        setRepresented(mode, layer);
        if (mode.popover) mode.popover->settings()->rightMargin = 23;
        addItem(mode, submenu);
    }
    return withSubmenu(item, submenu);
}

// ---- blend modes ----

std::vector<std::shared_ptr<VXBlendMode>> VXLayerMenuController::blendModeInstancesIncludeDelimeters(bool delimiters) {
    std::vector<std::shared_ptr<VXBlendMode>> out;
    // A null entry in the list of modes marks a place for a separator. With delimiters off the
    // nulls are dropped; with them on, callers must be ready for null.
    for (const auto& mode : VXBlendMode::blendModeInstances())
        if (mode || delimiters) out.push_back(mode);
    return out;
}

VXDocumentMenu VXLayerMenuController::blendModeMenuForLayer(const std::shared_ptr<VXIPLayer>& layer, bool includeDelimeters,
                                                            uint64_t type) {
    VXDocumentMenu menu = makeMenu(type);
    if (!menu) return menu;
    // The blend items act on this layer.
    layer_ = layer;
    if (menu.popover) menu.popover->settings()->senderPosition = 2;
    const std::string current = layer && layer->blendMode() ? layer->blendMode()->identifier() : std::string();
    for (const auto& mode : blendModeInstancesIncludeDelimeters(includeDelimeters)) {
        if (!mode) {
            addSeparator(menu);
            continue;
        }
        // The item represents the mode and not the layer. That is why the layer had to be stored
        // above.
        auto item = makeItem(mode->name(), "menuItemBlendPressed:", type);
        setRepresented(item, mode);
        const int state = mode->identifier() == current ? 1 : 0;
        if (item.plain) item.plain->setState(state);
        if (item.popover) {
            item.popover->setState(state);
            std::weak_ptr<VXLayerMenuController> weak = weak_from_this();
            // Hovering applies the mode to the layer at once. The preview can be taken back when
            // prepareMenu() has put the history into its temporary mode.
            item.popover->setHighlightAction([weak](VXSuperMenuItem& hovered) {
                if (auto self = weak.lock()) self->menuItemBlendHighlighted(blendOf(hovered.representedObject()));
            });
        }
        addItem(item, menu);
    }
    return menu;
}

std::shared_ptr<VXASuperMenu> VXLayerMenuController::blendModeMenuForLayer(
    const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXHistoryManagerProtocol>& history, bool includeDelimeters) {
    auto menu = blendModeMenuForLayer(layer, includeDelimeters, 1).popover;
    // Without a history the menu is still returned, but it lacks the callbacks that begin, apply
    // and cancel a preview.
    if (menu && history) prepareMenu(menu, layer, history);
    return menu;
}

std::shared_ptr<VXASuperMenu> VXLayerMenuController::blendModeMenuForLayer(const std::shared_ptr<VXIPLayer>& layer,
                                                                            ItemAction pressed, bool includeDelimeters) {
    // This variant leaves the stored layer alone and has no hover action or validator. What a
    // choice does is entirely up to the function passed in, which can read the mode with
    // blendModeOfItem().
    auto menu = std::make_shared<VXASuperMenu>();
    auto settings = VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle();
    settings->senderPosition = 2;
    menu->setSettings(settings);
    const auto current = layer ? layer->blendMode() : nullptr;
    // Starts as true so that a delimiter at the very beginning adds nothing, and repeated ones
    // shrink to one. For null, A, null, null, B the menu becomes A, separator, B.
    bool lastWasSeparator = true;
    for (const auto& mode : VXBlendMode::blendModeInstances()) {
        if (!mode) {
            if (includeDelimeters && !lastWasSeparator) menu->addItem(VXSuperMenuItem::separatorItem());
            lastWasSeparator = true;
            continue;
        }
        auto item = std::make_shared<VXAppStyleMenuItem>(QString::fromStdString(VXSLocalization::localizedStringForKey(mode->name())),
                                                         QString(), pressed);
        item->setRepresentedObject(mode);
        item->setState(current && current->identifier() == mode->identifier() ? 1 : 0);
        menu->addItem(item);
        lastWasSeparator = false;
    }
    return menu;
}

std::shared_ptr<VXBlendMode> VXLayerMenuController::blendModeOfItem(const VXSuperMenuItem& item) {
    // Null when the item carries something other than a blend mode, a separator for instance.
    return blendOf(item.representedObject());
}

void VXLayerMenuController::prepareMenu(const std::shared_ptr<VXSuperMenu>& menu, const std::shared_ptr<VXIPLayer>& layer,
                                        const std::shared_ptr<VXHistoryManagerProtocol>& history) {
    // Does nothing without a menu or a history. Otherwise the three callbacks form one cycle:
    // showing starts the temporary history, applying a choice makes it permanent, and closing
    // cancels it. They keep the history alive for as long as the menu holds them.
    if (!menu || !history) return;
    menu->settings()->setApplyOnMouseOver(true);
    // The callback is stored in the menu itself, so capturing the menu strongly would form a cycle
    // and it would never be freed.
    std::weak_ptr<VXSuperMenu> weakMenu = menu;
    menu->showCallback = [history, layer, weakMenu] {
        history->startTemporaryHistoryMode();
        auto m = weakMenu.lock();
        if (!m) return;
        const std::string current = layer && layer->blendMode() ? layer->blendMode()->identifier() : std::string();
        // Ticks are worked out again on each showing, because the layer's mode may have changed
        // since the menu was built. Separators and other items without a mode are passed over.
        for (const auto& item : m->items())
            if (const auto mode = blendOf(item->representedObject())) item->setState(mode->identifier() == current ? 1 : 0);
    };
    menu->applyCallback = [history](VXSuperMenuItem&) { history->applyTemporaryAndRemoveSameLogicSteps(true); };
    menu->closeCallback = [history] { history->cancelTemporaryHistory(); };
}

// ---- header menus ----

std::shared_ptr<VXASuperMenu> VXLayerMenuController::addLayerContextMenu() {
    VXDocumentMenu menu = makeMenu(1);
    auto adjustment = makeItem("Add New Adjustment Layer", "addAdjustmentLayerAction", 1);
    adjustment.popover->setImageName("adjustment_icon");
    addItem(adjustment, menu);
    auto image = makeItem("Add New Image Layer...", "addCustomTextureAction", 1);
    image.popover->setImageName("custom_icon");
    addItem(image, menu);
    // This command can be hidden, in which case the item is empty and has no popover to put an
    // icon on. The two items above come from makeItem() with type 1, which always fills the
    // popover, so they need no test.
    if (auto original = itemForMark(VXUIIdAddOriginalImageLayer, 1)) {
        original.popover->setImageName("custom_icon");
        addItem(original, menu);
    }
    addHDRBracketMenuItemWithIcon(true, menu.popover);
    addSeparator(menu);
    if (auto stamped = itemForMark(VXUIIdLayersCreateStampedLayer, 1)) {
        stamped.popover->setImageName("stamped_layer_icon");
        addItem(stamped, menu);
    }
    return menu.popover;
}

std::shared_ptr<VXASuperMenu> VXLayerMenuController::layersMenu() {
    VXDocumentMenu menu = makeMenu(1);
    addItem(makeItem("Add New Adjustment Layer", "addAdjustmentLayerAction", 1), menu);
    addItem(makeItem("Add New Image Layer...", "addCustomTextureAction", 1), menu);
    addItem(itemForMark(VXUIIdAddOriginalImageLayer, 1), menu);
    addItem(itemForMark(VXUIIdLayersCreateStampedLayer, 1), menu);
    // The popover is passed as a shared pointer and changed in place, so the bracket item lands at
    // this position in the menu. For a document that isn't HDR nothing is added.
    addHDRBracketMenuItemWithIcon(false, menu.popover);
    addSeparator(menu);
    addItem(itemForMark(VXUIIdLayersMergeVisible, 1), menu);
    addItem(itemForMark(VXUIIdLayersMergeAll, 1), menu);
    addSeparator(menu);
    const auto editor = this->editor();
    const auto& processor = editor.imageProcessor();
    auto current = makeItem("Current Layer", "", 1);
    // The active layer is read while the menu is being built. If another layer becomes active
    // later, this submenu still belongs to the earlier one until the menu is built again.
    current.popover->setSubmenu(contextMenuForLayer(processor ? processor->activeLayer() : nullptr));
    addItem(current, menu);
    return menu.popover;
}

// ---- HDR brackets ----

std::string VXLayerMenuController::bracketItemTitle(std::size_t index, const ns::URL& url) const {
    // A frame whose exposure is unknown is shown as 0. With the English text, index 2 and a value
    // of 1 give "HDR Frame 2 (EV +1.0)"; a value of -2 gives "(EV -2.0)", where the sign comes
    // from the number itself, and 0 has no sign.
    const float ev = editor_.evForURL(url).value_or(0.0f);
    std::string title = vxLocalized("HDR Frame %d");
    char number[32];
    std::snprintf(number, sizeof number, "%zu", index);
    // The number is put in by replacing text, so the translated string is never used as a printf
    // format. A translation that lacks the placeholder just shows no number.
    if (const auto at = title.find("%d"); at != std::string::npos) title.replace(at, 2, number);
    char ev_[48];
    std::snprintf(ev_, sizeof ev_, " (EV %s%.1f)", ev > 0 ? "+" : "", double(ev));
    return title + ev_;
}

void VXLayerMenuController::addHDRBracketMenuItemWithIcon(bool icon, const std::shared_ptr<VXSuperMenu>& menu) {
    if (!menu || !editor_.isHDRDocument()) return;
    VXTrackUserAction::fire(VXEditImageScreenAction::layerAdded("hdrBrackerLayer"));
    auto item =
        std::make_shared<VXAppStyleMenuItem>(vxLocalizedQString("Add New HDR Bracket Layer"),
                                             icon ? QString("custom_icon") : QString(), VXSuperMenuItem::Action());
    // The parent has an empty action and serves to open the list of frames.
    item->setSubmenu(contextMenuForHDRBrackets());
    menu->addItem(item);
}

std::shared_ptr<VXASuperMenu> VXLayerMenuController::contextMenuForHDRBrackets() {
    const VXEditorContext& context = editor_;
    if (!context.isHDRDocument()) return nullptr;
    const std::vector<ns::URL> urls = context.bracketURLs();
    VXDocumentMenu menu = makeMenu(1);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        // The tag is the frame's position in bracketURLs(). addBracketItemTextureAction() asks for
        // that list again and looks the frame up by this number, so both places must see the same
        // order.
        auto item = makeItem(bracketItemTitle(i, urls[i]), "addBracketItemTextureAction:", 1, int64_t(i));
        addItem(item, menu);
        // The frame's thumbnail arrives later; a menu gone by then is not kept for it.
        std::weak_ptr<VXSuperMenuItem> weak = item.popover;
        // Fits the picture into a square of 50 and keeps its proportions: 200 by 100 becomes 50 by
        // 25. A result without a bitmap leaves the item without a picture.
        VXImageUtilsCache::getCachedThumbForPath(urls[i].path(), 50, [weak](const imageio::NSImage& image) {
            // The store may hand back a larger thumbnail made for another view.
            if (auto shown = weak.lock(); shown && image.cgImage)
                shown->setImage(VXCanvasImage::rasterFromBitmap(*image.cgImage).scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
    }
    return menu.popover;
}

std::shared_ptr<ns::Menu> VXLayerMenuController::mainMenuForHDRBrackets() {
    const VXEditorContext& context = editor_;
    // The plain counterpart of the popover list, with the same titles and tags but without
    // thumbnails. Null tells the caller that there are no brackets to offer.
    if (!context.isHDRDocument()) return nullptr;
    const std::vector<ns::URL> urls = context.bracketURLs();
    VXDocumentMenu menu = makeMenu(0);
    for (std::size_t i = 0; i < urls.size(); ++i)
        addItem(makeItem(bracketItemTitle(i, urls[i]), "addBracketItemTextureAction:", 0, int64_t(i)), menu);
    return menu.plain;
}

// ---- clean-up ----

void VXLayerMenuController::removeRepresentedObjectsFromMenu(ns::Menu& menu) {
    for (const auto& item : menu.items()) {
        if (!item) continue;
        // The object is cleared through the base class and then again through VXAbstractMenuItem,
        // where this class stores its std::any. That value can hold a shared_ptr, which would
        // otherwise keep a deleted layer alive for as long as the menu exists. Submenus are
        // cleared the same way, and blend modes go along with the layers.
        item->setRepresentedObject(nullptr);
        if (auto* plain = dynamic_cast<VXAbstractMenuItem*>(item.get())) plain->setRepresentedObject(std::any());
        if (item->submenu()) removeRepresentedObjectsFromMenu(*item->submenu());
    }
}

void VXLayerMenuController::removeLinksToLayer() {
    // The application's main menu is the menu bar's model: the one the bar's controller keeps.
    if (const auto& menu = ns::Application::sharedApplication().mainMenu()) removeRepresentedObjectsFromMenu(*menu);
}

// ---- enabling ----

bool VXLayerMenuController::isOriginalLayer(const std::shared_ptr<VXIPLayer>& layer) const {
    const auto editor = this->editor();
    const auto& processor = editor.imageProcessor();
    // The original layer is the bottom one, at index 0. A null layer is not the original, so
    // callers that need a layer must test for it separately.
    if (!layer || !processor) return false;
    const auto layers = processor->layers();
    return !layers.empty() && layers.front() == layer;
}

bool VXLayerMenuController::modeAllows() const {
    const auto editor = this->editor();
    const auto state = editor.appState();
    // Without an app state the commands that depend on the mode are off. Otherwise the current
    // mode has to be one of those listed, so a newly added mode disables these commands until it
    // is named here.
    if (!state) return false;
    return VXAppStateService::isMode(state->currentMode(), {VXModeHand, VXModeBrush, VXModeGradient, VXModeRadial,
                                                             VXModeFilterTransform, VXModeFilterLensCorrection});
}

std::vector<std::size_t> VXLayerMenuController::visibleLayersToMerge() const {
    const auto editor = this->editor();
    const auto& processor = editor.imageProcessor();
    if (!processor) return {};
    const auto layers = processor->layers();
    std::vector<std::size_t> candidates;
    // A selection in the panel takes precedence; without a list or a selection each layer is a
    // candidate.
    if (const auto list = layerListInstance()) candidates = list->selectedLayerIdxs();
    if (candidates.empty())
        for (std::size_t i = 0; i < layers.size(); ++i) candidates.push_back(i);
    // Keeps candidates that are active and enabled, and drops indexes past the end, which a
    // selection may hold after layers were removed. With four layers, a selection of 1 and 3 and
    // layer 3 switched off, the result is just 1, and merging visible layers is disabled because
    // it needs two.
    std::vector<std::size_t> out;
    for (std::size_t i : candidates)
        if (i < layers.size() && layers[i] && layers[i]->isActive() && layers[i]->isEnabled()) out.push_back(i);
    return out;
}

// The one set of rules for both menu forms. Submenu parents have no action name and are recognised
// by tag, hence the extra test for an empty action. Anything not matched falls through to true, so
// a command with conditions needs its own line here.
bool VXLayerMenuController::validate(const std::string& action, int64_t tag, const std::shared_ptr<VXIPLayer>& r) {
    const auto editor = this->editor();
    const auto& processor = editor.imageProcessor();
    auto* engine = editor.imageProcessor().get();
    const bool original = isOriginalLayer(r);
    const bool mode = modeAllows();
    const bool canAdd = engine && engine->canAddNewLayers();
    const std::size_t count = processor ? processor->layers().size() : 0;
    // Counts the sub-layers of the represented layer, 0 without a layer. Rasterizing and the
    // preset and filter commands need at least one to work on.
    const std::size_t n = r ? r->subLayers().size() : 0;
    if (tag == VXUIIdBlendSubMenu && action.empty()) return !original;
    if (action == "addAdjustmentLayerAction" || action == "addCustomTextureAction" || action == "addAdjustmentLayerAction:" ||
        action == "addCustomTextureAction:" || action == "menuItemAddOriginalImageLayerPressed:" ||
        action == "addOriginalImageLayer:" || action == "menuItemMergeToStampedLayerPressed:")
        return mode && canAdd;
    if (action == "menuItemMergeVisibleLayersPressed:") return mode && visibleLayersToMerge().size() > 1;
    if (action == "menuItemMergeAllLayersPressed:") return mode && count > 1;
    if (action == "showHideLayer:") return mode && !original;
    // The last remaining layer can't be deleted, whatever the engine says; beyond that the engine
    // decides.
    if (action == "deleteLayer:") return mode && count > 1 && engine && engine->canRemoveLayer(r);
    if (action == "menuItemRasterizeLayerPressed:") return n > 0 && mode && !original;
    if (action == "duplicateLayer:") return mode && canAdd && engine && engine->canDuplicateLayer(r);
    if (action == "renameLayer:") return mode && !original;
    if (action == "createPreset:" || action == "resetAllFilters:" || action == "deleteAllFilters:") return n > 0 && mode;
    if (action == "menuItemBlendPressed:") return mode;
    // Mapping needs a layer that carries an image, so it is off for adjustment layers, for the
    // bottom layer and when no layer is attached.
    if (tag == VXMenuTagLayerImageMapping && action.empty()) return r && !r->isAdjustmentLayer() && !original;
    return true;
}

bool VXLayerMenuController::validateMenuItem(const ns::MenuItem& item) {
    const auto* plain = dynamic_cast<const VXAbstractMenuItem*>(&item);
    const std::any none;
    const std::any& object = plain ? plain->representedObject() : none;
    const auto r = layerOf(object);
    const bool enabled = validate(item.action(), item.tag(), r);
    // Validation also writes to the item: title, tick and enabled state are all brought up to date
    // here, which is why the const is cast away.
    auto& mutableItem = const_cast<ns::MenuItem&>(item);
    // The title names what a click will do, so an enabled layer offers "Hide Layer". Without a
    // layer the neutral title from the start remains.
    if (item.action() == "showHideLayer:" && r) mutableItem.setTitle(vxLocalized(r->isEnabled() ? "Hide Layer" : "Show Layer"));
    if (auto* p = const_cast<VXAbstractMenuItem*>(plain)) {
        // Ticks are recomputed on each validation and replace those set when the menu was built. A
        // blend item is compared with the mode of the active layer, a mapping item's tag with the
        // scale mode of the layer it represents.
        if (item.action() == "menuItemBlendPressed:") {
            const auto editor = this->editor();
            const auto active = editor && editor.imageProcessor() ? editor.imageProcessor()->activeLayer() : nullptr;
            const auto mode = blendOf(object);
            p->setState(mode && active && active->blendMode() && active->blendMode()->identifier() == mode->identifier());
        } else if (item.action() == "selectTextureScaleMode:") {
            p->setState(r && int64_t(r->textureScaleMode()) == item.tag());
        }
    }
    mutableItem.setEnabled(enabled);
    return enabled;
}

bool VXLayerMenuController::validatePopoverItem(VXSuperMenuItem& item) {
    // Items not made by makeItem() have no action name and are checked by tag alone. Ticks aren't
    // touched here; for blend modes they are set at building time and again by the callback from
    // prepareMenu().
    const auto* own = dynamic_cast<const ActionItem*>(&item);
    const std::string action = own ? own->actionName() : std::string();
    const auto r = layerOf(item.representedObject());
    const bool enabled = validate(action, item.tag(), r);
    if (action == "showHideLayer:" && r)
        item.setTitle(vxLocalizedQString(r->isEnabled() ? "Hide Layer" : "Show Layer"));
    item.setEnabled(enabled);
    return enabled;
}

// ---- actions ----

void VXLayerMenuController::perform(const std::string& action, int64_t tag, const std::shared_ptr<VXIPLayer>& layer,
                                    const std::shared_ptr<VXBlendMode>& blendMode) {
    const auto editor = this->editor();
    // A command is dropped once the editor is gone. Names that match no branch are ignored without
    // a message.
    if (!editor) return;
    if (action == "showHideLayer:") showHideLayer(layer);
    else if (action == "deleteLayer:") deleteLayer(layer);
    else if (action == "duplicateLayer:") duplicateLayer(layer);
    else if (action == "renameLayer:") renameLayer(layer);
    else if (action == "menuItemRasterizeLayerPressed:") editor.rasterizeLayer(layer ? layer : this->layer());
    else if (action == "createPreset:") createPreset(layer);
    else if (action == "resetAllFilters:") resetAllFilters(layer);
    else if (action == "deleteAllFilters:") deleteAllFilters(layer);
    else if (action == "selectTextureScaleMode:") {
        // The tag is the scale mode itself, as laid down in texturMappingItemWithLayer().
        if (layer) layer->setTextureScaleMode(uint64_t(tag));
    } else if (action == "sourceChanged:") {
        if (layer) layer->deleteTexture();
    } else if (action == "selectTexture:") {
        // Held weakly while the file dialog is open, so that the dialog doesn't keep a layer
        // alive. If the layer has gone by the time a file is chosen, the choice is ignored.
        std::weak_ptr<VXIPLayer> weak = layer;
        selectCustomTexture([weak] { return weak.lock(); });
    } else if (action == "menuItemBlendPressed:") menuItemBlendPressed(blendMode);
    else if (action == "menuItemMergeVisibleLayersPressed:") mergeLayersWithLeaveState(1);
    else if (action == "menuItemMergeAllLayersPressed:") mergeLayersWithLeaveState(0);
    else if (action == "menuItemMergeToStampedLayerPressed:") {
        VXTrackUserAction::fire(VXEditImageScreenAction::layerAdded("New Stamped Layer"));
        // The number tells the processor what to leave behind. The menu commands use 0 for merging
        // all layers, 1 for the visible ones and 2 for a stamped layer.
        mergeLayersWithLeaveState(2);
    } else if (action == "addAdjustmentLayerAction") addAdjustmentLayerActionShowEffectListController(false);
    else if (action == "addCustomTextureAction") addCustomTextureAction();
    else if (action == "menuItemAddOriginalImageLayerPressed:") {
        VXTrackUserAction::fire(VXEditImageScreenAction::layerAdded("originalImageLayer"));
        addOriginalImageLayerAction();
    } else if (action == "addBracketItemTextureAction:") addBracketItemTextureAction(tag);
}

void VXLayerMenuController::showHideLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (layer) layer->setEnabled(!layer->isEnabled());
}

void VXLayerMenuController::deleteLayer(const std::shared_ptr<VXIPLayer>& layer) {
    const auto editor = this->editor();
    // Checks only that there is something to remove. Whether the layer may go, for example because
    // it is the last one, is settled by validate() before the command gets here.
    if (!editor || !layer || !editor.imageProcessor()) return;
    VXTrackUserAction::fire(VXEditImageScreenAction::layerRemoved());
    editor.imageProcessor()->removeLayer(layer);
}

void VXLayerMenuController::duplicateLayer(const std::shared_ptr<VXIPLayer>& layer) {
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    if (!engine || !layer) return;
    // Looked up once and kept, so that the progress display ends on the window where it began even
    // if the current window changes in between.
    QWidget* window = editor.appState() ? editor.appState()->currentWindow() : nullptr;
    VXProgress::beginProgressForWindow(window, vxLocalized("Loading..."));
    engine->duplicateLayer(layer);
    VXProgress::endProgressForWindow(window);
}

void VXLayerMenuController::renameLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // The renaming itself is left to whoever observes this notification. The layer's address is
    // the sender, so a row can pick out the message meant for its own layer.
    if (layer) ns::NotificationCenter::defaultCenter().post(VXLayerShouldBeRenamedNotification, layer.get());
}

void VXLayerMenuController::createPreset(const std::shared_ptr<VXIPLayer>& layer) {
    const auto editor = this->editor();
    if (!editor) return;
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdChangeModeReaction);
    VXPresetHelpers::create(nullptr, layer, editor.imageProcessor());
}

void VXLayerMenuController::resetAllFilters(const std::shared_ptr<VXIPLayer>& layer) {
    const auto editor = this->editor();
    if (!editor || !layer) return;
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdChangeModeReaction);
    // Resets the layer through its own method and keeps its workspace, unlike deleteAllFilters(),
    // which swaps the workspace for an empty one.
    layer->resetAdjustmentLayers();
    VXTrackUserAction::fire(VXEditImageScreenAction::filterResetAll());
}

void VXLayerMenuController::deleteAllFilters(const std::shared_ptr<VXIPLayer>& layer) {
    if (layer) layer->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
}

void VXLayerMenuController::menuItemBlendHighlighted(const std::shared_ptr<VXBlendMode>& mode) {
    const auto editor = this->editor();
    const auto target = layer();
    // Does nothing when the stored layer is gone or the item had no mode, as happens after its
    // represented object was cleared.
    if (!editor || !target || !mode) return;
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdChangeModeReaction);
    target->setBlendMode(mode);
}

void VXLayerMenuController::menuItemBlendPressed(const std::shared_ptr<VXBlendMode>& mode) {
    // A click takes the same path as hovering, so it works whether or not the mode was previewed
    // first; the plain menu has no preview. The name reported afterwards is read back from the
    // layer.
    menuItemBlendHighlighted(mode);
    const auto target = layer();
    VXTrackUserAction::fire(VXEditImageScreenAction::layerBlendSelection(
        target && target->blendMode() ? target->blendMode()->name() : std::string()));
}

void VXLayerMenuController::mergeLayersWithLeaveState(uint64_t leaveState) {
    const auto editor = this->editor();
    const auto& processor = editor.imageProcessor();
    const auto history = editor.historyManager();
    if (!processor) return;
    // The step is named before the pause begins, and the merge then runs under that pause. The
    // completion callback shares ownership of the pause and releases it at the end.
    if (history) history->registerHistoryWithActionName("New Stamped Layer");
    auto pause = std::make_shared<VXHistoryPause>(history);
    std::vector<std::size_t> indexes;
    // Selected rows win for each kind of merge, including merging all layers; the ranges below
    // apply when nothing is selected.
    if (const auto list = layerListInstance()) indexes = list->selectedLayerIdxs();
    if (indexes.empty()) {
        const auto layers = processor->layers();
        const auto active = std::find(layers.begin(), layers.end(), processor->activeLayer());
        // One past the last layer to merge. With five layers and the active one at index 2, state
        // 0 takes 0 to 4, while states 1 and 2 take 0 to 2, the active layer and those below it.
        // If the active layer isn't in the list, the whole stack is taken.
        const std::size_t last = leaveState == 0 || active == layers.end() ? layers.size()
                                                                             : std::size_t(active - layers.begin()) + 1;
        for (std::size_t i = 0; i < last; ++i) indexes.push_back(i);
    }
    QWidget* window = editor.appState() ? editor.appState()->currentWindow() : nullptr;
    VXProgress::beginProgressForWindow(window, vxLocalized("Merging..."));
    // The callback owns the controller, which therefore lives at least until the processor has
    // finished with the callback.
    auto keep = shared_from_this();
    processor->mergeLayersWithIndexes(indexes, leaveState, [keep, window, pause](std::shared_ptr<VXIPLayer>) {
        const auto editor = keep->editor();
        if (!editor) return;
        const auto state = editor.appState();
        // In the three modes that work with a mask, the mask display is set again from the brush
        // settings once the merge is done.
        if (state && VXAppStateService::isMode(state->currentMode(), {VXModeRadial, VXModeGradient, VXModeBrush}))
            if (auto* engine = editor.imageProcessor().get()) engine->setShowMask(state->brushSettings().showMask());
        VXProgress::endProgressForWindow(window);
        pause->release();
    });
}

void VXLayerMenuController::addAdjustmentLayerActionShowEffectListController(bool showEffectList) {
    const auto editor = this->editor();
    auto* engine = editor.imageProcessor().get();
    if (!engine) return;
    VXTrackUserAction::fire(VXEditImageScreenAction::layerAdded("adjustmentLayer"));
    const auto layers = engine->layers();
    const auto active = std::find(layers.begin(), layers.end(), engine->activeLayer());
    // The new layer goes directly above the active one: active at 2 means inserted at 3, and the
    // layers above move up. Without an active layer it goes on top.
    const std::size_t index = active == layers.end() ? layers.size() : std::size_t(active - layers.begin()) + 1;
    auto layer = engine->createLayerAtIndex(index);
    if (!layer) return;
    // Set before the layer is made active, so that anything responding to the activation already
    // finds an adjustment layer.
    layer->setIsAdjustmentLayer(true);
    engine->setActiveLayer(layer);
    if (showEffectList)
        if (auto state = editor.appState()) state->setFilterCatalogVisible(true);
}

void VXLayerMenuController::addOriginalImageLayerAction() {
    const auto editor = this->editor();
    if (auto reaction = editor.reaction()) reaction->reactionMark(VXUIIdAddOriginalImageLayer);
}

void VXLayerMenuController::addCustomTextureAction() {
    const auto editor = this->editor();
    if (!editor) return;
    VXTrackUserAction::fire(VXEditImageScreenAction::layerAdded("imageLayer"));
    // Pending changes are saved before the dialog opens, so they stay a step of their own and
    // don't mix with the new layer. Cancelling the dialog then adds nothing more.
    if (auto history = editor.historyManager()) history->saveCurrentSatateIfNeaded();
    const auto file = KLCommon::selectCustomTexture();
    if (!file) return;
    // The last argument is a pattern whose placeholder addImage() replaces with the layer name:
    // for sky.png the step is called "New Image Layer: sky.png".
    addImage(ns::URL::fileURLWithPath(*file), "Adding New Image Layer...", ns::path::lastPathComponent(*file),
             "New Image Layer: %@");
}

void VXLayerMenuController::addImage(const std::optional<ns::URL>& url, const std::string& progressTitle,
                                     const std::string& newLayerName, const std::string& historyActionFormat) {
    const auto editor = this->editor();
    if (!url || !editor) return;
    QWidget* window = editor.appState() ? editor.appState()->currentWindow() : nullptr;
    VXProgress::beginProgressForWindow(window, vxLocalized(progressTitle));
    // Zero means that no change of title is scheduled, so the function below has nothing to
    // cancel.
    uint64_t rawRetitle = 0;
    // Raw files alone get the later title. One that loads in 4 seconds has it cancelled and never
    // shows it; one that takes 12 shows it after 10.
    if (KLCommon::isRawImage(url->path()))
        rawRetitle = ns::RunLoop::main().perform(
            [window] { VXProgress::setTitle(vxLocalized("RAW Processing..."), window); }, kRawProgressDelay);
    std::string action = historyActionFormat;
    if (const auto at = action.find("%@"); at != std::string::npos) action.replace(at, 2, newLayerName);
    std::weak_ptr<VXLayerMenuController> weak = weak_from_this();
    // Queued instead of run here, so the event loop gets a turn after the progress display was
    // started. Should the controller be gone by then, an empty context stands in for its editor
    // and just the cleanup runs.
    ns::MainQueue::async([weak, url = *url, action, newLayerName, window, rawRetitle] {
        auto self = weak.lock();
        const auto editor = self ? self->editor() : VXEditorContext();
        auto* engine = editor.imageProcessor().get();
        const auto history = editor.historyManager();
        // Each way out has to call this once. Cancelling the timer comes first, as otherwise the
        // title could be set on a window whose progress has already ended.
        auto finish = [window, rawRetitle] {
            if (rawRetitle) ns::RunLoop::main().cancelPerform(rawRetitle);
            VXProgress::endProgressForWindow(window);
        };
        if (!engine) {
            finish();
            return;
        }
        // Opens a temporary history, names the step and then pauses recording. The exits undo this
        // in reverse: the pause is released first, then the temporary history is applied or
        // cancelled.
        if (history) {
            history->startTemporaryHistoryMode();
            history->registerHistoryWithActionName(action);
        }
        auto pause = std::make_shared<VXHistoryPause>(history);
        const auto layers = engine->layers();
        const auto active = std::find(layers.begin(), layers.end(), engine->activeLayer());
        const std::size_t index = active == layers.end() ? layers.size() : std::size_t(active - layers.begin()) + 1;
        auto layer = engine->createImageLayerAtIndex(index);
        if (!layer) {
            // No layer was made, so the history is wound back before leaving; skipping this would
            // leave it in its temporary mode.
            pause->release();
            if (history) history->cancelTemporaryHistory();
            finish();
            return;
        }
        layer->setName(newLayerName);
        // The callback is handed to the layer itself, so a strong reference in it could keep the
        // layer alive through its own callback.
        std::weak_ptr<VXIPLayer> weakLayer = layer;
        layer->setTextureFromURL(url, [weakLayer, editor, url, finish, pause](bool loaded, uint64_t reason) {
            const auto layer = weakLayer.lock();
            const auto history = editor.historyManager();
            // Success needs the layer and the editor to be still there as well as a loaded
            // picture. Anything else takes the failure path below, alert included.
            if (loaded && layer && editor) {
                // The same value as "Fill" in the mapping submenu. The layer is made active after
                // its picture and scale are in place, and while the history is still paused.
                layer->setTextureScaleMode(1);
                if (editor.imageProcessor()) editor.imageProcessor()->setActiveLayer(layer);
                pause->release();
                if (history) history->applyTemporaryHistory();
                finish();
                return;
            }
            pause->release();
            // The half-made layer isn't removed explicitly; taking it back is left to cancelling
            // the temporary history.
            if (history) history->cancelTemporaryHistory();
            // Ends the progress display before the alert, since runModal() waits for the user and
            // the display would stay up meanwhile.
            finish();
            ns::Alert alert;
            // Reason 1 gets a message with the file's name in it; other reasons get the general
            // alert text.
            if (reason == 1) {
                std::string message = vxLocalized("The file \"%@\" could not be opened.");
                if (const auto at = message.find("%@"); at != std::string::npos)
                    message.replace(at, 2, url.lastPathComponent());
                alert.messageText = message;
                alert.informativeText =
                    vxLocalized("It may be damaged or use a file format that program doesn\u2019t recognize.");
            } else {
                alert.messageText = KLCommon::messageTextForAlertType(0);
                alert.informativeText = KLCommon::informativeTextForAlertType(0);
            }
            alert.buttons = {vxLocalized("OK")};
            alert.runModal();
        });
    });
}

void VXLayerMenuController::addBracketItemTextureAction(int64_t index) {
    const auto editor = this->editor();
    const std::vector<ns::URL> urls = editor.bracketURLs();
    // The index comes from a menu tag, and the list is fetched anew, so it may be shorter than
    // when the menu was built. An index outside it is ignored.
    if (!editor || index < 0 || std::size_t(index) >= urls.size()) return;
    const ns::URL& url = urls[std::size_t(index)];
    // The layer isn't created here. The path and the same title the menu showed, such as "HDR
    // Frame 1 (EV +1.0)", are passed on to the editor's reaction handler.
    const ns::Dictionary object{{"url", url.path()}, {"name", bracketItemTitle(std::size_t(index), url)}};
    if (auto reaction = editor.reaction())
        reaction->reactionIdentifier(
            VXUserInterfaceService::sharedInstance().identifierForMark(VXUIIdAddBracketItemImageLayer),
                                     ns::Value(object));
}

void VXLayerMenuController::selectCustomTexture(const std::function<std::shared_ptr<VXIPLayer>()>& layer) {
    // Takes a function and not a layer, so that the target is looked up after the dialog has
    // closed. Both a cancelled dialog and a vanished layer end without a change.
    const auto file = KLCommon::selectCustomTexture();
    if (!file || !layer) return;
    const auto target = layer();
    if (!target) return;
    target->setTextureFromURL(ns::URL::fileURLWithPath(*file), VXIPLayer::TextureCompletion());
    // The name is set right away, without waiting for the load to report back. It drops the
    // extension, so sky.png gives "sky", whereas a layer added through addCustomTextureAction()
    // keeps the full file name.
    target->setName(ns::path::deletingPathExtension(ns::path::lastPathComponent(*file)));
}
