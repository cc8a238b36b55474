/*
 * Looks its key up when the queue runs it and keeps the result under a mutex for readers on other
 * threads; the cache is held by reference and must outlive the operation.
 */
#pragma once

#include <mutex>
#include <string>

#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailGenerating.h"

class VXImageCache;

// Reads one rendered thumbnail back from the image cache.
class VXThumbnailCacheFetchOperation : public ns::Operation, public VXThumbnailFetching {
public:
    VXThumbnailCacheFetchOperation(std::string key, VXImageCache& imageCache);
    imageio::NSImage image() const override;

protected:
    void main() override;

private:
    std::string key_;
    VXImageCache& imageCache_;
    mutable std::mutex mutex_;
    imageio::NSImage image_;
};
