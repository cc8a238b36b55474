#pragma once

#include "Classes/Application/UserStories/Toolbar/Configurators/VXToolConfigurator.h"
#include "Platform/Foundation/Geometry.h"

class VXImageProtocol;

// Posted with the transform settings as object once the free-transform tool is ready.
inline constexpr const char* kVXTransformModeConfigurationDidFinish = "kVXTransformModeConfigurationDidFinish";

// Prepares the free-transform tool: picks the layer, obtains the three pictures the canvas shows
// while the user transforms it (the layer alone, what lies beneath it, its mask), switches the
// document to a temporary history for the mode, ends the "Preparing..." sheet, releases the
// canvas's hold on the transition and announces that the tool is ready.
class VXTransformConfigurator : public VXToolConfigurator {
public:
    // The longer side of the pictures the canvas gets.
    static constexpr double kPictureSide = 1700;

    using VXToolConfigurator::VXToolConfigurator;
    void configure();
    void obtainImageProcessor() override;
    void finishIfNeedConfiguration();

    // The size the grey stand-in background and the mask picture are made at, for a base size
    // (the crop, else the canvas): the stand-in never grows, the mask may.
    static ns::Size placeholderSize(ns::Size base);
    static ns::Size maskSize(ns::Size base);
    // A picture filled with 20 % grey, for a background that did not render.
    static std::shared_ptr<VXImageProtocol> greyPlaceholder(ns::Size size);

    bool previewObtained() const { return previewObtained_; }
    bool backgroundObtained() const { return backgroundObtained_; }
    bool maskObtained() const { return maskObtained_; }
    const std::shared_ptr<VXImageProcessorProtocol>& backgroundProc() const { return backgroundProc_; }

private:
    void processorsArrived(const std::shared_ptr<VXImageProcessorProtocol>& preview,
                           const std::shared_ptr<VXImageProcessorProtocol>& background);
    // Ends the preparation with nothing to transform.
    void giveUp(const char* why);
    ns::Size baseSize() const;

    bool previewObtained_ = false;
    bool backgroundObtained_ = false;
    bool maskObtained_ = false;
    bool finished_ = false;
    std::shared_ptr<VXImageProcessorProtocol> backgroundProc_;
};
