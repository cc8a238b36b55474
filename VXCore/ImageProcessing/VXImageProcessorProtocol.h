#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/URL.h"
#include "VXCore/ImageProcessing/VXParentLayerProtocol.h"

class VXIPLayer;
class VXTCropDescription;
class VXImageProtocol;
class VXHistoryManagerProtocol;

// Posted with the processor as object when its orientation changes.
extern const char* const kVXImageProcessorImageOrientationDidChange;
extern const char* const kVXImageProcessorHardStateStartChangeNotification;

// (preview, thumbnail, original region, state hash, size, rectangle); the empty result is
// three empty images, no hash, a zero size and a zero rectangle.
using VXImageProcessCompletion =
    std::function<void(std::shared_ptr<VXImageProtocol>, std::shared_ptr<VXImageProtocol>,
                       std::shared_ptr<VXImageProtocol>, std::optional<std::string>, ns::Size, ns::Rect)>;

// A document's image processor as its layers see it: the parent of the top-level layers, the
// owner of the serial processing queue and the history (through VXParentProtocol), and the
// holder of the layer list. The processor itself completes this interface.
class VXImageProcessorProtocol : public VXParentLayerProtocol {
public:
    static constexpr const char* protocolName = "VXImageProcessorProtocol";
    // The top-level layers, in order.
    virtual std::vector<std::shared_ptr<VXIPLayer>> layers() const = 0;
    // The layer holding the document's picture; null before one is loaded.
    virtual std::shared_ptr<VXIPLayer> initialLayer() const = 0;
    // The working canvas; zero while there is none.
    virtual ns::Size canvasSize() const { return {}; }
    // The document's crop; null for none.
    virtual const std::shared_ptr<VXTCropDescription>& cropDescription() const {
        static const std::shared_ptr<VXTCropDescription> none;
        return none;
    }
    // Held off while a texture loads, so that observers see one change at the end.
    virtual void setPostStateNotificationsSuspended(bool /*suspended*/) {}
    // Counts running work (renders, texture loads).
    virtual void increaseProcessingCounter() {}
    virtual void decreaseProcessingCounter() {}

    // What a document asks of its processor. A processor that cannot load answers the empty
    // result at once.
    virtual void loadImageFromURLs(const std::vector<ns::URL>& /*urls*/, const VXImageProcessCompletion& completion) {
        if (completion) completion(nullptr, nullptr, nullptr, std::nullopt, ns::Size{}, ns::Rect{});
    }
    virtual bool isInvalid() const { return false; }
    virtual void cancelProcessingQueue() {}
    virtual void cancelImageReader() {}
    virtual void setHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& /*manager*/) {}
    // 1 to 8 as in EXIF.
    virtual uint64_t orientation() const { return 1; }
    virtual std::shared_ptr<VXIPLayer> activeLayer() const { return nullptr; }
    virtual void setEditedLayer(const std::shared_ptr<VXIPLayer>& /*layer*/) {}
    // The merged layer, or none.
    virtual void mergeLayersWithIndexes(const std::vector<std::size_t>& /*indexes*/, uint64_t /*leaveState*/,
                                        std::function<void(std::shared_ptr<VXIPLayer>)> completion) {
        if (completion) completion(nullptr);
    }
};
