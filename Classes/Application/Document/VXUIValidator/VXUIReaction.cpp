/*
 * Turns a control's command into work on the document. Identifier forms look up the mark and short
 * forms fill in the current mode; both end in the four-argument reactionMark, which may first
 * leave the mode, then asks the validator and at last calls perform, one switch over the marks.
 * From there a command calls the document, moves the app state to another mode, edits the crop
 * description or posts a notification. setMainModel has to come first, with a model that takes
 * commands, since perform refuses without one.
 */
#include "Classes/Application/Document/VXUIValidator/VXUIReaction.h"
#include "Classes/Common/VXBuildVariant.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Diagnosis hooks; nothing is written.
void logUI(const char*, int64_t = 0, uint64_t = 0) {}

// Only the type of the value decides: a numeric 0 is a step of 0 and does not bring in the
// fallback. The number is read as a float, so it has single precision.
double stepOf(const ns::Value& object, double fallback) {
    return object.isNumber() ? double(object.floatValue()) : fallback;
}

void post(const char* name, const void* object, const ns::Dictionary& info = {}) {
    ns::NotificationCenter::defaultCenter().post(name, object, info);
}

// Where a new layer goes so that it follows the active one: with the active layer at index 2 the
// answer is 3. Without an active layer in the list the answer is 0, the front of the list.
std::size_t indexAfterActive(VXUIReactionMainModelProtocol& doc) {
    auto layers = doc.layers();
    auto it = std::find(layers.begin(), layers.end(), doc.activeLayer());
    return it == layers.end() ? 0 : std::size_t(it - layers.begin()) + 1;
}

}  // namespace

// Both members refer to the same object. The cast gives null for a model that does not implement
// the command protocol; document_ is then empty and commands find nothing to act on, while
// mainModel_ still serves as a notification's sender.
void VXUIReaction::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    mainModel_ = mainModel;
    document_ = std::dynamic_pointer_cast<VXUIReactionMainModelProtocol>(mainModel);
}

// Asked of the document on each call and not kept, so a command sees the state the document has
// now.
std::shared_ptr<VXAppStateService> VXUIReaction::appState() const {
    auto doc = document();
    return doc ? doc->appState() : nullptr;
}

// The mode is read at the moment of the call. Without an app state it is VXModeUnknown, which
// still goes through the validator like any other mode.
bool VXUIReaction::reactionMark(int64_t mark) {
    auto state = appState();
    return reactionMark(mark, state ? state->currentMode() : VXModeUnknown, false, ns::Value());
}
bool VXUIReaction::reactionMark(int64_t mark, const ns::Value& object) {
    auto state = appState();
    return reactionMark(mark, state ? state->currentMode() : VXModeUnknown, false, object);
}
bool VXUIReaction::forceReactionMark(int64_t mark) {
    auto state = appState();
    return reactionMark(mark, state ? state->currentMode() : VXModeUnknown, true, ns::Value());
}

// An identifier without a mark needs no test here: the lookup's VXUIMarkNotFound is turned into
// false by the mark form. The caller gives the mode in this form; the shorter ones take the
// current mode.
bool VXUIReaction::reactionIdentifier(const std::optional<std::string>& identifier, uint64_t mode, bool force,
                                      const ns::Value& object) {
    return reactionMark(VXUserInterfaceService::sharedInstance().markForIdentifier(identifier), mode, force, object);
}
bool VXUIReaction::reactionIdentifier(const std::optional<std::string>& identifier) {
    return reactionMark(VXUserInterfaceService::sharedInstance().markForIdentifier(identifier));
}
bool VXUIReaction::reactionIdentifier(const std::optional<std::string>& identifier, const ns::Value& object) {
    return reactionMark(VXUserInterfaceService::sharedInstance().markForIdentifier(identifier), object);
}
bool VXUIReaction::forceReactionIdentifier(const std::optional<std::string>& identifier) {
    return forceReactionMark(VXUserInterfaceService::sharedInstance().markForIdentifier(identifier));
}

// The result tells whether the command was recognised, not whether it ran. False comes from
// VXUIMarkNotFound or from perform; a disabled command gives true, so a caller does not take it
// for an unknown one and try it elsewhere.
bool VXUIReaction::reactionMark(int64_t mark, uint64_t mode, bool force, const ns::Value& object) {
    if (mark == VXUIMarkNotFound) {
        logUI("not found", mark, mode);
        return false;
    }
    auto doc = document();
    auto validator = doc ? doc->validator() : nullptr;
    // Comes before the enabled check because some marks first end the mode they are used in. The
    // local mode is not read again afterwards: the check and perform below still work with the
    // mode passed in.
    if (validator && validator->changeModeMark(mark, mode)) {
        logUI("try change mode...", mark, mode);
        reactionChangeModeForMode(mode);
    }
    // Without a document or a validator an unforced command counts as disabled. force lifts this
    // check alone; the mode change above does not depend on it.
    if (!force && !(validator && validator->enabledMark(mark, mode, object))) {
        logUI("disabled", mark, mode);
        return true;
    }
    if (perform(mark, mode, force, object)) return true;
    logUI("undefined", mark, mode);
    return false;
}

// Returns true for each mark it knows, even when a missing app state or an object of the wrong
// kind left nothing to do. False means no document or a mark without a case. The local doc keeps
// the document alive until the command is done.
bool VXUIReaction::perform(int64_t mark, uint64_t mode, bool force, const ns::Value& object) {
    auto doc = document();
    if (!doc) return false;
    auto state = doc->appState();
    // Sender of the two preset selection notifications below, so an observer can tell which
    // document's state the choice belongs to. It is null without an app state.
    const void* stateId = state ? vxIdentity(state.get()) : nullptr;
    switch (mark) {
        case VXUIIdSelectClone:
        case VXUIIdSelectTransform:
        case VXUIIdSelectErase:
        case VXUIIdSelectGradient:
        case VXUIIdSelectRadial:
        case VXUIIdSelectBrush:
        case VXUIIdCrop: {
            // The keys are exactly the marks of the case labels above, so at() always finds one. A
            // tool added to the labels needs its pair here too, or at() throws.
            static const std::map<int64_t, VXMode> tool{
                {VXUIIdSelectClone, VXModeClone}, {VXUIIdSelectTransform, VXModeTransform},
                {VXUIIdSelectErase, VXModeErase}, {VXUIIdSelectGradient, VXModeGradient},
                {VXUIIdSelectRadial, VXModeRadial}, {VXUIIdSelectBrush, VXModeBrush},
                {VXUIIdCrop, VXModeCrop}};
            if (state) state->transitStartWithRelease(tool.at(mark));
            return true;
        }
        case VXUIIdCreateHDR: doc->reactionVXUIIdCreateHDR(object); return true;
        case VXUIIdCancelHDR: doc->reactionVXUIIdCancelHDR(object); return true;
        case VXUIIdPresetsFolder: doc->reactionVXUIIdPresetsFolder(object); return true;
        case VXUIIdWorkspacesFolder: doc->reactionVXUIIdWorkspacesFolder(object); return true;
        case VXUIIdFilterReset: doc->reactionVXUIIdFilterReset(object); return true;
        case VXUIIdMaskSubbarMenu: doc->reactionVXUIIdMaskSubbarMenu(object); return true;
        case VXUIIdMaskEnable: doc->reactionVXUIIdMaskEnable(object); return true;
        case VXUIIdMaskShow: doc->reactionVXUIIdMaskShow(object); return true;
        case VXUIIdMaskCreateLuminosity: doc->reactionVXUIIdMaskCreateLuminosity(object); return true;
        case VXUIIdMaskClear: doc->reactionVXUIIdMaskClear(object); return true;
        case VXUIIdMaskInvert: doc->reactionVXUIIdMaskInvert(object); return true;
        case VXUIIdMaskFill: doc->reactionVXUIIdMaskFill(object); return true;
        case VXUIIdMaskCopy: doc->reactionVXUIIdMaskCopy(object); return true;
        case VXUIIdMaskPaste: doc->reactionVXUIIdMaskPaste(object); return true;
        case VXUIIdMaskDelete: doc->reactionVXUIIdMaskDelete(object); return true;
        case VXUIIdBrushSubbarMenu: doc->reactionVXUIIdBrushSubbarMenu(object); return true;
        case VXUIIdBrushContextMenu: doc->reactionVXUIIdBrushContextMenu(object); return true;
        case VXUIIdBackspaceReaction: doc->reactionVXUIIdBackspaceReaction(object); return true;
        case VXUIIdDoneReaction: doc->reactionVXUIIdDoneReaction(object); return true;
        case VXUIIdResetReaction: doc->reactionVXUIIdResetReaction(object); return true;
        // The pen commands get an empty value whatever the control passed, unlike the commands
        // above, which get its object.
        case VXUIIdPenAdjustRadius: doc->reactionVXUIIdPenAdjustRadius(ns::Value()); return true;
        case VXUIIdPenAdjustOpacity: doc->reactionVXUIIdPenAdjustOpacity(ns::Value()); return true;
        case VXUIIdEnterReaction: doc->reactionVXUIIdEnterReaction(); return true;
        case VXUIIdEscReaction: doc->reactionVXUIIdEscReaction(); return true;
        case VXUIIdZoomIn: case VXUIIdZoomOut: case VXUIIdZoomOriginalSize: case VXUIIdZoomFit:
            // The zoom type is the distance from VXUIIdZoomIn, so these four marks must stay
            // consecutive and in this order: zoom in is type 0 and fit is type 3, the number the
            // toggle below passes directly.
            doc->zoomWithType(int(mark - VXUIIdZoomIn));
            return true;
        case VXUIIdZoom25: doc->zoomWithPercent(25); return true;
        case VXUIIdZoom50: doc->zoomWithPercent(50); return true;
        case VXUIIdZoom100: doc->zoomWithPercent(100); return true;
        case VXUIIdZoom200: doc->zoomWithPercent(200); return true;
        case VXUIIdZoom300: doc->zoomWithPercent(300); return true;
        case VXUIIdZoom600: doc->zoomWithPercent(600); return true;
        case VXUIIdZoom1200: doc->zoomWithPercent(1200); return true;
        case VXUIIdZoomToggle:
            if (doc->isFitToScreen()) doc->zoomWithPercent(100);
            else doc->zoomWithType(3);
            return true;
        case VXUIIdSingleViewMode: doc->setSingleViewMode(!doc->singleViewMode()); return true;
        // Key down and key up set fixed values and do not flip, so a key that repeats while held
        // leaves the comparison on. VXUIIdQuickCompare is the one that flips.
        case VXUIIdQuickCompareKeyDown: doc->setQuickCompareEnabled(true); return true;
        case VXUIIdQuickCompareKeyUp: doc->setQuickCompareEnabled(false); return true;
        case VXUIIdQuickCompare: doc->setQuickCompareEnabled(!doc->quickCompareEnabled()); return true;
        case VXUIIdToggleCompare: doc->setCompareEnabled(!doc->compareEnabled()); return true;
        case VXUIIdUndo: if (auto h = doc->historyManager()) h->undo(); return true;
        case VXUIIdRedo: if (auto h = doc->historyManager()) h->redo(); return true;
        case VXUIIdExportToImage: doc->exportToImage(); return true;
        // One call serves all six tools and the mark is not passed on, so the app state has to
        // know from its own mode which tool is being applied.
        case VXUIIdTransformApply:
        case VXUIIdRadialApply:
        case VXUIIdGradientApply:
        case VXUIIdCropApply:
        case VXUIIdCloneApply:
        case VXUIIdEraseApply:
            if (state) state->onSubbarApplyOrCancel(true);
            return true;
        case VXUIIdAllFiltersCollapse: doc->collapseAllFilters(); return true;
        case VXUIIdAllFiltersExpand: doc->expandAllFilters(); return true;
        case VXUIIdChangeFilterCatalogVisibility: reactionVXUIIdChangeFilterCatalogVisibility(object); return true;
        case VXUIIdHideFilterCatalog: doc->setFilterCatalogVisible(false); return true;
        case VXUIIdBrushSizeInc: reactionChangeBrushSize(mode, 1); return true;
        case VXUIIdBrushSizeDec: reactionChangeBrushSize(mode, -1); return true;
        case VXUIIdBrushSoftInc: reactionChangeBrushSoftnes(mode, 1); return true;
        case VXUIIdBrushSoftDec: reactionChangeBrushSoftnes(mode, -1); return true;
        case VXUIIdBrushApply: doc->setEditedLayer(nullptr); return true;
        // Draw state 0 draws and 1 erases; VXUIIdChangeBrushState below relies on the same two
        // numbers.
        case VXUIIdBrushSelectDraw: doc->brushSetDrawState(0); return true;
        case VXUIIdBrushSelectErase: doc->brushSetDrawState(1); return true;
        case VXUIIdBrushModeAndSelectErase: case VXUIIdBrushModeAndSelectDraw:
            // The mode is entered before the draw state is set, so the state this command chose is
            // the last one written. Without an app state the draw state is still set.
            if (state) state->transitStartWithRelease(VXModeBrush);
            doc->brushSetDrawState(mark == VXUIIdBrushModeAndSelectErase ? 1 : 0);
            return true;
        case VXUIIdRadialInvert: doc->radialGradientToolInvertButtonClicked(); return true;
        case VXUIIdDodgeBurnLightenDarken: reactionVXUIIdDodgeBurnLightenDarken(); return true;
        case VXUIIdSpecialFilterLensCorrection: case VXUIIdSpecialFilterTransform: {
            const VXMode filter =
                mark == VXUIIdSpecialFilterLensCorrection ? VXModeFilterLensCorrection : VXModeFilterTransform;
            if (!state) return true;
            // The same mark opens and closes the filter: when the app state already answers for
            // this mode it goes back to the mode to revert to, otherwise it enters the filter.
            if (state->isToMode({filter})) state->transitStartWithRelease(state->modeService().revertMode());
            else state->transitStartWithRelease(filter);
            return true;
        }
        case VXUIIdAddOriginalImageLayer: {
            auto layer = doc->createOriginalImageLayerAtIndex(indexAfterActive(*doc), doc->originalImageName());
            // When no layer could be made, the active layer stays as it was.
            if (layer) doc->setActiveLayer(layer);
            return true;
        }
        case VXUIIdAddBracketItemImageLayer: reactionVXUIIdAddBracketItemImageLayer(object); return true;
        case VXUIIdToggleFullScreen: doc->toggleCurrentWindowFullScreen(); return true;
        case VXUIIdToggleFullScreenPreview: reactionVXUIIdToggleFullScreenPreview(); return true;
        // The crop marks build a change of x, y, width and height to add to the crop rectangle.
        // Moves leave both sizes at 0; left subtracts from x and up adds to y, so y grows upwards
        // here. A control without a number moves by 10.
        case VXUIIdCropLeft: {
            const double s = stepOf(object, 10);
            reactionCropRectChange({-s, 0, 0, 0});
            return true;
        }
        case VXUIIdCropRight: {
            const double s = stepOf(object, 10);
            reactionCropRectChange({s, 0, 0, 0});
            return true;
        }
        case VXUIIdCropUp: { const double s = stepOf(object, 10); reactionCropRectChange({0, s, 0, 0}); return true; }
        case VXUIIdCropDown: {
            const double s = stepOf(object, 10);
            reactionCropRectChange({0, -s, 0, 0});
            return true;
        }
        case VXUIIdCropRotate: reactionCropRotateChange(stepOf(object, 0.8)); return true;
        case VXUIIdCropAspectRatio: {
            const ns::Size* ratio = object.objectAs<ns::Size>().get();
            // Anything but a size, an empty value included, means a crop of free proportions.
            reactionCropAspectRatio(ratio ? *ratio : VXAspectRatioFreeform);
            return true;
        }
        case VXUIIdResetCropRotate:
            reactionSetCropRotationAngle(0);
            // Calls perform directly, so the validator is not asked a second time for the
            // follow-up. The object goes along: a number in it becomes the step of the size
            // adjustment, not an angle.
            perform(VXUIIdAdjustCropSize, mode, force, object);
            return true;
        case VXUIIdAdjustCropSize: {
            const double s = stepOf(object, 10);
            // Moving the origin by -s and adding 2s to each side keeps the centre in place. With a
            // step of 10, a crop at (100, 100) of 400 by 300 becomes one at (90, 90) of 420 by
            // 320, as far as the canvas allows.
            reactionCropRectChange({-s, -s, 2 * s, 2 * s});
            return true;
        }
        case VXUIIdResetCropSize: reactionResetCropSize(); return true;
        case VXUIIdChangeBrushState:
            // Goes through reactionMark again, so the chosen mark is validated by itself under the
            // same mode and force. State 0 turns to erasing and any other state to drawing.
            reactionMark(doc->brushDrawState() == 0 ? VXUIIdBrushSelectErase : VXUIIdBrushSelectDraw, mode, force,
                         object);
            return true;
        case VXUIIdBrushReset: reactionVXUIIdBrushReset(mode); return true;
        case VXUIIdChangeBrushSize: reactionChangeBrushSize(mode, stepOf(object, 1)); return true;
        case VXUIIdChangeBrushOpacity: reactionVXUIIdChangeBrushOpacityWithStep(stepOf(object, 1)); return true;
        case VXUIIdChangeBrushSoftnes: reactionChangeBrushSoftnes(mode, stepOf(object, 1)); return true;
        case VXUIIdResetEffectParameter:
            if (const ns::Dictionary* d = object.asDictionary()) {
                const ns::Value* p = ns::find(*d, "parameterID");
                const ns::Value* e = ns::find(*d, "effectID");
                // Both identifiers are needed. With one missing nothing is reset, and the command
                // still counts as handled.
                if (p && e) reactionResetParameter(p->stringValue(), e->stringValue());
            }
            return true;
        case VXUIIdWindowOrderFront: doc->showWindows(); doc->activateApplication(); return true;
        case VXUIIdChangeRadialGradientSize:
        case VXUIIdChangeRadialGradientFeather:
        case VXUIIdChangeRadialGradientRotate:
        case VXUIIdChangeRadialGradientHeight:
        case VXUIIdChangeRadialGradientWidth: {
            static const char* names[] = {kVXChangeRadialGradientSize, kVXChangeRadialGradientFeather,
                                          kVXChangeRadialGradientRotate, kVXChangeRadialGradientHeight,
                                          kVXChangeRadialGradientWidth};
            // The mark's distance from the first one picks the name, so the five marks must be
            // consecutive and in the order of the table. A mark added between them would post the
            // wrong name or read past the end.
            post(names[mark - VXUIIdChangeRadialGradientSize], nullptr, {{"step", ns::Value(stepOf(object, 1))}});
            return true;
        }
        case VXUIIdChangeGradientSize:
            post(kVXChangeGradientSize, nullptr, {{"step", ns::Value(stepOf(object, 1))}});
            return true;
        case VXUIIdChangeGradientRotate:
            post(kVXChangeGradientRotate, nullptr, {{"step", ns::Value(stepOf(object, 1))}});
            return true;
        case VXUIIdRadialGradientMoveLeft:
        case VXUIIdRadialGradientMoveRight:
        case VXUIIdRadialGradientMoveUp:
        case VXUIIdRadialGradientMoveDown:
        case VXUIIdGradientMoveLeft:
        case VXUIIdGradientMoveRight:
        case VXUIIdGradientMoveUp:
        case VXUIIdGradientMoveDown: {
            const double s = stepOf(object, 1);
            // Brings both groups of four to an index from 0 to 3. This needs the radial marks to
            // be numbered below the linear ones, and each group to run left, right, up, down
            // without gaps.
            const int64_t which = mark <= VXUIIdRadialGradientMoveDown ? mark - VXUIIdRadialGradientMoveLeft
                                                                     : mark - VXUIIdGradientMoveLeft;
            // The signs are opposite to those of the crop marks: left is +s in x and up is -s in
            // y. VXUIIdRadialGradientMoveUp with a step of 5 has index 2 and posts (0, -5).
            const ns::Point moves[] = {{s, 0}, {-s, 0}, {0, -s}, {0, s}};
            post(mark <= VXUIIdRadialGradientMoveDown ? kVXRadialGradientMoveMask : kVXGradientMoveMask, nullptr,
                 {{"moveMask", ns::Value::object(std::make_shared<ns::Point>(moves[which]))}});
            return true;
        }
        case VXUIIdApplyPreset:
            if (object.isNumber())
                post(VXKeySelectPresetByIndexNotification, stateId, {{kVXNotificationPresetIndex, object}});
            return true;
        case VXUIIdApplyPresetGroup:
            if (object.asString())
                post(VXKeySelectPresetGroupByIDNotification, stateId, {{kVXNotificationPresetGroupID, object}});
            return true;
        case VXUIIdChangePresetAmount:
            // Posted without a sender, unlike the preset choices above, and with the number as a
            // step, not as the new amount.
            if (object.isNumber()) post(kVXPresetAmountDidChangeNotification, nullptr, {{"step", object}});
            return true;
        case VXUIIdResetPresetAmount: post(kVXPresetAmountDidResetNotification, nullptr); return true;
        case VXUIIdChangeFilterTab:
            if (const ns::Dictionary* d = object.asDictionary()) {
                const ns::Value* p = ns::find(*d, "parameterID");
                const ns::Value* e = ns::find(*d, "effectID");
                // A missing identifier is passed on as nullopt and not as an empty string, so that
                // reactionChangeTabParameter can drop the request.
                reactionChangeTabParameter(p ? std::optional<std::string>(p->stringValue()) : std::nullopt,
                                           e ? std::optional<std::string>(e->stringValue()) : std::nullopt);
            }
            return true;
        default: return false;
    }
}

// Modes fall into two groups: the first goes back to the navigation mode, the two filter modes go
// to the mode the service names for reverting. Any other mode is left as it is, so a mode the
// validator wants ended needs a case here.
void VXUIReaction::reactionChangeModeForMode(uint64_t mode) {
    auto state = appState();
    switch (mode) {
        case VXModeVingette:
        case VXModeBiColor:
        case VXModeDodgeBurn:
        case VXModeAdjGradient:
        case VXModePipette:
        case VXModeSunLightRays:
            if (state) state->transitStartWithRelease(state->modeService().navigationMode());
            logUI("                                  ... success");
            return;
        case VXModeFilterLensCorrection:
        case VXModeFilterTransform:
            if (state) state->transitStartWithRelease(state->modeService().revertMode());
            logUI("                                  ... success");
            return;
        default: logUI("                                  ... error");
    }
}

// The mode chooses whose radius changes, because each of these tools keeps a brush of its own. In
// a mode without a case the step is dropped; the sign of the step gives the direction.
void VXUIReaction::reactionChangeBrushSize(uint64_t mode, double step) {
    auto doc = document();
    if (!doc) return;
    switch (mode) {
        case VXModeBrush: doc->brushChangeBrushRadiusWithStep(step); break;
        case VXModeClone: doc->cloneChangeCloneBrushRadiusWithStep(step); break;
        case VXModeErase: doc->eraseChangeEraseBrushRadiusWithStep(step); break;
        case VXModeDodgeBurn: doc->dodgeBurnChangeBrushRadiusWithStep(step); break;
        default: break;
    }
}

// The eraser has no case here although it has one for the radius, so softness commands do nothing
// in its mode.
void VXUIReaction::reactionChangeBrushSoftnes(uint64_t mode, double step) {
    auto doc = document();
    if (!doc) return;
    switch (mode) {
        case VXModeBrush: doc->brushChangeSoftnessWithStep(step); break;
        case VXModeClone: doc->cloneChangeCloneSoftnessWithStep(step); break;
        case VXModeDodgeBurn: doc->dodgeBurnChangeSoftnessWithStep(step); break;
        default: break;
    }
}

// Takes no mode: the step goes to the brush's opacity whichever tool is active.
void VXUIReaction::reactionVXUIIdChangeBrushOpacityWithStep(double step) {
    if (auto doc = document()) doc->brushChangeOpacityWithStep(step);
}

void VXUIReaction::reactionVXUIIdBrushReset(uint64_t mode) {
    auto doc = document();
    if (!doc) return;
    switch (mode) {
        case VXModeBrush: doc->brushResetSettings(); break;
        case VXModeClone: doc->cloneResetSettings(); break;
        case VXModeErase: doc->eraseResetSettings(); break;
        default: break;
    }
}

// Announces the crop even when there was no description to change. The sender is the identity of
// the crop mode's settings, so observers have to listen for that object and not for the document.
void VXUIReaction::postCropChange() {
    auto doc = document();
    post(kVXCropDescParamDidChangeNotification, doc ? doc->cropModeSettingsIdentity() : nullptr);
}

// Adds the change to the crop, then brings the result back into the canvas, sizes before origin.
// On a canvas 4000 wide, a crop 3000 wide at x 995 moved right by 10 would reach 1005 and stops at
// 1000: it rests against the edge and keeps its width.
void VXUIReaction::reactionCropRectChange(ns::Rect delta) {
    auto doc = document();
    auto crop = doc ? doc->cropDescription() : nullptr;
    if (crop) {
        const ns::Size canvas = doc->canvasSize();
        ns::Rect r = crop->cropRect();
        r.origin.x += delta.origin.x;
        r.origin.y += delta.origin.y;
        r.size.width += delta.size.width;
        r.size.height += delta.size.height;
        // Inside the canvas and never smaller than the smallest crop (a negative step would
        // otherwise give a negative size).
        r.size.width = std::clamp(r.size.width, std::min(kMinimumCropSide, canvas.width), canvas.width);
        // The lower limit is itself limited by the canvas, because std::clamp needs a lower bound
        // not above the upper one. On a canvas smaller than kMinimumCropSide the crop takes the
        // whole side.
        r.size.height = std::clamp(r.size.height, std::min(kMinimumCropSide, canvas.height), canvas.height);
        // Uses the width settled above, which is at most the canvas width, so the upper bound
        // cannot be negative. With the origin limited first, a crop that then grew could reach
        // past the edge.
        r.origin.x = std::clamp(r.origin.x, 0.0, canvas.width - r.size.width);
        r.origin.y = std::clamp(r.origin.y, 0.0, canvas.height - r.size.height);
        crop->setCropRect(r);
    }
    postCropChange();
}

void VXUIReaction::reactionCropRotateChange(double delta) {
    auto doc = document();
    auto crop = doc ? doc->cropDescription() : nullptr;
    double a = (crop ? crop->rotation() : 0.0) + delta;
    // A turn past upright to the left is the same angle counted from 2π.
    a = std::fmod(a, 2 * kPi);
    // fmod keeps the sign of its first argument, so a turn to the left can still be negative here.
    // Adding one full turn brings it into the range from 0 to 2π.
    if (a < 0) a += 2 * kPi;
    // Angles below π are turns one way, held to π/4; those above are turns the other way, held to
    // 7π/4. From 0.1 a change of -0.3 gives about 6.08, which stays; from 0 a change of -1 gives
    // about 5.28, which is raised to about 5.50.
    if (a < kPi) a = std::min(a, kPi / 4);
    else if (a > kPi) a = std::max(a, 7 * kPi / 4);
    reactionSetCropRotationAngle(a);
}

// Stores the angle as given, without limiting it: its callers pass 0 or an angle
// reactionCropRotateChange has already limited.
void VXUIReaction::reactionSetCropRotationAngle(double angle) {
    auto doc = document();
    if (auto crop = doc ? doc->cropDescription() : nullptr) crop->setRotation(angle);
    postCropChange();
}

void VXUIReaction::reactionCropAspectRatio(ns::Size ratio) {
    auto doc = document();
    if (auto crop = doc ? doc->cropDescription() : nullptr) crop->setAspectRatio(ratio);
    postCropChange();
}

void VXUIReaction::reactionResetCropSize() {
    auto doc = document();
    if (auto crop = doc ? doc->cropDescription() : nullptr) {
        const ns::Point origin = crop->cropRect().origin;
        crop->setImageSize(doc->canvasSize());
        crop->setCropRect({origin.x, origin.y, crop->imageSize().width, crop->imageSize().height});
    }
    postCropChange();
}

void VXUIReaction::reactionVXUIIdChangeFilterCatalogVisibility(const ns::Value& object) {
    auto doc = document();
    auto state = doc ? doc->appState() : nullptr;
    if (!doc) return;
    // An empty value flips the catalog; any other value is read as the wanted state.
    const bool wanted = object.isNull() ? !doc->isFilterCatalogVisible() : object.boolValue();
    const bool allowed = state && VXAppStateService::isMode(state->currentMode(), {VXModeHand, VXModeGradient, VXModeRadial}) &&
                         state->isAdjustersVisible();
    // The catalog shows only in the hand, gradient and radial modes with the adjusters visible.
    // Elsewhere a request to show it hides it, while a request to hide it works in every mode.
    doc->setFilterCatalogVisible(wanted && allowed);
}

void VXUIReaction::reactionVXUIIdAddBracketItemImageLayer(const ns::Value& object) {
    auto doc = document();
    const ns::Dictionary* d = object.asDictionary();
    // Returns before the progress begins, since only the completion below ends it.
    if (!doc || !d) return;
    const ns::Value* name = ns::find(*d, "name");
    const ns::Value* url = ns::find(*d, "url");
    doc->beginProgress(VXSLocalization::localizedStringForKey("Loading..."));
    // The completion holds the document weakly, so a load still running does not keep a closed
    // document alive.
    std::weak_ptr<VXUIReactionMainModelProtocol> weakDoc = doc;
    doc->createBracketImageLayerAtIndex(indexAfterActive(*doc), name ? name->stringValue() : std::string(),
                                        url ? url->stringValue() : std::string(),
                                        [weakDoc](std::shared_ptr<VXIPLayer> layer) {
                                            auto d = weakDoc.lock();
                                            if (!d) return;
                                            if (layer) d->setActiveLayer(layer);
                                            // Reached with and without a layer: a failed load
                                            // leaves the active layer alone but must still end the
                                            // progress begun above.
                                            d->endProgress();
                                        });
}

void VXUIReaction::reactionVXUIIdToggleFullScreenPreview() {
#if VX_PHOTO_EXTENSION
    return;  // the host's window has no full-screen preview
#endif
    auto doc = document();
    auto state = doc ? doc->appState() : nullptr;
    // The state can only be there when the document is, so doc needs no test of its own. While a
    // sheet is open the preview stays as it is.
    if (!state || doc->mainWindowHasSheet()) return;
    if (!VXAppStateService::isMode(state->currentMode(), {VXModeHand, VXModeBrush})) return;
    // Both halves of the transition to the hand mode are done before the picture changes, so the
    // preview is not switched while the brush is still the tool. The switch back takes the same
    // road.
    state->transitStart(VXModeHand);
    state->transitRelease(vxTransitLabel());
    doc->setImageFullScreen(!doc->isImageFullScreen());
}

void VXUIReaction::reactionVXUIIdDodgeBurnLightenDarken() {
    auto doc = document();
    if (!doc) return;
    // Only states 1 and 2 are exchanged; with any other value the command changes nothing.
    const int64_t s = doc->dodgeBurnState();
    if (s == 1) doc->dodgeBurnSetState(2);
    else if (s == 2) doc->dodgeBurnSetState(1);
}

// Moves a parameter by a difference and stops at its limits: with a maximum of 100, a value of 95
// and a difference of 10 give 100. False means only that the effect has no such parameter; a value
// already at its limit gives true.
bool VXUIReaction::reactionEffectIdentifier(const std::string& effectIdentifier, const std::string& parameterIdentifier,
                                            double deltaValue) {
    auto doc = document();
    auto parameter = doc ? doc->effectParameter(parameterIdentifier, effectIdentifier) : nullptr;
    if (!parameter) return false;
    double v = parameter->value() + deltaValue;
    if (v > parameter->maxValue()) v = parameter->maxValue();
    if (v < parameter->minValue()) v = parameter->minValue();
    parameter->setSteppedValue(v);
    return true;
}

// False when the parameter is not found. perform does not look at this answer, so the command
// counts as handled either way.
bool VXUIReaction::reactionResetParameter(const std::string& parameterIdentifier, const std::string& effectIdentifier) {
    auto doc = document();
    auto parameter = doc ? doc->effectParameter(parameterIdentifier, effectIdentifier) : nullptr;
    if (!parameter) return false;
    parameter->reset();
    return true;
}

void VXUIReaction::reactionChangeTabParameter(const std::optional<std::string>& tabName,
                                              const std::optional<std::string>& effectIdentifier) {
    auto doc = document();
    if (!doc || !tabName || !effectIdentifier) return;
    // Two notifications with different senders: the tab change comes from the effect, so it can be
    // told from the same change in another effect, and the scroll request comes from the main
    // model, with the effect named in its information. The tab is chosen before the scroll is
    // asked for.
    post(kVXChangeEffectTabGroup, doc->effectIdentity(*effectIdentifier), {{"tabName", *tabName}});
    post(kVXScrollToEffectNotification, mainModel_.lock().get() ? vxIdentity(mainModel_.lock().get()) : nullptr,
         {{"effectID", *effectIdentifier}});
}

VX_REGISTER_CLASS(VXUIReaction)
