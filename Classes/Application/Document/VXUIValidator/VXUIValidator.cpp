#include "Classes/Application/Document/VXUIValidator/VXUIValidator.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"

#include "Classes/Application/Document/VXUIValidator/VXUIValidatorKeyEquivalent.h"
#include "Classes/Application/Document/VXUIValidator/VXUIValidatorTitle.h"
#include "Classes/Common/VXUIValidatorMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {
std::shared_ptr<VXIPLayer> layerOf(const ns::Value& object) { return object.objectAs<VXIPLayer>(); }
}  // namespace

void VXUIValidator::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    mainModel_ = mainModel;
    document_ = std::dynamic_pointer_cast<VXUIValidatorMainModelProtocol>(mainModel);
}

std::shared_ptr<VXAppStateService> VXUIValidator::appState() const {
    auto doc = document();
    return doc ? doc->appState() : nullptr;
}

uint64_t VXUIValidator::currentMode() const {
    auto state = appState();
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
    if (!VXUserInterfaceService::sharedInstance().enabled(mark, mode)) return false;
    auto doc = document();
    auto state = appState();
    const std::shared_ptr<VXHistoryManagerProtocol> history = doc ? doc->historyManager() : nullptr;
    switch (mark) {
        case 104:  // VXUIIdSelectGradient
        case 105:  // VXUIIdSelectRadial
        case 106:  // VXUIIdSelectBrush
            return doc && doc->canEditLayer(doc->activeLayer());
        case 114: return VXVelmoraBatchProcessing::isAvailable();  // VXUIIdBatch: while a batch window can be shown
        case 116: return doc && doc->isZoomInAvailable();
        case 117: return doc && doc->isZoomOutAvailable();
        case 134: return history && history->canUndo();
        case 135: return history && history->canRedo();
        case 139: return doc && doc->canExportToImage();
        case 150:  // VXUIIdFilterReset
        case 206:  // VXUIIdToggleFullScreen
        case 207:  // VXUIIdToggleFullScreenPreview
            return true;
        case 152: return state && state->isAdjustersVisible();
        case 164: return validateVXUIIdMaskEnableWithObject(object);
        case 167: return validateVXUIIdMaskClearWithObject(object);
        case 170: return validateVXUIIdMaskCopyWithObject(object);
        case 171: return validateVXUIIdMaskPasteWithObject(object);
        case 172: return validateVXUIIdMaskDeleteWithObject(object);
        case 175: return validateVXUIIdBrushSizeInc();
        case 176: return validateVXUIIdBrushSizeDec();
        case 177: return validateVXUIIdBrushSoftInc();
        case 178: return validateVXUIIdBrushSoftDec();
        default: {
            auto layer = layerOf(object);
            return !layer || !isDodgeBurnLayer(layer);
        }
    }
}

bool VXUIValidator::isDodgeBurnLayer(const std::shared_ptr<VXIPLayer>& layer) {
    return layer && layer->identifier() == kVXDodgeBurnAdjustmentLayerIdentifier;
}

bool VXUIValidator::maskRule(const ns::Value& object) {
    auto layer = layerOf(object);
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
    if (isDodgeBurnLayer(layerOf(object))) return false;
    auto doc = document();
    return doc && doc->canReadMaskFromPasteboard();
}

bool VXUIValidator::validateVXUIIdBrushSizeInc() {
    auto doc = document();
    if (!doc) return false;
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
    switch (currentMode()) {
        case VXModeBrush: return !doc->brushIsSoftnessMin();
        case VXModeClone: return !doc->cloneIsCloneSoftnessMin();
        case VXModeDodgeBurn: return !doc->dodgeBurnIsSoftnessMin();
        default: return true;
    }
}

std::optional<std::string> VXUIValidator::titleMark(int64_t mark) { return titleMarkForMode(mark, currentMode()); }
std::optional<std::string> VXUIValidator::titleMarkForMode(int64_t mark, uint64_t mode) {
    return VXUIValidatorTitle::titleMark(mark, mode, document(), ns::Value());
}
std::optional<std::string> VXUIValidator::titleMarkWithObject(int64_t mark, const ns::Value& object) {
    return VXUIValidatorTitle::titleMark(mark, currentMode(), document(), object);
}

std::optional<std::string> VXUIValidator::keyEquivalentMark(int64_t mark) {
    return keyEquivalentMark(mark, currentMode());
}
std::optional<std::string> VXUIValidator::keyEquivalentMark(int64_t mark, uint64_t mode) {
    return VXUIValidatorKeyEquivalent::keyEquivalentMark(mark, mode);
}

VX_REGISTER_CLASS(VXUIValidator)
