#pragma once

#include <memory>

class VXImageProcessorProtocol;
class VXThumbnailManager;

// The presets bar as the thumbnail manager asks it; every answer has a default. Main thread.
class VXThumbnailManagerDelegate {
public:
    virtual ~VXThumbnailManagerDelegate() = default;
    // True schedules the refresh of an update request.
    virtual bool thumbnailManagerShouldDiscardPreviousUpdate(VXThumbnailManager&) { return true; }
    virtual void thumbnailManagerWillBeginUpdate(VXThumbnailManager&) {}
    virtual bool thumbnailManagerShouldBeginUpdate(VXThumbnailManager&) { return true; }
    // The document's processor to copy; none leaves nothing to render on.
    virtual std::shared_ptr<VXImageProcessorProtocol> thumbnailManagerWantsImageProcessor(VXThumbnailManager&) {
        return nullptr;
    }
    virtual void thumbnailManagerDidUpdate(VXThumbnailManager&) {}
};
