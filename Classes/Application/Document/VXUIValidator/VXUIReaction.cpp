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

double stepOf(const ns::Value& object, double fallback) {
    return object.isNumber() ? double(object.floatValue()) : fallback;
}

void post(const char* name, const void* object, const ns::Dictionary& info = {}) {
    ns::NotificationCenter::defaultCenter().post(name, object, info);
}

std::size_t indexAfterActive(VXUIReactionMainModelProtocol& doc) {
    auto layers = doc.layers();
    auto it = std::find(layers.begin(), layers.end(), doc.activeLayer());
    return it == layers.end() ? 0 : std::size_t(it - layers.begin()) + 1;
}

}  // namespace

void VXUIReaction::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    mainModel_ = mainModel;
    document_ = std::dynamic_pointer_cast<VXUIReactionMainModelProtocol>(mainModel);
}

std::shared_ptr<VXAppStateService> VXUIReaction::appState() const {
    auto doc = document();
    return doc ? doc->appState() : nullptr;
}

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

bool VXUIReaction::reactionMark(int64_t mark, uint64_t mode, bool force, const ns::Value& object) {
    if (mark == VXUIMarkNotFound) {
        logUI("not found", mark, mode);
        return false;
    }
    auto doc = document();
    auto validator = doc ? doc->validator() : nullptr;
    if (validator && validator->changeModeMark(mark, mode)) {
        logUI("try change mode...", mark, mode);
        reactionChangeModeForMode(mode);
    }
    if (!force && !(validator && validator->enabledMark(mark, mode, object))) {
        logUI("disabled", mark, mode);
        return true;
    }
    if (perform(mark, mode, force, object)) return true;
    logUI("undefined", mark, mode);
    return false;
}

bool VXUIReaction::perform(int64_t mark, uint64_t mode, bool force, const ns::Value& object) {
    auto doc = document();
    if (!doc) return false;
    auto state = doc->appState();
    const void* stateId = state ? vxIdentity(state.get()) : nullptr;
    switch (mark) {
        case 100: case 101: case 102: case 104: case 105: case 106: case 107: {
            static const std::map<int64_t, VXMode> tool{{100, VXModeClone}, {101, VXModeTransform}, {102, VXModeErase},
                                                        {104, VXModeGradient}, {105, VXModeRadial}, {106, VXModeBrush},
                                                        {107, VXModeCrop}};
            if (state) state->transitStartWithRelease(tool.at(mark));
            return true;
        }
        case 108: doc->reactionVXUIIdCreateHDR(object); return true;
        case 109: doc->reactionVXUIIdCancelHDR(object); return true;
        case 112: doc->reactionVXUIIdPresetsFolder(object); return true;
        case 113: doc->reactionVXUIIdWorkspacesFolder(object); return true;
        case 150: doc->reactionVXUIIdFilterReset(object); return true;
        case 163: doc->reactionVXUIIdMaskSubbarMenu(object); return true;
        case 164: doc->reactionVXUIIdMaskEnable(object); return true;
        case 165: doc->reactionVXUIIdMaskShow(object); return true;
        case 166: doc->reactionVXUIIdMaskCreateLuminosity(object); return true;
        case 167: doc->reactionVXUIIdMaskClear(object); return true;
        case 168: doc->reactionVXUIIdMaskInvert(object); return true;
        case 169: doc->reactionVXUIIdMaskFill(object); return true;
        case 170: doc->reactionVXUIIdMaskCopy(object); return true;
        case 171: doc->reactionVXUIIdMaskPaste(object); return true;
        case 172: doc->reactionVXUIIdMaskDelete(object); return true;
        case 173: doc->reactionVXUIIdBrushSubbarMenu(object); return true;
        case 174: doc->reactionVXUIIdBrushContextMenu(object); return true;
        case 194: doc->reactionVXUIIdBackspaceReaction(object); return true;
        case 196: doc->reactionVXUIIdDoneReaction(object); return true;
        case 197: doc->reactionVXUIIdResetReaction(object); return true;
        case 190: doc->reactionVXUIIdPenAdjustRadius(ns::Value()); return true;
        case 191: doc->reactionVXUIIdPenAdjustOpacity(ns::Value()); return true;
        case 192: doc->reactionVXUIIdEnterReaction(); return true;
        case 193: doc->reactionVXUIIdEscReaction(); return true;
        case 116: case 117: case 118: case 119: doc->zoomWithType(int(mark - 116)); return true;
        case 121: doc->zoomWithPercent(25); return true;
        case 122: doc->zoomWithPercent(50); return true;
        case 123: doc->zoomWithPercent(100); return true;
        case 124: doc->zoomWithPercent(200); return true;
        case 125: doc->zoomWithPercent(300); return true;
        case 126: doc->zoomWithPercent(600); return true;
        case 127: doc->zoomWithPercent(1200); return true;
        case 128:
            if (doc->isFitToScreen()) doc->zoomWithPercent(100);
            else doc->zoomWithType(3);
            return true;
        case 129: doc->setSingleViewMode(!doc->singleViewMode()); return true;
        case 130: doc->setQuickCompareEnabled(true); return true;
        case 131: doc->setQuickCompareEnabled(false); return true;
        case 132: doc->setQuickCompareEnabled(!doc->quickCompareEnabled()); return true;
        case 133: doc->setCompareEnabled(!doc->compareEnabled()); return true;
        case 134: if (auto h = doc->historyManager()) h->undo(); return true;
        case 135: if (auto h = doc->historyManager()) h->redo(); return true;
        case 139: doc->exportToImage(); return true;
        case 140: case 185: case 186: case 187: case 188: case 189:
            if (state) state->onSubbarApplyOrCancel(true);
            return true;
        case 145: doc->collapseAllFilters(); return true;
        case 146: doc->expandAllFilters(); return true;
        case 152: reactionVXUIIdChangeFilterCatalogVisibility(object); return true;
        case 153: doc->setFilterCatalogVisible(false); return true;
        case 175: reactionChangeBrushSize(mode, 1); return true;
        case 176: reactionChangeBrushSize(mode, -1); return true;
        case 177: reactionChangeBrushSoftnes(mode, 1); return true;
        case 178: reactionChangeBrushSoftnes(mode, -1); return true;
        case 179: doc->setEditedLayer(nullptr); return true;
        case 180: doc->brushSetDrawState(0); return true;
        case 181: doc->brushSetDrawState(1); return true;
        case 182: case 183:
            if (state) state->transitStartWithRelease(VXModeBrush);
            doc->brushSetDrawState(mark == 182 ? 1 : 0);
            return true;
        case 184: doc->radialGradientToolInvertButtonClicked(); return true;
        case 198: reactionVXUIIdDodgeBurnLightenDarken(); return true;
        case 199: case 200: {
            const VXMode filter = mark == 199 ? VXModeFilterLensCorrection : VXModeFilterTransform;
            if (!state) return true;
            if (state->isToMode({filter})) state->transitStartWithRelease(state->modeService().revertMode());
            else state->transitStartWithRelease(filter);
            return true;
        }
        case 201: {
            auto layer = doc->createOriginalImageLayerAtIndex(indexAfterActive(*doc), doc->originalImageName());
            if (layer) doc->setActiveLayer(layer);
            return true;
        }
        case 202: reactionVXUIIdAddBracketItemImageLayer(object); return true;
        case 206: doc->toggleCurrentWindowFullScreen(); return true;
        case 207: reactionVXUIIdToggleFullScreenPreview(); return true;
        case 208: { const double s = stepOf(object, 10); reactionCropRectChange({-s, 0, 0, 0}); return true; }
        case 209: { const double s = stepOf(object, 10); reactionCropRectChange({s, 0, 0, 0}); return true; }
        case 210: { const double s = stepOf(object, 10); reactionCropRectChange({0, s, 0, 0}); return true; }
        case 211: { const double s = stepOf(object, 10); reactionCropRectChange({0, -s, 0, 0}); return true; }
        case 212: reactionCropRotateChange(stepOf(object, 0.8)); return true;
        case 213: {
            const ns::Size* ratio = object.objectAs<ns::Size>().get();
            reactionCropAspectRatio(ratio ? *ratio : VXAspectRatioFreeform);
            return true;
        }
        case 214:
            reactionSetCropRotationAngle(0);
            perform(215, mode, force, object);
            return true;
        case 215: { const double s = stepOf(object, 10); reactionCropRectChange({-s, -s, 2 * s, 2 * s}); return true; }
        case 216: reactionResetCropSize(); return true;
        case 217: reactionMark(doc->brushDrawState() == 0 ? 181 : 180, mode, force, object); return true;
        case 218: reactionVXUIIdBrushReset(mode); return true;
        case 219: reactionChangeBrushSize(mode, stepOf(object, 1)); return true;
        case 220: reactionVXUIIdChangeBrushOpacityWithStep(stepOf(object, 1)); return true;
        case 221: reactionChangeBrushSoftnes(mode, stepOf(object, 1)); return true;
        case 222:
            if (const ns::Dictionary* d = object.asDictionary()) {
                const ns::Value* p = ns::find(*d, "parameterID");
                const ns::Value* e = ns::find(*d, "effectID");
                if (p && e) reactionResetParameter(p->stringValue(), e->stringValue());
            }
            return true;
        case 223: doc->showWindows(); doc->activateApplication(); return true;
        case 224: case 225: case 226: case 227: case 228: {
            static const char* names[] = {kVXChangeRadialGradientSize, kVXChangeRadialGradientFeather,
                                          kVXChangeRadialGradientRotate, kVXChangeRadialGradientHeight,
                                          kVXChangeRadialGradientWidth};
            post(names[mark - 224], nullptr, {{"step", ns::Value(stepOf(object, 1))}});
            return true;
        }
        case 233: post(kVXChangeGradientSize, nullptr, {{"step", ns::Value(stepOf(object, 1))}}); return true;
        case 234: post(kVXChangeGradientRotate, nullptr, {{"step", ns::Value(stepOf(object, 1))}}); return true;
        case 229: case 230: case 231: case 232: case 235: case 236: case 237: case 238: {
            const double s = stepOf(object, 1);
            const int64_t which = mark <= 232 ? mark - 229 : mark - 235;
            const ns::Point moves[] = {{s, 0}, {-s, 0}, {0, -s}, {0, s}};
            post(mark <= 232 ? kVXRadialGradientMoveMask : kVXGradientMoveMask, nullptr,
                 {{"moveMask", ns::Value::object(std::make_shared<ns::Point>(moves[which]))}});
            return true;
        }
        case 239:
            if (object.isNumber())
                post("VXKeySelectPresetByIndexNotification", stateId, {{kVXNotificationPresetIndex, object}});
            return true;
        case 240:
            if (object.asString())
                post("VXKeySelectPresetGroupByIDNotification", stateId, {{kVXNotificationPresetGroupID, object}});
            return true;
        case 241:
            if (object.isNumber()) post(kVXPresetAmountDidChangeNotification, nullptr, {{"step", object}});
            return true;
        case 242: post(kVXPresetAmountDidResetNotification, nullptr); return true;
        case 243:
            if (const ns::Dictionary* d = object.asDictionary()) {
                const ns::Value* p = ns::find(*d, "parameterID");
                const ns::Value* e = ns::find(*d, "effectID");
                reactionChangeTabParameter(p ? std::optional<std::string>(p->stringValue()) : std::nullopt,
                                           e ? std::optional<std::string>(e->stringValue()) : std::nullopt);
            }
            return true;
        default: return false;
    }
}

void VXUIReaction::reactionChangeModeForMode(uint64_t mode) {
    auto state = appState();
    switch (mode) {
        case 1001: case 1002: case 1003: case 1005: case 1006: case 1009:
            if (state) state->transitStartWithRelease(state->modeService().navigationMode());
            logUI("                                  ... success");
            return;
        case 1007: case 1008:
            if (state) state->transitStartWithRelease(state->modeService().revertMode());
            logUI("                                  ... success");
            return;
        default: logUI("                                  ... error");
    }
}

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

void VXUIReaction::postCropChange() {
    auto doc = document();
    post("VXCropDescParamDidChangeNotification", doc ? doc->cropModeSettingsIdentity() : nullptr);
}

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
        r.size.height = std::clamp(r.size.height, std::min(kMinimumCropSide, canvas.height), canvas.height);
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
    if (a < 0) a += 2 * kPi;
    if (a < kPi) a = std::min(a, kPi / 4);
    else if (a > kPi) a = std::max(a, 7 * kPi / 4);
    reactionSetCropRotationAngle(a);
}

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
    const bool wanted = object.isNull() ? !doc->isFilterCatalogVisible() : object.boolValue();
    const bool allowed = state && VXAppStateService::isMode(state->currentMode(), {VXModeHand, VXModeGradient, VXModeRadial}) &&
                         state->isAdjustersVisible();
    doc->setFilterCatalogVisible(wanted && allowed);
}

void VXUIReaction::reactionVXUIIdAddBracketItemImageLayer(const ns::Value& object) {
    auto doc = document();
    const ns::Dictionary* d = object.asDictionary();
    if (!doc || !d) return;
    const ns::Value* name = ns::find(*d, "name");
    const ns::Value* url = ns::find(*d, "url");
    doc->beginProgress(VXSLocalization::localizedStringForKey("Loading..."));
    std::weak_ptr<VXUIReactionMainModelProtocol> weakDoc = doc;
    doc->createBracketImageLayerAtIndex(indexAfterActive(*doc), name ? name->stringValue() : std::string(),
                                        url ? url->stringValue() : std::string(),
                                        [weakDoc](std::shared_ptr<VXIPLayer> layer) {
                                            auto d = weakDoc.lock();
                                            if (!d) return;
                                            if (layer) d->setActiveLayer(layer);
                                            d->endProgress();
                                        });
}

void VXUIReaction::reactionVXUIIdToggleFullScreenPreview() {
#if VX_PHOTO_EXTENSION
    return;  // the host's window has no full-screen preview
#endif
    auto doc = document();
    auto state = doc ? doc->appState() : nullptr;
    if (!state || doc->mainWindowHasSheet()) return;
    if (!VXAppStateService::isMode(state->currentMode(), {VXModeHand, VXModeBrush})) return;
    state->transitStart(VXModeHand);
    state->transitRelease(vxTransitLabel());
    doc->setImageFullScreen(!doc->isImageFullScreen());
}

void VXUIReaction::reactionVXUIIdDodgeBurnLightenDarken() {
    auto doc = document();
    if (!doc) return;
    const int64_t s = doc->dodgeBurnState();
    if (s == 1) doc->dodgeBurnSetState(2);
    else if (s == 2) doc->dodgeBurnSetState(1);
}

bool VXUIReaction::reactionEffectIdentifier(const std::string& effectIdentifier, const std::string& parameterIdentifier,
                                            double deltaValue) {
    auto doc = document();
    auto parameter = doc ? doc->effectParameter(parameterIdentifier, effectIdentifier) : nullptr;
    if (!parameter) return false;
    double v = parameter->value() + deltaValue;
    if (v > parameter->maxValue()) v = parameter->maxValue();
    if (v < parameter->minValue()) v = parameter->minValue();
    parameter->setContinuousChangedValue(v);
    return true;
}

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
    post(kVXChangeEffectTabGroup, doc->effectIdentity(*effectIdentifier), {{"tabName", *tabName}});
    post(kVXScrollToEffectNotification, mainModel_.lock().get() ? vxIdentity(mainModel_.lock().get()) : nullptr,
         {{"effectID", *effectIdentifier}});
}

VX_REGISTER_CLASS(VXUIReaction)
