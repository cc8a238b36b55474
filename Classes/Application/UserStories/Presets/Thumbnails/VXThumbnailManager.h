#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailGenerating.h"
#include "Classes/Application/UserStories/Presets/Thumbnails/VXThumbnailManagerDelegate.h"
#include "Platform/Foundation/RunLoop.h"

class VXIPEffect;

// Makes the presets bar's thumbnails: a private copy of the document's processor (the preset
// processor, low resolution, mask display off, without the slow detail effects) renders each
// preset's layers one at a time on a serial queue; rendered pictures are kept in the global image
// cache by the caller's key and handed back turned and cropped to the cell, on the main thread.
// Requests come from the main thread.
class VXThumbnailManager : public VXThumbnailGenerating, public std::enable_shared_from_this<VXThumbnailManager> {
public:
    static constexpr double kRefreshDelay = 0.2;

    static std::shared_ptr<VXThumbnailManager> initWithDelegate(const std::shared_ptr<VXThumbnailManagerDelegate>& delegate);
    ~VXThumbnailManager() override;

    std::shared_ptr<VXThumbnailManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VXThumbnailManagerDelegate>& delegate) { delegate_ = delegate; }

    // With discard the cache is emptied and the pending work dropped first. Bursts within the
    // refresh delay gather into one refresh.
    void updateThumbnails(bool discard);
    bool isAboutToUpdate() const { return refreshThumbnailsTimer_ != nullptr; }
    void cancelThumbnails();
    void refreshThumbnailsTimerFunction();
    void refreshThumbnails();
    // Drops the queued pictures and the preset processor.
    void reset();

    std::shared_ptr<VXImageProcessorProtocol> presetProcessor() const override { return presetProcessor_; }
    void setPresetProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor);

    std::shared_ptr<ns::Operation> createThumbnailFromLayers(const Layers& layers, ns::Size fitSize,
                                                            const std::string& cacheKey, Completion completion) override;
    bool hasImageForCacheKey(const std::string& key) const;
    void resetCachedImageForKey(const std::string& key) override;

    // Removes the left-out effects from the layer and, breadth first, its visible sub-layers.
    static void restrictEffectsIn(const std::shared_ptr<VXIPLayer>& layer);
    // Turned to the EXIF orientation (1 leaves it) and the centred crop filling the size, at that size.
    static imageio::NSImage imageByRotatingImage(const imageio::NSImage& image, uint64_t orientation, ns::Size fitSize);
    static const std::vector<std::string>& restrictedEffectIDs();
    static bool restrictedEffectsPredicate(const VXIPEffect& effect);

    // The serial queue of the pictures, made on first use (tests wait on it).
    std::shared_ptr<ns::OperationQueue> thumbGenerationQueue();

private:
    VXThumbnailManager() = default;
    void scheduleRefresh();

    std::weak_ptr<VXThumbnailManagerDelegate> delegate_;
    std::shared_ptr<VXImageProcessorProtocol> presetProcessor_;
    std::shared_ptr<ns::Timer> refreshThumbnailsTimer_;
    std::shared_ptr<ns::OperationQueue> thumbGenerationQueue_;
};
