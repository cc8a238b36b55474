#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXPreviewLayerProtocol.h"
#include "Platform/AppKit/Qt/Layer.h"

// The OpenGL preview: one RGB float texture drawn over the whole viewport of the view's GL
// context. The layer keeps its own copy of the image's floats, which region updates patch.
class VXPreviewGLLayer : public ns::Layer, public VXPreviewLayerProtocol {
public:
    enum class TextureStep { None, Replace, Create };

    VXPreviewGLLayer() = default;
    ~VXPreviewGLLayer() override;

    void updateWithImage(const std::shared_ptr<VXCanvasImage>& image, const ns::Rect& inRect) override;
    void updateMagnificationFilter() override;
    // Draws into the current OpenGL context (the caller made it current); nothing without one.
    void drawInCGLContext();
    // The same with the context's entry points found by name (for contexts Qt did not make);
    // a context without the fixed-function calls gets the texture but no quad.
    using ProcResolver = std::function<void*(const char*)>;
    void drawWithResolver(const ProcResolver& resolve) { drawWithResolver(resolve, nullptr); }
    // With a matrix (column-major, from this layer's coordinates to clip space) the texture
    // covers this layer's bounds instead of the whole viewport.
    void drawWithResolver(const ProcResolver& resolve, const float* layerToClip);
    // What the next draw does with the texture.
    TextureStep nextTextureStep() const;

    const std::shared_ptr<VXCanvasImage>& image() const { return image_; }
    // The image's colour space, which the texture's content is in; null without one.
    imageio::ColorSpaceRef colorspace() const { return image_ ? image_->colorSpace() : nullptr; }
    int32_t oldWidth() const { return oldWidth_; }
    int32_t oldHeight() const { return oldHeight_; }
    uint32_t tex() const { return tex_; }
    // The floats the texture is made of: 3 × width × height, rows from the top; empty without.
    const std::vector<float>& pixels() const { return pixels_; }

    // The row copy of a region update; exposed for the benchmark.
    static void copyRegion(float* dst, int64_t W, int64_t H, const float* src, int64_t w, int64_t h,
                           const ns::Rect& rect, bool parallel = true);

protected:
    // In the tree: native drawing on an OpenGL painter, the floats as a raster picture on any
    // other (grabs, offscreen windows).
    void renderDirect(QPainter& painter) const override;

private:
    const QImage& raster() const;

    std::shared_ptr<VXCanvasImage> image_;
    mutable QImage raster_;
    mutable bool rasterStale_ = true;
    std::vector<float> pixels_;
    int32_t oldWidth_ = 0;
    int32_t oldHeight_ = 0;
    uint32_t tex_ = 0;
    std::function<void(unsigned)> deleteTexture_;
};
