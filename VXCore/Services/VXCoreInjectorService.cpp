/*
 * Turns a protocol into an engine or model object by comparing it with one known interface after
 * another. The plain call is a fixed chain of such tests. The call with parameters takes an image
 * URL or a platform image out of the dictionary and builds the object around it; when a processor
 * gets no usable URL, it goes back to a maker passed in as a function pointer. A protocol that the
 * called method does not know gives null.
 */
#include "VXCore/Services/VXCoreInjectorService.h"

#include <Platform/ImageIO/NSImage.h>

#include "Platform/Foundation/URL.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRProcessor.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXTarsel18Processor.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXVel18Processor.h"
#include "VXCore/ImageProcessing/VXVel17Processor/VXVel17Processor.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Settings/VXLayerSettings.h"

const char* const kVXInjectorVexaImageUrlKey = "VXVexaImageUrl";
const char* const kVXInjectorNSImageKey = "NSImageKey";

namespace {

// The URL as callers hand it: a URL object, or its text (a path or a file URL).
std::optional<ns::URL> urlParameter(const ns::Dictionary& params) {
    const ns::Value* v = ns::find(params, kVXInjectorVexaImageUrlKey);
    if (!v) return std::nullopt;
    // A URL object is taken as it is and text is tried next; a value of another type counts as a
    // missing one.
    if (auto url = v->objectAs<ns::URL>()) return *url;
    if (const std::string* text = v->asString()) {
        if (text->rfind("file:", 0) == 0) return ns::URL::URLWithString(*text);
        return ns::URL::fileURLWithPath(*text);
    }
    return std::nullopt;
}

template <class P>
bool is(const VXProtocol& protocol) {
    return protocol == protocolOf<P>();
}

}  // namespace

std::shared_ptr<VXObject> VXCoreInjectorService::makeInstanceByProtocol(const VXProtocol& protocol) {
    if (is<VXLayerSettingsProtocol>(protocol)) {
        // Shared for the process: handed out without ownership.
        auto& settings = const_cast<VXLayerSettings&>(VXLayerSettings::settings());
        // Aliasing an empty shared_ptr gives a non-null pointer without a control block: releasing
        // it never deletes the settings, use_count() is 0, and a weak_ptr made from it is expired
        // at once.
        return std::shared_ptr<VXObject>(std::shared_ptr<VXObject>(), static_cast<VXObject*>(&settings));
    }
    if (is<VXImageProcessorProtocol>(protocol)) return VXVexaProcessor::init();
    if (is<VXHDRImageProcessorProtocol>(protocol)) return VXHDRProcessor::init();
    if (is<VXTarsel18ImageProcessorProtocol>(protocol)) return VXTarsel18Processor::init();
    if (is<VXVel18ImageProcessorProtocol>(protocol)) return VXVel18Processor::init();
    if (is<VXVel17ImageProcessorProtocol>(protocol)) return VXVel17Processor::init();
    if (is<VXHDRSettingsProtocol>(protocol)) return VXHDRSettings::defaultSettings();
    if (is<VXPresetModelProtocol>(protocol)) return std::make_shared<VXPreset>();
    if (is<VXLayerStateModelProtocol>(protocol)) return std::make_shared<VXLayerState>();
    if (protocol == "VXPresetGroupModelProtocol") return VXPresetGroup::initWithDic({});
    if (is<VXWorkspaceModelProtocol>(protocol)) return std::make_shared<VXWorkspace>();
    if (is<VXLayerProtocol>(protocol)) return VXIPLayerFactory::layer();
    if (is<VXHistoryManagerProtocol>(protocol)) return VXHistoryManager::create();
    return nullptr;
}

std::shared_ptr<VXObject> VXCoreInjectorService::makeInstanceByProtocolWithParams(const VXProtocol& protocol,
                                                                                  const ns::Dictionary& params,
                                                                                  Maker receiver) {
    const bool vel17 = is<VXVel17ImageProcessorProtocol>(protocol);
    if (vel17 || is<VXImageProcessorProtocol>(protocol)) {
        const auto url = urlParameter(params);
        // A null receiver is allowed and makes the result null.
        if (!url) return receiver ? receiver(protocol) : nullptr;
        if (!vel17) return VXVexaProcessor::initWithURL(*url);
        auto processor = VXVel17Processor::init();
        // A failed load still returns the processor, only without an initial layer, so a non-null
        // result does not prove that the image was read.
        if (auto layer = processor->loadImageFromURL(*url)) processor->setInitialLayer(layer);
        return processor;
    }
    if (is<VXImageProtocol>(protocol)) {
        const ns::Value* v = ns::find(params, kVXInjectorNSImageKey);
        // A missing key and a value that is not a platform image both end as null here.
        const auto image = v ? v->objectAs<imageio::NSImage>() : nullptr;
        return image ? VXIPImage::initWithNSImage(*image) : nullptr;
    }
    return nullptr;
}
