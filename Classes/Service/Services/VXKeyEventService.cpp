/*
 * Decides what one key press does to a document and reports whether it was used.
 * executeWithMainModel filters by window and focus, then handlingUnicodeValues offers the key to
 * the reaction, checks the behavior rule for the current mode and picks an action by character.
 * The actions check modifiers, mode and document state themselves, and return false without side
 * effects when the key is not theirs, which lets two actions share a character. Their effects go
 * straight to the document, to its history, to its app state as a mode change, or out as a
 * notification.
 */
#include "Classes/Service/Services/VXKeyEventService.h"

#include <algorithm>

#include "Classes/Common/VXBuildVariant.h"
#include "Classes/Common/VXKeyEventMainModelProtocol.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

namespace {
// These are compared with the whole flag word, so kCommand matches Command alone and not Command
// with Shift. selectLayersActionForUnicodeValues is the exception: it tests kShift as a single
// bit.
constexpr uint64_t kNone = 0;
constexpr uint64_t kShift = VXModifierFlag::Shift;
constexpr uint64_t kCommand = VXModifierFlag::Command;

// The app state's identity goes along as the notification's object, so an observer can tell one
// app state's posts from another's.
void postForAppState(VXAppStateService& appState, const char* name, const ns::Dictionary& info = {}) {
    ns::NotificationCenter::defaultCenter().post(name, vxIdentity(&appState), info);
}
}  // namespace

// A false result means the key was not used and the caller may pass it on. The window test applies
// only when the document has a current window; without one the key goes straight to handling.
bool VXKeyEventService::executeWithMainModel(const std::shared_ptr<VXKeyEventMainModelProtocol>& mainModel,
                                             VXUnicodeValues values) {
    if (!mainModel) return false;
    // Keys typed into a text field, or into another window, are not shortcuts.
    if (mainModel->hasCurrentWindow() && (!mainModel->isCurrentWindowKey() || mainModel->isFirstResponderTextView()))
        return false;
    return VXKeyEventService(mainModel).handlingUnicodeValues(values);
}

// The document is held weakly, so each method that needs it locks it again and must cope with its
// being gone.
VXKeyEventService::VXKeyEventService(const std::shared_ptr<VXKeyEventMainModelProtocol>& mainModel)
    : mainModel_(mainModel) {}

// Without a document or app state the mode is VXModeUnknown. Actions that list the modes they
// accept then refuse, but those that list excluded modes need their own null check.
VXMode VXKeyEventService::currentMode() const {
    auto doc = mainModel_.lock();
    auto appState = doc ? doc->appState() : nullptr;
    return appState ? appState->currentMode() : VXModeUnknown;
}

bool VXKeyEventService::isPhotoshopHost() const {
    const auto& plugin = VXSPluginModeManager::sharedManager();
    return plugin.isPluginMode() && (plugin.pluginOwner() == VXSPluginModeManager::Photoshop ||
                                     plugin.pluginOwner() == VXSPluginModeManager::PhotoshopElements);
}

// The order of the checks matters. Running progress and onboarding block everything, the reaction
// included. The rest runs only for keys the reaction did not take.
bool VXKeyEventService::handlingUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    if (!doc || doc->isProgressActiveOnCurrentWindow()) return false;
    const VXMode mode = currentMode();
    if (mode == VXModeOnboarding) return false;
    auto& rules = VXUserInterfaceService::sharedInstance();
    const VXUIMark mark = rules.markForUnicodeValues(v);
    // A true answer ends the handling here, before the behavior rule is read, so a rule that
    // disables the key does not stop the reaction.
    if (auto reaction = doc->reaction(); reaction && reaction->reactionMark(mark)) return true;
    // Only an existing rule with enable off blocks the key; having no rule for this key and mode
    // means it is allowed.
    if (auto behavior = rules.behaviorForUnicodeValues(v, mode); behavior && !behavior->enable) return false;

    // Letters are matched in lower case only, so a shifted letter must arrive as its lower-case
    // character plus the Shift flag. Where two actions are joined, their modifiers keep them
    // apart: plain 'j' toggles clipping, while Command with 'j' fails there and goes on to clone
    // mode.
    switch (v.unicode) {
        case 9: return showHidePanelsActionForUnicodeValues(v);
        case 28:
        case 29: return selectPresetActionForUnicodeValues(v);
        case 30:
        case 31: return selectLayersActionForUnicodeValues(v);
        case '/': return showMaskActionForUnicodeValues(v);
        case ';': return compareActionForUnicodeValues(v);
        case '[':
        case ']':
        case '{':
        case '}': return brushActionForUnicodeValues(v) || rotateActionForUnicodeValues(v);
        case '\\': return quickPreviewActionForUnicodeValues(v);
        case 'b': return batchProcessingActionForUnicodeValues(v) || drawingModeActionForUnicodeValues(v);
        case 'c': return cropModeActionForUnicodeValues(v);
        case 'd': return denoiseModeActionForUnicodeValues(v);
        case 'e': return eraseModeActionForUnicodeValues(v);
        case 'f': return imageFullScreenActionForUnicodeValues(v);
        case 'g': return gradientModeActionForUnicodeValues(v);
        case 'i': return infoActionForUnicodeValues(v) || invertMaskActionForUnicodeValues(v);
        case 'j': return showHideClippingActionForUnicodeValues(v) || cloneModeActionForUnicodeValues(v);
        case 'r': return radialGradientModeActionForUnicodeValues(v);
        case 't': return transformModeActionForUnicodeValues(v);
        case 'u': return uiConfiguratorActionForUnicodeValues(v);
        case 'z': return undoRedoActionForUnicodeValues(v);
        default: return false;
    }
}

// Static, because it needs the reaction but no document. The reaction's own answer is ignored:
// once the key and the pointer fit, the result is true.
bool VXKeyEventService::quickCompareKeyUp(const std::shared_ptr<VXUIReactionProtocol>& reaction, VXUnicodeValues v) {
    if (v.unicode != '\\' || v.modifierFlags != kNone || !reaction) return false;
    reaction->reactionMark(VXUIIdQuickCompareKeyUp);
    return true;
}

const std::vector<VXUnicodeValues>& VXKeyEventService::allowedUnicodeValues() {
    static const std::vector<VXUnicodeValues> allowed{
        VXMakeUnicodeValues('i', kNone),    VXMakeUnicodeValues('+', kCommand), VXMakeUnicodeValues('=', kCommand),
        VXMakeUnicodeValues('-', kCommand), VXMakeUnicodeValues('0', kCommand), VXMakeUnicodeValues('1', kCommand)};
    return allowed;
}

// handlingUnicodeValues does not consult this list, so a caller that wants the restriction has to
// ask here first.
bool VXKeyEventService::imageFullScreenAllowedUnicodeValues(VXUnicodeValues v) {
    const auto& allowed = allowedUnicodeValues();
    return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

bool VXKeyEventService::showHidePanelsActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    auto appState = doc ? doc->appState() : nullptr;
    if (!appState || v.modifierFlags != kNone) return false;
    postForAppState(*appState, kVXKeyTABDidClickNotification);
    return true;
}

// Needs exactly the Function flag and visible presets. The payload is a bool: 28 sends true and 29
// sends false.
bool VXKeyEventService::selectPresetActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    auto appState = doc ? doc->appState() : nullptr;
    if (!appState || v.modifierFlags != VXModifierFlag::Function || !appState->isPresetsVisible()) return false;
    postForAppState(*appState, VXKeyLeftOrRightArrowDidPressNotification,
                    {{kVXNotificationUserInfo, ns::Value(v.unicode == 28)}});
    return true;
}

// Shift may be combined with other modifiers here. Unlike the preset action, this one sends the
// character code itself, 30 or 31, as a 64-bit integer.
bool VXKeyEventService::selectLayersActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    auto appState = doc ? doc->appState() : nullptr;
    if (!appState || !(v.modifierFlags & kShift)) return false;
    postForAppState(*appState, VXKeyUpOrDownArrowDidPressNotification,
                    {{VXNotificationUserInfoNSEventKeyCode, ns::Value(int64_t(v.unicode))}});
    return true;
}

// Flips the document's mask display, and only in the modes listed; elsewhere the key counts as
// unused and the flag keeps its value.
bool VXKeyEventService::showMaskActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    if (!doc || v.modifierFlags != kNone) return false;
    if (!VXAppStateService::isMode(currentMode(), {VXModeBrush, VXModeGradient, VXModeRadial, VXModeLoad, VXModeHDRMerge}))
        return false;
    doc->setShowMask(!doc->showMask());
    return true;
}

bool VXKeyEventService::compareActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    auto appState = doc ? doc->appState() : nullptr;
    if (!appState || v.modifierFlags != kNone || !VXAppStateService::isMode(currentMode(), {VXModeHand, VXModeDenoise}))
        return false;
    postForAppState(*appState, VXKeySemicolonDidPressNotification);
    return true;
}

// The modes listed here are the excluded ones, so any other mode accepts the key. Onboarding is
// listed although handlingUnicodeValues already stops it, because this method is public and can be
// called directly.
bool VXKeyEventService::quickPreviewActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    auto appState = doc ? doc->appState() : nullptr;
    if (!appState || v.modifierFlags != kNone ||
        VXAppStateService::isMode(currentMode(),
                                  {VXModeTransform, VXModeCrop, VXModeLoad, VXModeOnboarding, VXModeHDRMerge}))
        return false;
    postForAppState(*appState, VXKeyBackslashDidPressNotification);
    return true;
}

// With no modifier the step changes the radius, with Shift the softness, or the strength in dodge
// and burn. Any other combination returns false, which lets Command with a bracket reach
// rotateActionForUnicodeValues even in brush mode.
bool VXKeyEventService::brushActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    if (!doc) return false;
    // Setting bit 0x20 folds each square bracket onto its curly one: ']' is 0x5D and becomes 0x7D,
    // which is '}', so both step by +1. '[' is 0x5B and becomes 0x7B, so '[' and '{' step by -1.
    const double step = (v.unicode | 0x20) == '}' ? 1 : -1;
    const bool shift = v.modifierFlags == kShift, none = v.modifierFlags == kNone;
    switch (currentMode()) {
        case VXModeBrush:
            if (shift) doc->brushChangeSoftnessWithStep(step);
            else if (none) doc->brushChangeBrushRadiusWithStep(step);
            else return false;
            return true;
        case VXModeClone:
            if (shift) doc->cloneChangeCloneSoftnessWithStep(step);
            else if (none) doc->cloneChangeCloneBrushRadiusWithStep(step);
            else return false;
            return true;
        case VXModeErase:
            // Erase has no action for Shift, so only the plain key counts.
            if (!none) return false;
            doc->eraseChangeEraseBrushRadiusWithStep(step);
            return true;
        case VXModeDodgeBurn:
            if (shift) doc->dodgeBurnChangeStrengthWithStep(step);
            else if (none) doc->dodgeBurnChangeBrushRadiusWithStep(step);
            else return false;
            return true;
        default: return false;
    }
}

// '[' passes 0 to rotateFlip and ']' passes 1. Refused when a Photoshop host runs the plugin, as
// the crop key is.
bool VXKeyEventService::rotateActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    if (!doc || v.modifierFlags != kCommand || isPhotoshopHost()) return false;
    if (!VXAppStateService::isMode(currentMode(), {VXModeBrush, VXModeHand, VXModeLoad, VXModeHDRMerge, VXModeCrop}))
        return false;
    doc->rotateFlip(v.unicode == '[' ? 0 : 1);
    return true;
}

bool VXKeyEventService::batchProcessingActionForUnicodeValues(VXUnicodeValues v) {
#if VX_PHOTO_EXTENSION
    (void)v;
    return false;  // not in the Photos extension
#endif
    auto doc = mainModel_.lock();
    // Any plugin mode rules this out, not just a Photoshop host. The caller then tries
    // drawingModeActionForUnicodeValues, which refuses Command, so the key ends up unused.
    if (!doc || v.modifierFlags != kCommand || VXSPluginModeManager::sharedManager().isPluginMode()) return false;
    doc->showBatchProcessing();
    return true;
}

// The brush, gradient and radial keys require an editable active layer. The clone, erase, denoise,
// transform and crop keys do not ask and rely on switchToMode alone.
bool VXKeyEventService::drawingModeActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    if (!doc || v.modifierFlags != kNone || !doc->canEditActiveLayer()) return false;
    return switchToMode(VXModeBrush);
}

bool VXKeyEventService::cropModeActionForUnicodeValues(VXUnicodeValues v) {
    if (v.modifierFlags != kNone || isPhotoshopHost()) return false;
    return switchToMode(VXModeCrop);
}

bool VXKeyEventService::denoiseModeActionForUnicodeValues(VXUnicodeValues v) {
    return v.modifierFlags == kCommand && switchToMode(VXModeDenoise);
}

bool VXKeyEventService::eraseModeActionForUnicodeValues(VXUnicodeValues v) {
    return v.modifierFlags == kCommand && switchToMode(VXModeErase);
}

// Works only from hand or brush mode and not while the main window has a sheet.
bool VXKeyEventService::imageFullScreenActionForUnicodeValues(VXUnicodeValues v) {
#if VX_PHOTO_EXTENSION
    (void)v;
    return false;  // not in the Photos extension
#endif
    auto doc = mainModel_.lock();
    auto appState = doc ? doc->appState() : nullptr;
    if (!appState || doc->mainWindowHasSheet() || v.modifierFlags != kNone ||
        !VXAppStateService::isMode(currentMode(), {VXModeHand, VXModeBrush}))
        return false;
    // Hand mode is entered before the display is toggled, so a press in brush mode leaves the
    // brush first. The same happens on the way out of full screen.
    appState->transitStart(VXModeHand);
    appState->transitRelease(vxTransitLabel());
    doc->setImageFullScreen(!doc->isImageFullScreen());
    return true;
}

bool VXKeyEventService::gradientModeActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    if (!doc || v.modifierFlags != kNone || !doc->canEditActiveLayer()) return false;
    return switchToMode(VXModeGradient);
}

// Takes 'i' only without modifiers; Command with 'i' falls through to
// invertMaskActionForUnicodeValues.
bool VXKeyEventService::infoActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    if (!doc || v.modifierFlags != kNone) return false;
    doc->setImageInfoAvailable(!doc->isImageInfoAvailable());
    return true;
}

bool VXKeyEventService::invertMaskActionForUnicodeValues(VXUnicodeValues v) {
#if VX_PHOTO_EXTENSION
    (void)v;
    return false;  // not in the Photos extension
#endif
    auto doc = mainModel_.lock();
    if (!doc || v.modifierFlags != kCommand || currentMode() != VXModeBrush) return false;
    doc->invertEditedLayerMask();
    return true;
}

bool VXKeyEventService::showHideClippingActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    if (!doc || v.modifierFlags != kNone) return false;
    doc->toggleClippedPixels();
    return true;
}

bool VXKeyEventService::cloneModeActionForUnicodeValues(VXUnicodeValues v) {
    return v.modifierFlags == kCommand && switchToMode(VXModeClone);
}

bool VXKeyEventService::radialGradientModeActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    if (!doc || v.modifierFlags != kNone || !doc->canEditActiveLayer()) return false;
    return switchToMode(VXModeRadial);
}

bool VXKeyEventService::transformModeActionForUnicodeValues(VXUnicodeValues v) {
    return v.modifierFlags == kCommand && switchToMode(VXModeTransform);
}

// Claims nothing, so 'u' has an effect only if the reaction took it earlier.
bool VXKeyEventService::uiConfiguratorActionForUnicodeValues(VXUnicodeValues) { return false; }

// Both combinations must match exactly: Command undoes, Command with Shift redoes, and adding a
// further modifier does neither. True means the request was passed to the history, even if it had
// nothing to undo or redo.
bool VXKeyEventService::undoRedoActionForUnicodeValues(VXUnicodeValues v) {
    auto doc = mainModel_.lock();
    VXHistoryManagerProtocol* history = doc ? doc->currentHistoryManager() : nullptr;
    if (!history) return false;
    if (v.modifierFlags == kCommand) {
        history->undo();
        return true;
    }
    if (v.modifierFlags == (kCommand | kShift)) {
        history->redo();
        return true;
    }
    return false;
}

// The common road for the mode keys; the full screen action runs the same two transit calls
// itself. Asking for the mode that is already current is not refused.
bool VXKeyEventService::switchToMode(VXMode mode) {
    auto doc = mainModel_.lock();
    auto appState = doc ? doc->appState() : nullptr;
    if (!appState) return false;
    // In these modes a key must not start a mode change. VXModeTransit is among them, so a second
    // change is not begun on top of one in that state.
    if (VXAppStateService::isMode(appState->currentMode(), {VXModeTransit, VXModeLoad, VXModeOnboarding, VXModeHDRMerge}))
        return false;
    // The start names the target mode and the release follows at once, so the two calls belong
    // together and in this order.
    appState->transitStart(mode);
    appState->transitRelease(vxTransitLabel());
    return true;
}
