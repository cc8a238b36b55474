#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Platform/ImageIO/NSImage.h>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/OperationQueue.h"

class VXIPLayer;
class VXImageProcessorProtocol;

// What a preset cell's model asks of the thumbnail maker.
class VXThumbnailGenerating {
public:
    using Layers = std::vector<std::shared_ptr<VXIPLayer>>;
    // Main thread; an empty image when nothing could be rendered.
    using Completion = std::function<void(const imageio::NSImage& image)>;

    virtual ~VXThumbnailGenerating() = default;
    virtual std::shared_ptr<VXImageProcessorProtocol> presetProcessor() const = 0;
    // The operation that ends the work (it can be cancelled); none without a preset processor,
    // and then the completion is never called.
    virtual std::shared_ptr<ns::Operation> createThumbnailFromLayers(const Layers& layers, ns::Size fitSize,
                                                                    const std::string& cacheKey, Completion completion) = 0;
    virtual void resetCachedImageForKey(const std::string& key) = 0;
};

// What a picture operation leaves behind: its image, empty when there is none.
class VXThumbnailFetching {
public:
    virtual ~VXThumbnailFetching() = default;
    virtual imageio::NSImage image() const = 0;
};
