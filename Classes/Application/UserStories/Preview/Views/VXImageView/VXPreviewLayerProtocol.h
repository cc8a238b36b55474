#pragma once

#include <memory>

#include "Classes/Common/VXCanvasImage.h"
#include "Platform/Foundation/Geometry.h"

class VXPreviewLayerDelegate {
public:
    virtual ~VXPreviewLayerDelegate() = default;
    virtual bool previewLayerShoulApplyMagnificationFilterNearest(const void* layer) = 0;
};

// A layer that shows a rendered preview, replaced whole or patched by region.
class VXPreviewLayerProtocol {
public:
    virtual ~VXPreviewLayerProtocol() = default;
    // The zero rectangle stands for a whole new image.
    virtual void updateWithImage(const std::shared_ptr<VXCanvasImage>& image, const ns::Rect& inRect) = 0;
    virtual void updateMagnificationFilter() = 0;
    std::shared_ptr<VXPreviewLayerDelegate> previewDelegate() const { return previewDelegate_.lock(); }
    void setPreviewDelegate(const std::shared_ptr<VXPreviewLayerDelegate>& d) { previewDelegate_ = d; }

private:
    std::weak_ptr<VXPreviewLayerDelegate> previewDelegate_;
};
