/*
 * Answers whether a command mark is hidden, enabled or changes the mode, and which title and key
 * equivalent it shows. Questions asked without a mode take the current one from the document's app
 * state, then go to the shared VXUserInterfaceService or to the title and key equivalent helpers.
 * Enabling has a second stage, where a switch asks the document about its history, zoom, masks or
 * brush limits. setMainModel has to run first: without a document the mode is VXModeUnknown and
 * marks that need the document are refused.
 */
#include "Classes/Application/Document/VXUIValidator/VXUIValidator.h"

#include "Classes/Application/Document/VXDocumentViews.h"
#include "Classes/Application/Document/VXUIValidator/VXUIValidatorKeyEquivalent.h"
#include "Classes/Application/Document/VXUIValidator/VXUIValidatorTitle.h"
#include "Classes/Common/VXUIValidatorMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {
// Callers test the result for null, which they take to mean that the command came without a layer.
std::shared_ptr<VXIPLayer> layerOf(const ns::Value& object) { return object.objectAs<VXIPLayer>(); }
}  // namespace

void VXUIValidator::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    mainModel_ = mainModel;
    // The cast gives null for a model that does not implement VXUIValidatorMainModelProtocol.
    // mainModel() still returns that model, but the checks here then act as if there were no
    // document.
    document_ = std::dynamic_pointer_cast<VXUIValidatorMainModelProtocol>(mainModel);
}

std::shared_ptr<VXAppStateService> VXUIValidator::appState() const {
    auto doc = document();
    return doc ? doc->appState() : nullptr;
}

uint64_t VXUIValidator::currentMode() const {
    auto state = appState();
    // VXModeUnknown stands in when there is no document or state, so the service can still be
    // asked.
    return state ? state->currentMode() : VXModeUnknown;
}

bool VXUIValidator::hiddenMark(int64_t mark) { return hiddenMark(mark, currentMode()); }
bool VXUIValidator::hiddenMark(int64_t mark, uint64_t mode) {
    return VXUserInterfaceService::sharedInstance().hidden(mark, mode);
}
bool VXUIValidator::changeModeMark(int64_t mark) { return changeModeMark(mark, currentMode()); }
bool VXUIValidator::changeModeMark(int64_t mark, uint64_t mode) {
    return VXUserInterfaceService::sharedInstance().changedMode(mark, mode);
}
bool VXUIValidator::enabledMark(int64_t mark) { return enabledMark(mark, currentMode(), ns::Value()); }
bool VXUIValidator::enabledMark(int64_t mark, const ns::Value& object) {
    return enabledMark(mark, currentMode(), object);
}

bool VXUIValidator::enabledMark(int64_t mark, uint64_t mode, const ns::Value& object) {
    // A refusal here is final and spares the document checks below, so a case in the switch need
    // not repeat the mode's rules.
    if (!VXUserInterfaceService::sharedInstance().enabled(mark, mode)) return false;
    auto doc = document();
    auto state = appState();
    // Stays null without a document, which is why undo and redo test it before calling it.
    const std::shared_ptr<VXHistoryManagerProtocol> history = doc ? doc->historyManager() : nullptr;
    switch (mark) {
        case VXUIIdSelectGradient:
        case VXUIIdSelectRadial:
        case VXUIIdSelectBrush:
            // Judged on the active layer; a layer passed as object plays no part.
            return doc && doc->canEditLayer(doc->activeLayer());
        // Asks the shared views object instead of the document, so batch can be enabled with no
        // document set.
        case VXUIIdBatch: return VXDocumentViews::shared().isBatchProcessingAvailable();
        case VXUIIdZoomIn: return doc && doc->isZoomInAvailable();
        case VXUIIdZoomOut: return doc && doc->isZoomOutAvailable();
        case VXUIIdUndo: return history && history->canUndo();
        case VXUIIdRedo: return history && history->canRedo();
        case VXUIIdExportToImage: return doc && doc->canExportToImage();
        case VXUIIdFilterReset:
        case VXUIIdToggleFullScreen:
        case VXUIIdToggleFullScreenPreview:
            // Listed apart from the default so that a dodge and burn layer passed as object does
            // not disable them.
            return true;
        case VXUIIdChangeFilterCatalogVisibility: return state && state->isAdjustersVisible();
        case VXUIIdMaskEnable: return validateVXUIIdMaskEnableWithObject(object);
        case VXUIIdMaskClear: return validateVXUIIdMaskClearWithObject(object);
        case VXUIIdMaskCopy: return validateVXUIIdMaskCopyWithObject(object);
        case VXUIIdMaskPaste: return validateVXUIIdMaskPasteWithObject(object);
        case VXUIIdMaskDelete: return validateVXUIIdMaskDeleteWithObject(object);
        case VXUIIdBrushSizeInc: return validateVXUIIdBrushSizeInc();
        case VXUIIdBrushSizeDec: return validateVXUIIdBrushSizeDec();
        case VXUIIdBrushSoftInc: return validateVXUIIdBrushSoftInc();
        case VXUIIdBrushSoftDec: return validateVXUIIdBrushSoftDec();
        default: {
            // Marks without a rule of their own stay enabled unless the object is the dodge and
            // burn layer. An object holding no layer passes.
            auto layer = layerOf(object);
            return !layer || !isDodgeBurnLayer(layer);
        }
    }
}

bool VXUIValidator::isDodgeBurnLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // Null gives false, so callers may pass the result of layerOf unchecked.
    return layer && layer->identifier() == kVXDodgeBurnAdjustmentLayerIdentifier;
}

// Shared condition for enabling, clearing, copying and deleting a mask: there must be a mask to
// act on, and its layer must not be the dodge and burn one.
bool VXUIValidator::maskRule(const ns::Value& object) {
    auto layer = layerOf(object);
    // A layer given as object wins and needs no document. Otherwise the edited layer is tried
    // before the active one, so with layer A edited and layer B active, A's mask decides.
    if (!layer) {
        auto doc = document();
        if (!doc) return false;
        layer = doc->editedLayer();
        if (!layer) layer = doc->activeLayer();
    }
    return layer && !isDodgeBurnLayer(layer) && layer->hasMask();
}

bool VXUIValidator::validateVXUIIdMaskEnableWithObject(const ns::Value& object) { return maskRule(object); }
bool VXUIValidator::validateVXUIIdMaskClearWithObject(const ns::Value& object) { return maskRule(object); }
bool VXUIValidator::validateVXUIIdMaskCopyWithObject(const ns::Value& object) { return maskRule(object); }
bool VXUIValidator::validateVXUIIdMaskDeleteWithObject(const ns::Value& object) { return maskRule(object); }

bool VXUIValidator::validateVXUIIdMaskPasteWithObject(const ns::Value& object) {
    // Pasting does not go through maskRule because the target needs no mask yet; what counts is a
    // readable mask on the pasteboard. Only a layer passed as object is tested here.
    if (isDodgeBurnLayer(layerOf(object))) return false;
    auto doc = document();
    return doc && doc->canReadMaskFromPasteboard();
}

bool VXUIValidator::validateVXUIIdBrushSizeInc() {
    auto doc = document();
    if (!doc) return false;
    // Each brush mode has its own radius limit. In VXModeClone with the clone radius at its
    // maximum this returns false, whatever the radius of the other brushes. Modes not listed have
    // no limit to check and return true.
    switch (currentMode()) {
        case VXModeBrush: return !doc->brushIsBrushRadiusMax();
        case VXModeClone: return !doc->cloneIsCloneBrushRadiusMax();
        case VXModeErase: return !doc->eraseIsEraseBrushRadiusMax();
        case VXModeDodgeBurn: return !doc->dodgeBurnIsBrushRadiusMax();
        default: return true;
    }
}

bool VXUIValidator::validateVXUIIdBrushSizeDec() {
    auto doc = document();
    if (!doc) return false;
    // Mirrors the increase rule against the minimum, so a new brush mode needs a case in both
    // switches.
    switch (currentMode()) {
        case VXModeBrush: return !doc->brushIsBrushRadiusMin();
        case VXModeClone: return !doc->cloneIsCloneBrushRadiusMin();
        case VXModeErase: return !doc->eraseIsEraseBrushRadiusMin();
        case VXModeDodgeBurn: return !doc->dodgeBurnIsBrushRadiusMin();
        default: return true;
    }
}

bool VXUIValidator::validateVXUIIdBrushSoftInc() {
    auto doc = document();
    if (!doc) return false;
    // VXModeErase has a radius limit but no softness case, so it takes the default and returns
    // true.
    switch (currentMode()) {
        case VXModeBrush: return !doc->brushIsSoftnessMax();
        case VXModeClone: return !doc->cloneIsCloneSoftnessMax();
        case VXModeDodgeBurn: return !doc->dodgeBurnIsSoftnessMax();
        default: return true;
    }
}

bool VXUIValidator::validateVXUIIdBrushSoftDec() {
    auto doc = document();
    if (!doc) return false;
    // Covers the same three modes as the increase rule, tested against minimum softness.
    switch (currentMode()) {
        case VXModeBrush: return !doc->brushIsSoftnessMin();
        case VXModeClone: return !doc->cloneIsCloneSoftnessMin();
        case VXModeDodgeBurn: return !doc->dodgeBurnIsSoftnessMin();
        default: return true;
    }
}

std::optional<std::string> VXUIValidator::titleMark(int64_t mark) { return titleMarkForMode(mark, currentMode()); }
std::optional<std::string> VXUIValidator::titleMarkForMode(int64_t mark, uint64_t mode) {
    // The empty value tells the title helper that no object came with the question.
    return VXUIValidatorTitle::titleMark(mark, mode, document(), ns::Value());
}
std::optional<std::string> VXUIValidator::titleMarkWithObject(int64_t mark, const ns::Value& object) {
    return VXUIValidatorTitle::titleMark(mark, currentMode(), document(), object);
}

std::optional<std::string> VXUIValidator::keyEquivalentMark(int64_t mark) {
    return keyEquivalentMark(mark, currentMode());
}
std::optional<std::string> VXUIValidator::keyEquivalentMark(int64_t mark, uint64_t mode) {
    // The document is not passed on, so a key equivalent depends on the mark and mode alone as far
    // as this class supplies them.
    return VXUIValidatorKeyEquivalent::keyEquivalentMark(mark, mode);
}

VX_REGISTER_CLASS(VXUIValidator)
