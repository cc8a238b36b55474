/*
 * Drives the application's main menu: it rebuilds menus from the state of the current document,
 * decides which items are enabled, and carries out their actions. The controller keeps no document
 * state. It reaches the model through the application delegate on each call, so its answers follow
 * whichever document is current. awakeFromNib comes first, since it finds the lens items that
 * later rebuilds take out and put back. After that a menu goes through menuNeedsUpdate, then
 * validateMenuItem for its items, and a chosen item through performAction. Check marks set in a
 * rebuild are read again when a tool item is clicked.
 */
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTextEdit>
#include <algorithm>
#include <any>
#include <vector>

#include "Classes/Application/UserStories/AboutWindow/VXAboutWindow.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXColorSelectionMenu.h"
#include "Classes/Application/UserStories/VXDebugWindow/VXVelDebugWindowController.h"
#include "Classes/Application/UserStories/VXDocumentController.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/KLCommon+LayerEffects.h"
#include "Classes/Common/NSMenuItem+VXAdditions.h"
#include "Classes/Common/VXKeyEventMainModelProtocol.h"
#include "Classes/Common/VXMainMenuMainModelProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/VXUIValidatorMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXKeyEventService.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Classes/Service/Services/VXUnicodeService.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXServices/Qt/VXAbstractMenuItem.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "Platform/VXServices/VXShareManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Services/Presets/VXPresetConstants.h"
#include "VXCore/Services/Presets/VXPresetService.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"
#include "VXCore/Model/Entities/VXWorkspace.h"

namespace {

// The modifier that goes with the "s" key when plug-in mode turns Save As into Save.
constexpr uint64_t kCommandMask = 0x100000;

bool modeIn(uint64_t mode, std::initializer_list<uint64_t> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// Null when the application has no delegate or the delegate is of another type, so callers test
// the result before using it.
std::shared_ptr<VXDocumentController> documentController() {
    return std::dynamic_pointer_cast<VXDocumentController>(ns::Application::sharedApplication().delegate());
}

// Holds the one file chooser shared by the whole process. It is returned by reference so that
// setPresetPackPanel can replace it, and the default is built on first use. For an extension "abc"
// the default shows a file dialog with the filter "(*.abc)"; a cancelled dialog gives an empty
// name, which becomes nullopt.
VXMainMenuController::PresetPackPanel& presetPackPanel() {
    static VXMainMenuController::PresetPackPanel panel = [](const std::string& extension) -> std::optional<std::string> {
        const QString filter = QStringLiteral("(*.%1)").arg(QString::fromStdString(extension));
        const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), {}, {}, filter);
        if (file.isEmpty()) return std::nullopt;
        return file.toStdString();
    };
    return panel;
}

// Depth-first search in menu order: an item's own action is compared before its submenu is
// entered, and the first match wins. If two items share an action, the later one is not found.
// Null when nothing matches.
std::shared_ptr<ns::MenuItem> findItemWithAction(const ns::Menu& menu, const std::string& action) {
    for (const auto& item : menu.items()) {
        if (item->action() == action) return item;
        if (item->submenu())
            if (auto found = findItemWithAction(*item->submenu(), action)) return found;
    }
    return nullptr;
}

}  // namespace

// Stores the menu and does nothing else; the set-up waits for awakeFromNib. A null menu is
// accepted, as the methods that use mainMenu_ test it first.
VXMainMenuController::VXMainMenuController(std::shared_ptr<ns::Menu> mainMenu) : mainMenu_(std::move(mainMenu)) {}

// An empty function is ignored and the chooser in place stays, so addCustomPresetAction has a
// callable to run. The change holds for every controller, as the chooser is shared.
void VXMainMenuController::setPresetPackPanel(PresetPackPanel panel) {
    if (panel) presetPackPanel() = std::move(panel);
}

// The three lens items are looked up once and held here because updateLensMenu removes them from
// their menu: once detached, a search of the menu would no longer find them, and they could not be
// put back.
void VXMainMenuController::awakeFromNib() {
    if (!mainMenu_) return;
    lensDistortionItem_ = findItemWithAction(*mainMenu_, "onFixLensDistortion:");
    chromaticAberrationItem_ = findItemWithAction(*mainMenu_, "onRemoveChromaticAberration:");
    defringeItem_ = findItemWithAction(*mainMenu_, "onDefringe:");
    if (VXSPluginModeManager::sharedManager().isPluginMode()) configureFileMenuForPluginMode();
    configurePluginsMenuAvailability();
}

// Null when there is no document controller, no current model, or a model that does not implement
// this protocol. It is looked up afresh on each call, so a change of document needs no notice
// here; do not keep the result across such a change.
std::shared_ptr<VXMainMenuMainModelProtocol> VXMainMenuController::mainModel() const {
    const auto controller = documentController();
    return controller ? std::dynamic_pointer_cast<VXMainMenuMainModelProtocol>(controller->currentMainModel()) : nullptr;
}

std::shared_ptr<VXMainMenuLayerMenuProtocol> VXMainMenuController::layerMenuController() const {
    const auto model = mainModel();
    return model ? model->layerMenuController() : nullptr;
}

std::shared_ptr<VXAppStateService> VXMainMenuController::appState() const {
    const auto model = mainModel();
    return model ? model->appState() : nullptr;
}

// Answers 0 when there is no app state. Code that must tell "no document" from a real mode has to
// test mainModel() or appState() itself, as isIdleOrBusy does.
uint64_t VXMainMenuController::currentMode() const {
    const auto state = appState();
    return state ? state->currentMode() : 0;
}

// Null both when no item bears the tag and when the item has no submenu.
std::shared_ptr<ns::Menu> VXMainMenuController::submenuWithTag(int64_t tag) const {
    if (!mainMenu_) return nullptr;
    const auto item = mainMenu_->itemWithTag(tag);
    return item ? item->submenu() : nullptr;
}

// A state exists on VXAbstractMenuItem alone. For other items the call does nothing, which lets
// the rebuild loops run over a whole menu without sorting out separators first; itemState reads
// such items as 0.
void VXMainMenuController::setItemState(ns::MenuItem& item, int state) {
    if (auto* plain = dynamic_cast<VXAbstractMenuItem*>(&item)) plain->setState(state);
}

int VXMainMenuController::itemState(const ns::MenuItem& item) {
    const auto* plain = dynamic_cast<const VXAbstractMenuItem*>(&item);
    return plain ? plain->state() : 0;
}

bool VXMainMenuController::isPhotoshopHost() {
    const auto& manager = VXSPluginModeManager::sharedManager();
    return manager.isPluginMode() && (manager.pluginOwner() == 1 || manager.pluginOwner() == 3);
}

// Does nothing outside the plug-in hosts that isPhotoshopHost accepts, so callers need not test
// the host. A null item is accepted too.
void VXMainMenuController::removeMenuItemForPSPluginMode(const std::shared_ptr<ns::MenuItem>& item, ns::Menu& menu) {
    if (item && isPhotoshopHost()) menu.removeItem(item);
}

// ---- plug-in mode ----

void VXMainMenuController::configureFileMenuForPluginMode() {
    // Cuts the File menu down to Save and Close. The Save As item keeps its action and changes
    // just its title and key. A menu of Open, Save As, Close and Print, for instance, ends as
    // Save, Close.
    const auto file = submenuWithTag(VXMenuTagFile);
    if (!file) return;
    std::shared_ptr<ns::MenuItem> closeItem;
    // The loop runs over a copy, because removeItem changes the menu's own list while the loop is
    // under way.
    const auto items = file->items();
    for (const auto& item : items) {
        if (item->action() == "saveDocumentAs:") {
            item->setTitle(VXSLocalization::localizedStringForKey("Save"));
            item->setKeyEquivalent("s");
            item->setKeyEquivalentModifierMask(kCommandMask);
            continue;
        }
        // Close is remembered, removed with the others and added again after the loop, which puts
        // it last whatever its place was before.
        if (item->action() == "performClose:") closeItem = item;
        file->removeItem(item);
    }
    if (closeItem) file->addItem(closeItem);
}

// Takes the top-level Plugins item out altogether, not just its contents. menuNeedsUpdate then
// finds no submenu for that tag and skips it.
void VXMainMenuController::configurePluginsMenuAvailability() {
    if (KLCommon::pluginsMenuAvailable() || !mainMenu_) return;
    if (const auto item = mainMenu_->itemWithTag(VXMenuTagPlugins)) mainMenu_->removeItem(item);
}

// ---- validation ----

bool VXMainMenuController::progressActive() const {
    // Progress is tied to a window: without a state or a current window the answer is false, even
    // if work is going on elsewhere.
    const auto state = appState();
    return state && state->currentWindow() && VXProgress::isProgressActive(state->currentWindow());
}

// True when the ordinary action tables must not be asked: no document, no model, progress on
// screen, or one of three modes without normal editing. A false answer also guarantees that
// mainModel() is not null, and validateActionTables depends on that. Keep the model test if this
// condition changes.
bool VXMainMenuController::isIdleOrBusy() const {
    const auto controller = documentController();
    if (!controller || controller->documents().empty() || !mainModel()) return true;
    return progressActive() || modeIn(currentMode(), {VXModeLoad, VXModeOnboarding, VXModeHDRMerge});
}

// The value of the flag has no meaning of its own; the change is the signal. That is why it is
// inverted and not set to true, which would be a change the first time and none after that.
void VXMainMenuController::flipFileMenuValidationFlag() {
    const auto state = appState();
    if (!state) return;
    // The top bar hears the flip and refreshes its share and export items.
    state->setFileMenuValidationFlag(!state->fileMenuValidationFlag);
}

// Says whether anything can carry out the item at this moment; validateMenuItem asks it before all
// other rules. Some entries are fixed refusals, others depend on the current document, such as the
// layer commands, which need a layer-menu controller.
bool VXMainMenuController::actionHasTarget(const ns::MenuItem& item) const {
    const std::string& a = item.action();
    // The installer window shows, but no host plug-in ships for Linux: its installer finds none
    // installed and its Install puts nothing in place. Batch processing says when it is there.
    if (a == "installPlugins:") return false;
    // Their sliders belong to the tool option bar; the share submenu to the share manager.
    if (item.identifier() == "VXUIIdMaskFeather" || item.identifier() == "VXUIIdMaskDensity" ||
        item.identifier() == "VXUIIdShare")
        return false;
    // The history popover is the top bar's: the item can do what its History button can.
    if (item.identifier() == "VXUIIdHistory") return historyButton() != nullptr;
    if (a == "batchProcessingAction:") return VXVelmoraBatchProcessing::isAvailable();
    // The layer commands belong to the document's layer-menu controller (the layers panel).
    if (a == "addAdjustmentLayerAction:" || a == "addOriginalImageLayer:" || a == "addCustomTextureAction:" ||
        a == "menuItemMergeToStampedLayerPressed:" || a == "menuItemMergeAllLayersPressed:" ||
        a == "menuItemMergeVisibleLayersPressed:" || a == "currentLayer:")
        return layerMenuController() != nullptr;
    // Actions not named above count as having a target; whether they are enabled is then left to
    // the rules that follow.
    return true;
}

// Sets the item's enabled flag and returns the same value. The order of the questions matters:
// first whether there is a target, then the start screen's Open, then the validator rules for
// identifiers that begin with "VXUI", and last the action tables. The item may also be changed on
// the way: its title, key, check mark and hidden flag.
bool VXMainMenuController::validateMenuItem(ns::MenuItem& item) {
    // rfind with position 0 matches at the very start of the string or not at all, so it is a
    // prefix test: "VXUIIdShare" passes, while an identifier with "VXUI" further in does not.
    const bool rules = item.identifier().rfind("VXUI", 0) == 0;
    // An item the rules answer for still gives the top bar its signal (handlingUI); an item of
    // an action table is not looked at further.
    if (!actionHasTarget(item)) {
        // Called for its effects on the item and the top bar; its answer is dropped, since an item
        // without a target stays off whatever the validator says.
        if (rules) handlingUI(item);
        item.setEnabled(false);
        return false;
    }
    bool enabled = false;
    if (opensFromStartScreen(item)) {
        // An earlier validation through handlingUI may have hidden the item, and this path does
        // not go through handlingUI, so the flag has to be cleared here.
        item.setHidden(false);
        enabled = true;
    } else if (item.identifier().rfind("VXUI", 0) == 0) {
        enabled = handlingUI(item);
    } else {
        // The signal goes out before the busy test, so the top bar hears it even when the item
        // itself ends up disabled.
        if (item.action() == "addCustomPresetAction:") flipFileMenuValidationFlag();
        // With nothing to edit or work going on, just a few commands remain. While progress shows
        // in VXModeBrush, for example, batch processing, adding a preset and About are off, but
        // the user guide and the items in the help tag range, both ends included, stay on. An
        // action not listed here keeps the initial false.
        if (isIdleOrBusy()) {
            const std::string& action = item.action();
            if (action == "batchProcessingAction:" || action == "addCustomPresetAction:")
                enabled = modeIn(currentMode(), {VXModeLoad, VXModeHDRMerge});
            else if (action == "onAbout:")
                enabled = !progressActive();
            else if (action == "onUserGuide:" || action == "onVideoTutorials:" || action == "onQuarnelBlog:" ||
                     (item.tag() >= VXMenuTagHelp && item.tag() <= VXMenuTagHelpContact))
                enabled = true;
        } else {
            enabled = validateActionTables(item);
        }
    }
    item.setEnabled(enabled);
    return enabled;
}

// Call this only after isIdleOrBusy has answered false: the model is used without a null test. It
// works in two stages. The first chain sets a provisional answer by action or parent menu, and the
// second returns a final one for certain actions, overriding the first. An action named in neither
// stage is enabled.
bool VXMainMenuController::validateActionTables(ns::MenuItem& item) {
    const auto model = mainModel();
    const auto state = appState();
    const auto& processor = model->imageProcessor();
    const auto activeLayer = processor ? processor->activeLayer() : nullptr;
    const auto initialLayer = processor ? processor->initialLayer() : nullptr;
    const uint64_t mode = currentMode();
    const std::string& action = item.action();
    // The layer commands are refused in the listed modes and accepted in the rest, so a newly
    // added mode would permit them unless it is put in this list.
    const bool layerModes = !modeIn(mode, {VXModeClone, VXModeTransform, VXModeErase, VXModeDenoise, VXModeCrop});
    // The item whose submenu directly holds this one; null for an item at the top level. Items
    // deeper in a nested submenu see their own submenu's item here, not the top-level one.
    const ns::MenuItem* parent = item.menu() ? item.menu()->parentItem() : nullptr;

    bool answer = true;
    if (action == "onRotateLeft:" || action == "onRotateRight:") {
        // The key is set again at each validation, so it is the localized form that the menu
        // shows.
        item.setKeyEquivalent(VXMenuItemAdditions::localizedKeyEquivalent(item, action == "onRotateLeft:" ? "[" : "]"));
        answer = modeIn(mode, {VXModeBrush, VXModeHand, VXModeCrop});
    } else if (action == "flipHorizontalItemClick:" || action == "flipVerticalItemClick:") {
        answer = modeIn(mode, {VXModeBrush, VXModeHand, VXModeCrop});
    } else if (action == "menuItemMergeVisibleLayersPressed:" || action == "menuItemMergeAllLayersPressed:") {
        const auto layers = layerMenuController();
        answer = layers && layers->validateMenuItem(item);
    } else if (action == "addAdjustmentLayerAction:" || action == "addCustomTextureAction:" ||
               action == "menuItemMergeToStampedLayerPressed:" || action == "addOriginalImageLayer:") {
        // Returns at once, as none of these actions has an entry in the second stage.
        return model->canAddNewLayers() && layerModes;
    } else if (action == "onFixLensDistortion:" || action == "onRemoveChromaticAberration:" || action == "onDefringe:") {
        // A picture layer without the develop step's lens correction (a stamped or added one)
        // has nothing for them to switch.
        answer = KLCommon::lensCorrectionEffectForLayer(activeLayer) != nullptr;
    } else if (parent && parent->tag() == VXMenuTagLayers) {
        // Reached for items directly in the Layers menu whose action has no branch above. For them
        // the mode alone decides, and the branches further down this chain are not tried.
        answer = layerModes;
    } else if (action == "showEffectsPopover:") {
        answer = model->canAddNewFilters() && validModeForFiltersMenu();
    } else if (action == "rasterizeLayer:") {
        // There must be sublayers to work on, and the initial layer is excluded even when it has
        // some.
        answer = validModeForFiltersMenu() && activeLayer && !activeLayer->subLayers().empty() &&
                 activeLayer != initialLayer;
    } else if (action == "resetFilters:" || action == "deleteAllFilters:" || action == "createNewPreset:") {
        answer = validModeForFiltersMenu() && model->filtersCount() > 0;
    }

    // The second stage starts here. An item with this action in the Layers menu already has the
    // provisional answer layerModes, but this line replaces it: the active layer must differ from
    // the initial one and the mode must be VXModeBrush.
    if (action == "maskMenuAction:") return activeLayer && activeLayer != initialLayer && mode == VXModeBrush;
    if (action == "showAdditionalImageInfo:") {
        if (!state) {
            item.setHidden(true);
            return false;
        }
        item.setTitle(state->isImageInfoAvailable() ? "Hide Image Info" : "Show Image Info");
        return true;
    }
    if (action == "onCompare:") {
        item.setKeyEquivalent(VXMenuItemAdditions::localizedKeyEquivalent(item, ";"));
        return validateCompareMenuItem(item);
    }
    // The mode is not enough for the full-screen preview: a sheet on the main window blocks it as
    // well.
    if (action == "onFullScreenPreview:") return modeIn(mode, {VXModeBrush, VXModeHand}) && !model->mainWindowHasSheet();
    if (action == "onShowHideClipping:") {
        // The check mark is set before the answer is worked out and does not depend on it, so a
        // disabled item still shows the current setting.
        setItemState(item, state && state->isClippedPixelsShown() ? 1 : 0);
        return state && state->isClippedPixelsModeAvailable();
    }
    if (action == "onShowOrHideHisto:" || action == "onShowOrHideLayers:" || action == "showOrHideLeftToolbar:" ||
        action == "showOrHidePresets:" || action == "showOrHideAllToolbars:")
        return validModeForViewMenu();
    if (action == "onShowDebugWindow:") return true;
    return answer;
}

// Applies the validator's view of the item, which is addressed by a numeric mark derived from the
// identifier. Without a validator the item is shown but disabled and keeps its title and key. The
// state step runs in both cases, so the batch item still signals the top bar when no document is
// open, provided an app state exists.
bool VXMainMenuController::handlingUI(ns::MenuItem& item) {
    const int64_t mark = VXUserInterfaceService::sharedInstance().markForIdentifier(item.identifier());
    const auto model = mainModel();
    const auto validator = model ? model->validator() : nullptr;
    item.setHidden(validator && validator->hiddenMark(mark));
    if (validator) {
        VXMenuItemAdditions::updateTitle(item, validator->titleMark(mark));
        VXMenuItemAdditions::updateKeyEquivalent(item, validator->keyEquivalentMark(mark));
    }
    validateStateForMenuItem(item, mark);
    return validator && validator->enabledMark(mark);
}

void VXMainMenuController::validateStateForMenuItem(ns::MenuItem& item, int64_t mark) {
    // Validating the batch item doubles as the signal to the top bar. The call returns early
    // without an app state, so no test is needed here.
    if (mark == VXUIIdBatch) {
        flipFileMenuValidationFlag();
    } else if (mark == VXUIIdSingleViewMode) {
        const auto state = appState();
        setItemState(item, state && state->isSingleViewMode() ? 1 : 0);
    }
}

// These mode lists differ on purpose: the filters list is the view list plus the lens correction
// and transform filter modes. In VXModeFilterTransform the filter commands can therefore be on
// while the toolbar toggles of the View menu are off. The zoom test is an exclusion list, so modes
// it does not name pass.
bool VXMainMenuController::validModeForFiltersMenu() const { return modeIn(currentMode(), {VXModeBrush, VXModeHand, VXModeGradient, VXModeRadial, VXModeFilterLensCorrection, VXModeFilterTransform}); }
bool VXMainMenuController::validModeForViewMenu() const { return modeIn(currentMode(), {VXModeBrush, VXModeHand, VXModeGradient, VXModeRadial}); }
bool VXMainMenuController::validModeForZoomMenuItem() const { return !modeIn(currentMode(), {VXModeCrop, VXModeGradient, VXModeRadial}); }

// Check mark and answer are independent: with compare switched on in VXModeBrush the item is
// checked and yet disabled.
bool VXMainMenuController::validateCompareMenuItem(ns::MenuItem& item) {
    const auto state = appState();
    setItemState(item, state && state->compareEnabled() ? 1 : 0);
    return modeIn(currentMode(), {VXModeHand, VXModeDenoise});
}

// True while the brush value can still move in the asked direction. The parameter picks the limit:
// 0 for the largest radius, 1 for the smallest, 2 for the largest softness, 3 for the smallest. In
// clone mode with p = 1, for example, the answer is false once cloneIsCloneBrushRadiusMin() holds.
// The range test comes first because p is used as an array index below.
bool VXMainMenuController::validateBrushItemWithParameter(int64_t p) {
    const auto limits = std::dynamic_pointer_cast<VXUIValidatorMainModelProtocol>(mainModel());
    if (!limits || p < 0 || p > 3) return false;
    switch (currentMode()) {
        case VXModeBrush: {
            const bool reached[] = {limits->brushIsBrushRadiusMax(), limits->brushIsBrushRadiusMin(),
                                    limits->brushIsSoftnessMax(), limits->brushIsSoftnessMin()};
            return !reached[p];
        }
        case VXModeClone: {
            const bool reached[] = {limits->cloneIsCloneBrushRadiusMax(), limits->cloneIsCloneBrushRadiusMin(),
                                    limits->cloneIsCloneSoftnessMax(), limits->cloneIsCloneSoftnessMin()};
            return !reached[p];
        }
        // Erase has no softness limits here, so 2 and 3 answer false.
        case VXModeErase:
            if (p == 0) return !limits->eraseIsEraseBrushRadiusMax();
            if (p == 1) return !limits->eraseIsEraseBrushRadiusMin();
            return false;
        default: return false;
    }
}

// ---- rebuilding ----

void VXMainMenuController::menuWillHighlightItem() { VXShareManager::sharedManager().refreshMenus(); }

// Recognises the menu by its address: each known tag is resolved to its current submenu and
// compared with the one passed in. A tag without a submenu gives null, which cannot match a
// reference. At most one update runs, and a menu that matches none is left as it is. Run this
// before validating, since it may add, remove or replace items.
void VXMainMenuController::menuNeedsUpdate(ns::Menu& menu) {
    for (int64_t tag : {VXMenuTagFile, VXMenuTagTools, VXMenuTagView, VXMenuTagApplication, VXMenuTagMask,
                        VXMenuTagFilters, VXMenuTagLayers, VXMenuTagPlugins}) {
        const auto submenu = submenuWithTag(tag);
        if (submenu.get() != &menu) continue;
        switch (tag) {
            case VXMenuTagFile:
                if (const auto item = menu.itemWithTag(VXMenuTagOpenRecent))
                    item->setEnabled(currentMode() != VXModeOnboarding);
                break;
            case VXMenuTagTools: updateToolsMenu(menu); break;
            case VXMenuTagView: updateViewMenu(menu); break;
            case VXMenuTagApplication:
                if (VXSPluginModeManager::sharedManager().isPluginMode()) {
                    // Copied because the loop removes items from the menu it walks.
                    const auto items = menu.items();
                    for (const auto& item : items)
                        if (item->action() == "installPlugins:") menu.removeItem(item);
                }
                break;
            case VXMenuTagMask: updateMaskMenu(menu); break;
            case VXMenuTagFilters: updateLensMenu(menu); break;
            case VXMenuTagLayers: updateLayersMenu(menu); break;
            case VXMenuTagPlugins: updatePluginsMenu(menu); break;
            default: break;
        }
        return;
    }
}

// Marks the tool that matches the current mode by turning each item's tag back into a mode and
// comparing. onToolSubmenuItemClick reads this mark to ignore a click on the tool already in use.
void VXMainMenuController::updateToolsMenu(ns::Menu& menu) {
    if (const auto crop = menu.itemWithTag(toolSubmenuItemTagForOptionSegmentMode(VXModeCrop)))
        removeMenuItemForPSPluginMode(crop, menu);
    const uint64_t mode = currentMode();
    for (const auto& item : menu.items())
        setItemState(*item, optionSegmentModeForToolSubmenuItemTag(item->tag()) == static_cast<int64_t>(mode) ? 1 : 0);
}

void VXMainMenuController::updateViewMenu(ns::Menu& menu) {
    // Titles name what a click would do, so a visible panel gives "Hide". Without an app state the
    // four flags are false and the titles say "Show".
    const auto state = appState();
    const bool histogram = state && state->isHistogramVisible();
    const bool layers = state && state->isLayersVisible();
    const bool adjusters = state && state->isAdjustersVisible();
    const bool presets = state && state->isPresetsVisible();
    const uint64_t mode = currentMode();
    for (const auto& item : menu.items()) {
        switch (item->tag()) {
            case VXMenuTagHideHistogram:
                item->setTitle(VXSLocalization::localizedStringForKey(histogram ? "Hide Histogram" : "Show Histogram"));
                break;
            case VXMenuTagHideLayers: item->setTitle(layers ? "Hide Layers" : "Show Layers"); break;
            case VXMenuTagHideSideToolbar: item->setTitle(adjusters ? "Hide Side Toolbar" : "Show Side Toolbar"); break;
            case VXMenuTagHidePresets: item->setTitle(presets ? "Hide Presets" : "Show Presets"); break;
            case VXMenuTagHideAllToolbars:
                // One visible toolbar is enough for "Hide". This has to agree with
                // showOrHideAllToolbars, which shows both only when both are hidden; otherwise the
                // title would promise the opposite of what the click does.
                item->setTitle(adjusters || presets ? "Hide All Toolbars" : "Show All Toolbars");
                break;
            default: break;
        }
        setItemState(*item, optionSegmentModeForToolSubmenuItemTag(item->tag()) == static_cast<int64_t>(mode) ? 1 : 0);
    }
    // Done after the loop because it inserts and removes items in the list the loop walks.
    addBackgroundSubMenuIfNeeded(menu);
}

// Replaces the part of the menu that depends on the layer and keeps the fixed part. The fixed
// items are those with a tag of at least VXMenuTagMaskFeather, so the numbering of the tags
// matters: a fixed item with a smaller tag would be dropped at the next rebuild. The layer's items
// go first, then a separator, then the kept ones.
void VXMainMenuController::updateMaskMenu(ns::Menu& menu) {
    std::vector<std::shared_ptr<ns::MenuItem>> kept;
    for (const auto& item : menu.items())
        if (item->tag() >= VXMenuTagMaskFeather) kept.push_back(item);
    menu.removeAllItems();
    const auto model = mainModel();
    if (!model) return;
    const auto state = model->appState();
    // The state's working processor has precedence over the model's, and the layer being edited
    // over the active one; the second choice is used when the first is null.
    auto processor = state ? state->workingProcessor() : nullptr;
    if (!processor) processor = model->imageProcessor();
    std::shared_ptr<VXIPLayer> layer = processor ? processor->editedLayer() : nullptr;
    if (!layer && processor) layer = processor->activeLayer();
    if (const auto maskMenu = model->mainMenuMaskMenuForLayer(layer, 0)) {
        // The items are moved, not copied: each leaves maskMenu before it joins this menu, so it
        // does not belong to two menus at once. The local list keeps the loop valid while maskMenu
        // shrinks.
        const auto items = maskMenu->items();
        for (const auto& item : items) {
            maskMenu->removeItem(item);
            menu.addItem(item);
        }
    }
    menu.addItem(ns::MenuItem::separatorItem());
    for (const auto& item : kept) menu.addItem(item);
}

// Lens distortion and chromatic aberration are offered for a raw picture layer only; Defringe
// stays for a picture layer that is not raw and goes for adjustment layers. The held items are
// detached and attached again, and a null menu() on an item means it is out at present.
void VXMainMenuController::updateLensMenu(ns::Menu& menu) {
    if (const auto item = menu.itemWithTag(VXMenuTagLensCorrection)) removeMenuItemForPSPluginMode(item, menu);
    if (const auto item = menu.itemWithTag(VXMenuTagTransform)) removeMenuItemForPSPluginMode(item, menu);
    const auto model = mainModel();
    const auto& processor = model ? model->imageProcessor() : nullptr;
    const auto layer = processor ? processor->activeLayer() : nullptr;
    // Having no active layer counts as an adjustment layer, so the three items are taken out.
    const bool adjustment = !layer || layer->isAdjustmentLayer();
    const bool raw = layer && layer->isRaw();

    if (!adjustment && raw && lensDistortionItem_ && !lensDistortionItem_->menu() && chromaticAberrationItem_) {
        // Both are inserted at the same index in reverse order. With Defringe at 4, chromatic
        // aberration goes to 4, then lens distortion to 4, which leaves them at 5 and 4 with
        // Defringe at 6.
        const int64_t index = defringeItem_ ? menu.indexOfItem(defringeItem_.get()) : -1;
        if (index >= 0) {
            menu.insertItem(chromaticAberrationItem_, static_cast<std::size_t>(index));
            menu.insertItem(lensDistortionItem_, static_cast<std::size_t>(index));
        } else {
            // Defringe is not in the menu, so the two go to the end. The block further down may
            // then append Defringe, which gives the same order as the insertion above.
            menu.addItem(lensDistortionItem_);
            menu.addItem(chromaticAberrationItem_);
        }
    }
    // The lens distortion item stands for the pair: the two are put in and taken out together, so
    // its menu() tells where both are.
    if ((adjustment || !raw) && lensDistortionItem_ && lensDistortionItem_->menu()) {
        menu.removeItem(lensDistortionItem_);
        if (chromaticAberrationItem_) menu.removeItem(chromaticAberrationItem_);
    }
    if (defringeItem_) {
        if (defringeItem_->menu() && adjustment)
            defringeItem_->menu()->removeItem(defringeItem_);
        else if (!defringeItem_->menu() && !adjustment)
            menu.addItem(defringeItem_);
    }
    // The marks are set even on detached items, so that they are right if the items come back.
    if (lensDistortionItem_) setItemState(*lensDistortionItem_, KLCommon::fixLensDistortionEnabledForLayer(layer));
    if (chromaticAberrationItem_)
        setItemState(*chromaticAberrationItem_, KLCommon::removeChromaticAberrationEnabledForLayer(layer));
    if (defringeItem_) setItemState(*defringeItem_, KLCommon::defringeEnabledForLayer(layer));
}

// Refreshes the submenus of the HDR brackets and the current layer, then enables a few items of
// the latter. The current layer's submenu is kept as long as it was made for the active layer and
// is replaced otherwise.
void VXMainMenuController::updateLayersMenu(ns::Menu& menu) {
    const auto layers = layerMenuController();
    const auto model = mainModel();
    const auto& processor = model ? model->imageProcessor() : nullptr;
    const auto activeLayer = processor ? processor->activeLayer() : nullptr;
    if (const auto brackets = menu.itemWithTag(VXMenuTagHDRBrackets); brackets && layers)
        brackets->setSubmenu(layers->mainMenuForHDRBrackets());
    const auto layerItem = menu.itemWithTag(VXMenuTagCurrentLayer);
    if (!layerItem) return;
    bool current = false;
    if (const auto& sub = layerItem->submenu(); sub && sub->items().size() > 1) {
        if (const auto* first = dynamic_cast<const VXAbstractMenuItem*>(sub->items().front().get())) {
            // The pointer form of any_cast gives null when the object is of another type, where
            // the value form would throw. A submenu counts as current only if its first item
            // carries a non-null layer equal to the active one, so with no active layer it is
            // fetched again.
            const auto* layer = std::any_cast<std::shared_ptr<VXIPLayer>>(&first->representedObject());
            current = layer && *layer && *layer == activeLayer;
        }
    }
    if (!current && layers) layerItem->setSubmenu(layers->menuForLayer(activeLayer));
    // Read again here, as the line above may have put a different submenu in place.
    const auto& sub = layerItem->submenu();
    if (!sub) return;
    // Empty without a processor. The blend test below checks for that before it calls front(),
    // which is undefined on an empty vector. Blending is off when the active layer is the first in
    // this list.
    const auto all = processor ? processor->layers() : std::vector<std::shared_ptr<VXIPLayer>>{};
    for (const auto& item : sub->items()) {
        if (item->tag() == VXMenuTagLayerImageMapping) item->setEnabled(layers && layers->validateMenuItem(*item));
        else if (item->tag() == VXUIIdBlendSubMenu)
            item->setEnabled(all.empty() || all.front() != activeLayer);
        else if (item->tag() == VXMenuTagLayerMask) item->setEnabled(true);
    }
}

// Fills the menu with copies, so the model's own plug-ins menu keeps its items, unlike the mask
// menu, whose items are moved. Without a model or a plug-ins menu this one is left empty.
void VXMainMenuController::updatePluginsMenu(ns::Menu& menu) {
    menu.removeAllItems();
    const auto model = mainModel();
    const auto plugins = model ? model->mainMenuPluginsMenu(0) : nullptr;
    if (!plugins) return;
    for (const auto& item : plugins->items()) {
        std::shared_ptr<ns::MenuItem> copy;
        if (item->isSeparatorItem()) {
            copy = ns::MenuItem::separatorItem();
        } else {
            auto plain = std::make_shared<VXAbstractMenuItem>(item->title(), item->action(), item->keyEquivalent());
            // State, image and represented object exist on this type alone, so a source item of
            // another type leaves the copy with its defaults.
            if (const auto* source = dynamic_cast<const VXAbstractMenuItem*>(item.get())) {
                plain->setState(source->state());
                plain->setImage(source->image());
                plain->setRepresentedObject(source->representedObject());
            }
            copy = plain;
        }
        // Whatever an item needs to be validated and carried out must be carried over here; a
        // property added to menu items later has to be added to this list too. The submenu is the
        // same object as the source's, not a copy.
        copy->setTag(item->tag());
        copy->setIdentifier(item->identifier());
        copy->setTarget(item->target());
        copy->setKeyEquivalentModifierMask(item->keyEquivalentModifierMask());
        copy->setEnabled(item->isEnabled());
        copy->setHidden(item->isHidden());
        copy->setSubmenu(item->submenu());
        menu.addItem(copy);
    }
}

// Rebuilds the Background item and its separator at each update. The old pair is removed first, or
// it would be there twice after the second opening. In the modes without a picture to show, and
// without a delegate, the menu is left without the pair.
void VXMainMenuController::addBackgroundSubMenuIfNeeded(ns::Menu& menu) {
    if (const auto item = menu.itemWithTag(VXMenuTagBackground)) menu.removeItem(item);
    if (const auto item = menu.itemWithTag(VXMenuTagBackgroundSeparator)) menu.removeItem(item);
    if (modeIn(currentMode(), {VXModeLoad, VXModeOnboarding, VXModeHDRMerge})) return;
    const auto anchor = menu.itemWithTag(VXMenuTagEnterFullScreen);
    const int64_t n = anchor ? menu.indexOfItem(anchor.get()) : -1;
    // An index of at least 1 is needed, as both are inserted at n - 1: with 0 or -1 the conversion
    // to an unsigned index would turn into a huge number.
    if (n < 1) return;
    const auto model = mainModel();
    const auto delegate = model ? model->keyWindowBackgroundMenuDelegate() : nullptr;
    if (!delegate) return;

    auto background = std::make_shared<VXAbstractMenuItem>(VXSLocalization::localizedStringForKey("Background"),
                                                           std::string(), std::string());
    background->setTag(VXMenuTagBackground);
    auto separator = ns::MenuItem::separatorItem();
    separator->setTag(VXMenuTagBackgroundSeparator);
    // The second insertion at the same index pushes the first down by one. With Enter Full Screen
    // at 6, the separator ends at 5, Background at 6, the item formerly at 5 moves to 7 and Enter
    // Full Screen to 8.
    menu.insertItem(background, static_cast<std::size_t>(n - 1));
    menu.insertItem(separator, static_cast<std::size_t>(n - 1));

    // The delegate came from the model, so the model is known to exist at this point and is used
    // without a test.
    auto colours = VXBackgroundColorSelectionMenu::menuWithType(0, delegate);
    if (const auto state = model->appState(); colours && state) colours->selectItemWithIndex(state->selectedBackgroundColorIdx);
    if (auto submenu = std::dynamic_pointer_cast<ns::Menu>(colours)) background->setSubmenu(std::move(submenu));
}

// ---- actions ----

bool VXMainMenuController::performAction(const std::shared_ptr<ns::MenuItem>& item) {
    // The result says whether the action belongs to this controller, not whether it had an effect:
    // a known action without a document does nothing and still gives true. The enabled flag is not
    // looked at, so validate the item before calling this.
    if (!item) return false;
    const std::string& a = item->action();
    const auto model = mainModel();
    const auto state = appState();
    const auto& processor = model ? model->imageProcessor() : nullptr;
    const auto activeLayer = processor ? processor->activeLayer() : nullptr;
    const auto layers = layerMenuController();
    const auto reaction = model ? model->reaction() : nullptr;

    if (a == "onAction:") {
        onAction(*item);
    } else if (a == "batchProcessingAction:" || a == "onRotateLeft:" || a == "onRotateRight:" ||
               a == "onShowHideClipping:" || a == "onCompare:" || a == "onFullScreenPreview:") {
        // These commands run through the key event service, by way of the key values worked out
        // for the item, and not by a direct call on the model.
        handlingMenuItem(*item);
    } else if (a == "flipHorizontalItemClick:" || a == "flipVerticalItemClick:") {
        if (model) model->flipImage(a == "flipHorizontalItemClick:" ? 2 : 3);
    } else if (a == "onFixLensDistortion:") {
        // The lens commands are toggles: the present setting of the active layer is read and its
        // opposite written, the same setting that updateLensMenu shows as a check mark.
        KLCommon::setFixLensDistortionEnabled(!KLCommon::fixLensDistortionEnabledForLayer(activeLayer), activeLayer);
    } else if (a == "onRemoveChromaticAberration:") {
        KLCommon::setRemoveChromaticAberrationEnabled(!KLCommon::removeChromaticAberrationEnabledForLayer(activeLayer),
                                                      activeLayer);
    } else if (a == "onDefringe:") {
        KLCommon::setDefringeEnabled(!KLCommon::defringeEnabledForLayer(activeLayer), activeLayer);
    } else if (a == "addOriginalImageLayer:") {
        if (layers) layers->addOriginalImageLayerAction();
    } else if (a == "addAdjustmentLayerAction:") {
        if (layers) layers->addAdjustmentLayerActionShowEffectListController(false);
    } else if (a == "addCustomTextureAction:") {
        if (layers) layers->addCustomTextureAction();
    } else if (a == "menuItemMergeToStampedLayerPressed:") {
        if (layers) layers->menuItemMergeToStampedLayerPressed(*item);
    } else if (a == "menuItemMergeAllLayersPressed:") {
        if (layers) layers->menuItemMergeAllLayersPressed(*item);
    } else if (a == "menuItemMergeVisibleLayersPressed:") {
        if (layers) layers->menuItemMergeVisibleLayersPressed(*item);
    } else if (a == "currentLayer:" || a == "maskMenuAction:") {
        // Present only so that their items are validated.
    } else if (a == "showEffectsPopover:") {
        if (state) state->setFilterCatalogVisible(true);
    } else if (a == "rasterizeLayer:") {
        if (model) model->rasterizeLayer(activeLayer);
    } else if (a == "resetFilters:") {
        if (reaction) reaction->reactionMark(VXUIIdAllFiltersReset);
        if (activeLayer) activeLayer->resetAdjustmentLayers();
        VXTrackUserAction::fire(VXEditImageScreenAction::filterResetAll());
    } else if (a == "deleteAllFilters:") {
        if (activeLayer) activeLayer->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
    } else if (a == "createNewPreset:") {
        if (reaction) reaction->reactionMark(VXUIIdChangeModeReaction);
        // The presets panel hears this and creates the preset from the active layer.
        if (state) state->createNewPreset();
    } else if (a == "onToolSubmenuItemClick:") {
        onToolSubmenuItemClick(*item);
    } else if (a == "showAdditionalImageInfo:") {
        if (state) state->setImageInfoAvailable(!state->isImageInfoAvailable(), true);
    } else if (a == "onShowOrHideHisto:") {
        if (state) state->setHistogramVisible(!state->isHistogramVisible());
    } else if (a == "onShowOrHideLayers:") {
        if (state) state->setLayersVisible(!state->isLayersVisible());
    } else if (a == "showOrHideLeftToolbar:") {
        if (state) state->setAdjustersVisible(!state->isAdjustersVisible(), true);
    } else if (a == "showOrHidePresets:") {
        if (state) state->setPresetsVisible(!state->isPresetsVisible(), true);
    } else if (a == "showOrHideAllToolbars:") {
        showOrHideAllToolbars();
    } else if (a == "addCustomPresetAction:") {
        addCustomPresetAction();
    } else if (a == "onAbout:") {
        onAbout();
    } else if (a == "onShowDebugWindow:") {
        const auto controller = documentController();
        VXVelDebugWindowController::showDebugWindowWithMainModel(controller ? controller->currentMainModel() : nullptr);
    } else if (a == "onUserGuide:") {
        openExternalLink(kUserGuideLinkKey);
    } else if (a == "onVideoTutorials:") {
        openExternalLink(kVideoTutorialsLinkKey);
    } else if (a == "onQuarnelBlog:") {
        openExternalLink(kBlogLinkKey);
    } else if (a == "maMenuItemPressed:") {
        maMenuItemPressed(*item);
    } else if (a == "onHelpLaunchScreen:") {
        openExternalLink(kHelpLaunchScreenLinkKey);
    } else if (a == "onCorvaneHdr2017:") {
        openExternalLink(kPreviousVersionLinkKey);
    } else {
        // An action unknown here goes back to the caller, which can offer it to someone else. A
        // new action needs a branch above, or it ends up here.
        return false;
    }
    return true;
}

bool VXMainMenuController::opensFromStartScreen(const ns::MenuItem& item) const {
    // The rules keep the document's Open command off while the start screen shows; the menu's
    // Open does there what the screen's own Open button does.
    return item.identifier() == "VXUIIdOpenDocument" && currentMode() == VXModeLoad;
}

void VXMainMenuController::onAction(const ns::MenuItem& item) {
    // The reaction has no Open of its own: the item runs the document controller's Open, as
    // the start screen's and the top bar's Open buttons do.
    if (item.identifier() == "VXUIIdOpenDocument") {
        if (const auto controller = documentController()) controller->openDocument(&item);
        return;
    }
    // Presses the top bar's button in place of opening anything here. If the button has gone, or
    // was disabled or hidden since validation, nothing happens.
    if (item.identifier() == "VXUIIdHistory") {
        if (QAbstractButton* history = historyButton()) history->click();
        return;
    }
    const auto model = mainModel();
    // Other identifiers go to the document's reaction as they stand; without a document the click
    // has no effect.
    if (const auto reaction = model ? model->reaction() : nullptr) reaction->reactionIdentifier(item.identifier(), {});
}

// Searches the widgets of the current window at any depth for a button whose "vxIdentifier"
// property matches. Validation and the click both use it, so the item is enabled under the same
// conditions in which it works. The first match decides: if it is disabled or hidden the answer is
// null, and later buttons are not tried. isVisibleTo asks about visibility within the window, so
// it does not require the window itself to be on screen.
QAbstractButton* VXMainMenuController::historyButton() const {
    const auto state = appState();
    QWidget* window = state ? state->currentWindow() : nullptr;
    if (!window) return nullptr;
    for (auto* button : window->findChildren<QAbstractButton*>())
        if (button->property("vxIdentifier").toString() == "VXUIIdHistory")
            return button->isEnabled() && button->isVisibleTo(window) ? button : nullptr;
    return nullptr;
}

void VXMainMenuController::handlingMenuItem(const ns::MenuItem& item) {
    const VXUnicodeValues values = VXUnicodeService::sharedInstance().unicodeValuesForMenuItem(item);
    const auto controller = documentController();
    VXKeyEventService::executeWithMainModel(
        std::dynamic_pointer_cast<VXKeyEventMainModelProtocol>(controller ? controller->currentMainModel() : nullptr),
        values);
}

void VXMainMenuController::onToolSubmenuItemClick(const ns::MenuItem& item) {
    // State 1 marks the tool in use, set when the menu was rebuilt; choosing it again must not
    // start a transition to the same mode.
    if (itemState(item) == 1) return;
    const auto state = appState();
    if (!state) return;
    state->transitStart(static_cast<VXMode>(optionSegmentModeForToolSubmenuItemTag(item.tag())));
    state->transitRelease(vxTransitLabel());
}

void VXMainMenuController::showOrHideAllToolbars() {
    const auto state = appState();
    if (!state) return;
    // Decided once, before either setter runs, since the first call changes one of the values it
    // is made from. With the side toolbar visible and the presets hidden, show is false and both
    // end up hidden; with both hidden, both appear.
    const bool show = !state->isAdjustersVisible() && !state->isPresetsVisible();
    state->setAdjustersVisible(show, true);
    state->setPresetsVisible(show, true);
}

// Stops without a word if no pack extension is defined or the chooser returns nothing, which is
// what a cancelled dialog gives.
void VXMainMenuController::addCustomPresetAction() {
    const auto extension = VXPresetConstants::presetPackFileExtension();
    if (!extension) return;
    if (const auto chosen = presetPackPanel()(*extension))
        VXPresetService::processPresetPackWithURL(ns::URL::fileURLWithPath(*chosen));
}

void VXMainMenuController::onAbout() {
    auto* about = VXAbstractOverlayWindow::overlayWindowFromXib<VXAboutWindow>();
    const auto state = appState();
    // The document's window is preferred, then whichever window is active. With neither there is
    // nothing to lay the overlay on, so it is shown as a modal window of its own.
    QWidget* main = state && state->currentWindow() ? state->currentWindow() : QApplication::activeWindow();
    if (main)
        about->showInWindow(main);
    else
        about->showModal();
}

// The key is a name in the external properties, not an address. A missing entry, or one that is
// not a string, makes the command do nothing and show no error.
void VXMainMenuController::openExternalLink(const std::string& key) {
    const ns::Dictionary links = VXServiceUtils::externalProperties();
    const ns::Value* link = ns::find(links, key);
    if (!link || !link->asString()) return;
    KLCommon::openLink(*link->asString());
}

// One action serves several help items, and the tag tells them apart. A new item with this action
// needs a case here and an entry of the same key in the external properties; an unknown tag is
// ignored.
void VXMainMenuController::maMenuItemPressed(const ns::MenuItem& item) {
    switch (item.tag()) {
        case VXMenuTagHelpLogIn: openExternalLink("VXMainMenuLogIn"); break;
        case VXMenuTagHelpQuickAccess: openExternalLink("VXMainMenuQuickAccess"); break;
        case VXMenuTagHelpMySoftware: openExternalLink("VXMainMenuMySoftware"); break;
        case VXMenuTagHelpPhotoContest: openExternalLink("VXMainMenuPhotoContest"); break;
        case VXMenuTagHelpExclusiveVideos: openExternalLink("VXMainMenuExclusiveVideos"); break;
        case VXMenuTagHelpContact: openExternalLink("VXMainMenuContact"); break;
        default: break;
    }
}
