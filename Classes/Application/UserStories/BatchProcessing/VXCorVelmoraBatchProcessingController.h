#pragma once

#include <memory>
#include <vector>

#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingController.h"

class VXHDRSettingsProtocol;

// The HDR product's engine: every item is merged as an HDR image, with the options' merge
// settings; single images are tone-mapped when asked.
class VXCorVelmoraBatchProcessingController : public VXVelmoraBatchProcessingController {
public:
    VXCorVelmoraBatchProcessingController() = default;

    std::shared_ptr<VXImageProcessorProtocol> makeImageProcessor() override;
    void prepareImageProcessorWithURLs(const std::vector<ns::URL>& urls) override;
    void applyPresetAmount(double amount, const std::shared_ptr<VXIPLayer>& layer) override;
    // The options' merge entries onto `settings`; the reference image entry (0 first, 1 middle,
    // 2 last frame) becomes the frame index within `urls`. Absent entries leave it as it was.
    void configureHDRSettings(const std::shared_ptr<VXHDRSettingsProtocol>& settings,
                              const std::vector<ns::URL>& urls) const;
};
