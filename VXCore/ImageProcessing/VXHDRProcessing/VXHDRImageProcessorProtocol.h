#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"

class VXIPLayer;

// Posted on the main thread (object: the processor) whenever the middle bracket is replaced.
extern const char* const kVXImageProcessorMiddleBracketDataUpdated;
extern const char* const kVXImageProcessorSelectPreset;

// What the injector asks for when it wants an HDR document's processor: a layered-editor
// processor with bracket files, merge options and the brackets' exposure values.
class VXHDRImageProcessorProtocol {
public:
    static constexpr const char* protocolName = "VXHDRImageProcessorProtocol";
    virtual ~VXHDRImageProcessorProtocol() = default;

    virtual std::shared_ptr<VXHDRSettingsProtocol> hdrSettings() const = 0;
    virtual void setHdrSettings(std::shared_ptr<VXHDRSettingsProtocol> settings) = 0;
    virtual const std::vector<std::string>& paths() const = 0;
    virtual void setPaths(std::vector<std::string> paths) = 0;
    virtual std::optional<std::vector<double>> hdrEVValues() = 0;
    virtual void createBracketImageLayerAtIndex(std::size_t index, const std::string& name, const ns::URL& url,
                                                std::function<void(std::shared_ptr<VXIPLayer>)> completion) = 0;
};
