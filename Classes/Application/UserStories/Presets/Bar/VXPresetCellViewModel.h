#pragma once

#include <memory>
#include <string>

#include <Platform/ImageIO/NSImage.h>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXClasses/VXAbstractModel.h"

class VXPreset;
class VXPresetCellViewModel;
class VXThumbnailGenerating;

// What a preset cell hears from its model.
class VXPresetCellViewModelObservingProtocol : public virtual VXModelObserver {
public:
    virtual void didChangePreset(VXPresetCellViewModel&) {}
    virtual void didUpdateThumbnailImage(VXPresetCellViewModel&) {}
};

// One preset of the presets bar: its thumbnail, rendered in the background, and the file
// actions of its context menu. Main thread; the layers of every cell's thumbnail are built one
// at a time on one shared queue.
class VXPresetCellViewModel : public VXAbstractModel, public std::enable_shared_from_this<VXPresetCellViewModel> {
public:
    static std::shared_ptr<VXPresetCellViewModel> initWithPreset(const std::shared_ptr<VXPreset>& preset,
                                                                 const std::string& imageKey, ns::Size imageSize,
                                                                 const std::shared_ptr<VXThumbnailGenerating>& generator);
    ~VXPresetCellViewModel() override;

    const std::shared_ptr<VXPreset>& preset() const { return preset_; }
    void setPreset(const std::shared_ptr<VXPreset>& preset);
    const std::string& thumbnailImageKey() const { return thumbnailImageKey_; }
    ns::Size thumbnailSize() const { return thumbnailSize_; }
    // Takes effect with the next render.
    void setThumbnailSize(ns::Size size) { thumbnailSize_ = size; }
    const imageio::NSImage& renderedImage() const { return renderedImage_; }
    void setRenderedImage(const imageio::NSImage& image);
    // Shown until the first render arrives.
    void setTemporaryImage(const imageio::NSImage& image);

    std::string presetName() const;
    bool supportRenaming() const { return preset_ != nullptr; }
    bool isFavoritePreset() const;
    bool isEditablePreset() const;

    void renderThumbnail();
    void cancelThumbnailRender() { setRenderOperation(nullptr); }
    void resetThumbnail();
    const std::shared_ptr<ns::Operation>& renderOperation() const { return renderOperation_; }
    void setRenderOperation(const std::shared_ptr<ns::Operation>& operation);

    void setPresetName(const std::string& name);
    void showPresetInFinder();
    void deletePreset();
    bool exportPresetToURL(const ns::URL& url, ns::Error* error);

    // The queue every cell model's layer building shares.
    static ns::OperationQueue& sharedQueue();

private:
    VXPresetCellViewModel() = default;

    std::shared_ptr<VXPreset> preset_;
    std::string thumbnailImageKey_;
    imageio::NSImage renderedImage_;
    std::shared_ptr<VXThumbnailGenerating> thumnailManager_;
    std::shared_ptr<ns::Operation> renderOperation_;
    std::shared_ptr<ns::Operation> buildOperation_;
    ns::Size thumbnailSize_;
};
