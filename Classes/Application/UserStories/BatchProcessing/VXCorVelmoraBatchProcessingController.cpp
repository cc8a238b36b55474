/*
 * Sets up the HDR image processor for a batch run from the settings saved by the options step.
 * makeImageProcessor creates the processor and gives it a settings object filled from the options.
 * prepareImageProcessorWithURLs then adapts those settings to a given set of files, because the
 * reference frame depends on how many there are.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXCorVelmoraBatchProcessingController.h"

#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/Services/VXCoreInjectorService.h"

VX_REGISTER_CLASS(VXCorVelmoraBatchProcessingController)

namespace {

// Null when the options do not hold the key; the callers decide what absence means.
const ns::Value* setting(const ns::Dictionary& settings, const char* key) { return ns::find(settings, key); }

}  // namespace

std::shared_ptr<VXImageProcessorProtocol> VXCorVelmoraBatchProcessingController::makeImageProcessor() {
    auto object = VXCoreInjectorService::makeInstanceByProtocol(protocolOf<VXHDRImageProcessorProtocol>());
    // Both pointers refer to the same object and share its ownership. An object that lacks either
    // interface is of no use here, so the result is then null.
    auto processor = std::dynamic_pointer_cast<VXImageProcessorProtocol>(object);
    auto hdr = std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(object);
    if (!processor || !hdr) return nullptr;
    processor->setExportMode(true);
    auto settings = std::dynamic_pointer_cast<VXHDRSettingsProtocol>(
        VXCoreInjectorService::makeInstanceByProtocol(protocolOf<VXHDRSettingsProtocol>()));
    // Without a settings object the processor is still returned; prepareImageProcessorWithURLs
    // supplies defaults if it finds none.
    if (settings) {
        const ns::Dictionary dictionary = batchOptions().imageProcessingSettings;
        // A missing key reads as false here, and as 0 in integerOf below.
        auto boolOf = [&](const char* key) {
            const ns::Value* v = setting(dictionary, key);
            return v && v->boolValue();
        };
        auto integerOf = [&](const char* key) {
            const ns::Value* v = setting(dictionary, key);
            return v ? v->integerValue() : int64_t(0);
        };
        // Aligned unless the user turned it off: the engine's default.
        const ns::Value* alignment = setting(dictionary, kVXVelmoraBatchSettingsAlignment);
        settings->setAlignment(alignment ? alignment->boolValue() : VXHDRSettings::defaultSettings()->alignment());
        settings->setGhostReduction(boolOf(kVXVelmoraBatchSettingsGhostReduction));
        // This is still the popup index, not a frame number; configureHDRSettings replaces it once
        // the files are known.
        settings->setGhostRefImageIdx(integerOf(kVXVelmoraBatchSettingsReferenceImage));
        settings->setGhostAmount(integerOf(kVXVelmoraBatchSettingsAmount));
        settings->setColorDenoise(boolOf(kVXVelmoraBatchSettingsColorDenoise));
        settings->setChromaticAbberationReduction(boolOf(kVXVelmoraBatchSettingsChromaticAberrationReduction));
        settings->setFullOpen(true);
        hdr->setHdrSettings(settings);
    }
    return processor;
}

void VXCorVelmoraBatchProcessingController::prepareImageProcessorWithURLs(const std::vector<ns::URL>& urls) {
    auto hdr = std::dynamic_pointer_cast<VXHDRImageProcessorProtocol>(imageProcessor());
    if (!hdr) return;
    std::shared_ptr<VXHDRSettingsProtocol> settings = hdr->hdrSettings();
    if (!settings) {
        auto defaults = VXHDRSettings::defaultSettings();
        // Matches what makeImageProcessor sets, so the fallback settings differ from the usual
        // ones only in the options.
        defaults->setFullOpen(true);
        settings = defaults;
        hdr->setHdrSettings(settings);
    }
    settings->setSingleImageToneMapping(isToneMappingOn());
    // Runs after the fallback above, so the user's options also override the defaults.
    configureHDRSettings(settings, urls);
}

// Unlike makeImageProcessor, a missing key leaves the current value alone, which preserves
// defaults the options say nothing about.
void VXCorVelmoraBatchProcessingController::configureHDRSettings(const std::shared_ptr<VXHDRSettingsProtocol>& settings,
                                                                 const std::vector<ns::URL>& urls) const {
    if (!settings) return;
    const ns::Dictionary dictionary = batchOptions().imageProcessingSettings;
    if (const ns::Value* v = setting(dictionary, kVXVelmoraBatchSettingsAlignment)) settings->setAlignment(v->boolValue());
    if (const ns::Value* v = setting(dictionary, kVXVelmoraBatchSettingsGhostReduction))
        settings->setGhostReduction(v->boolValue());
    if (const ns::Value* v = setting(dictionary, kVXVelmoraBatchSettingsChromaticAberrationReduction))
        settings->setChromaticAbberationReduction(v->boolValue());
    if (const ns::Value* v = setting(dictionary, kVXVelmoraBatchSettingsColorDenoise))
        settings->setColorDenoise(v->boolValue());
    if (const ns::Value* v = setting(dictionary, kVXVelmoraBatchSettingsAmount)) settings->setGhostAmount(v->integerValue());
    // Turns the popup index into a zero-based frame index. With 5 files, 0, 1 and 2 give frames 0,
    // 2 and 4; with 4 files the middle is frame 2. An empty list or any other popup value gives 0.
    if (const ns::Value* v = setting(dictionary, kVXVelmoraBatchSettingsReferenceImage)) {
        const int64_t count = int64_t(urls.size());
        int64_t frame = 0;
        if (v->integerValue() == 2) frame = count > 0 ? count - 1 : 0;
        if (v->integerValue() == 1) frame = count / 2;
        settings->setGhostRefImageIdx(frame);
    }
}

// A null layer is skipped, and the amount is passed on without clamping.
void VXCorVelmoraBatchProcessingController::applyPresetAmount(double amount, const std::shared_ptr<VXIPLayer>& layer) {
    if (layer) layer->setAmount(amount);
}
