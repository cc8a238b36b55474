#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailGenerating.h"
#include "Platform/VXClasses/VXAsyncOperation.h"

// Renders one thumbnail on the preset processor: the operation's layers become the active
// layer's stack, the shorter side of the picture (or of its crop) is rendered at half the longer
// requested side. It stays unfinished until the render has answered, so renders on one serial
// queue never overlap on the processor.
class VXThumbnailGeneratingOperation : public VXAsyncOperation, public VXThumbnailFetching {
public:
    VXThumbnailGeneratingOperation(std::shared_ptr<VXImageProcessorProtocol> processor, ns::Size fitSize,
                                   std::vector<std::shared_ptr<VXIPLayer>> layers);

    imageio::NSImage image() const override;
    // The render size for a picture area of w x h and the requested size.
    static ns::Size renderSize(ns::Size area, ns::Size fitSize);
    // Ends the operation; unless it was cancelled, the active layer's state is reset first.
    void finishRendering();

protected:
    void asyncMain() override;

private:
    std::shared_ptr<VXImageProcessorProtocol> processor_;
    ns::Size fitSize_;
    std::vector<std::shared_ptr<VXIPLayer>> layers_;
    mutable std::mutex mutex_;
    imageio::NSImage image_;
};
