#pragma once

#include <functional>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXPreviewLayerProtocol.h"
#include "Platform/AppKit/Qt/Layer.h"

// The raster preview: either a whole image shown through a fresh backing picture, or that
// picture patched region by region.
class VXPreviewLayer : public ns::Layer, public VXPreviewLayerProtocol {
public:
    VXPreviewLayer();

    void updateWithImage(const std::shared_ptr<VXCanvasImage>& image, const ns::Rect& inRect) override;
    void updateMagnificationFilter() override {}
    // The picture being patched, as an image; made from it on demand.
    std::shared_ptr<VXCanvasImage> currentImage();
    void createCGLayerWithCGImage(const QImage& image);
    void drawInContext(QPainter& painter) override;

    const QImage& cgLayer() const { return cgLayer_; }
    void setCgLayer(const QImage& layer) { cgLayer_ = layer; }
    const std::shared_ptr<VXCanvasImage>& contentImage() const { return contentImage_; }
    void setContentImage(const std::shared_ptr<VXCanvasImage>& image) { contentImage_ = image; }

    // Whether a mouse button is held; the application's state unless replaced (tests).
    static void setMouseButtonsHeldProvider(std::function<bool()> provider);

    void setBounds(const ns::Rect& bounds) override;

private:
    std::shared_ptr<VXCanvasImage> currentImage_;
    QImage cgLayer_;
    std::shared_ptr<VXCanvasImage> contentImage_;
};
