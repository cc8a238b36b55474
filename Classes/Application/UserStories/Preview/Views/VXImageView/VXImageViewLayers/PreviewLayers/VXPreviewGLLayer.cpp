// oneTBB before Qt: Qt's "emit" macro breaks its headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewGLLayer.h"

#include <QOpenGLContext>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include "Platform/Parallel/ParallelLoops.h"

// Keeps a float RGB copy of an image and shows it either as an OpenGL texture or as an 8-bit
// raster picture. Updates only change the float copy and mark the raster stale; the texture is
// brought up to date by the next draw. renderDirect picks the path: a painter on the OpenGL 2
// engine goes through drawWithResolver, another one gets the cached raster. Each GL draw first
// asks nextTextureStep whether to refill or recreate the texture, uploads, then draws a quad if
// the context has the calls for it. That draw also stores the delete call the destructor uses.
VXPreviewGLLayer::~VXPreviewGLLayer() {
    // The texture belongs to the context that made it; the caller keeps that one current.
    if (tex_ != 0 && deleteTexture_) deleteTexture_(tex_);
}

// Copies a w × h source tile into the W × H destination at R, whose y counts up from the bottom
// while rows in memory run from the top. With H = 100, R.origin.y = 10 and a height of 20, source
// row 0 lands in destination row 70 and 20 rows follow.
void VXPreviewGLLayer::copyRegion(float* dst, int64_t W, int64_t H, const float* src, int64_t w, int64_t h,
                                  const ns::Rect& R, bool parallel) {
    const int64_t x0 = int64_t(std::trunc(R.origin.x)), x1 = int64_t(std::trunc(R.origin.x + R.size.width));
    const int64_t y0 = int64_t(std::trunc(double(H) - (R.origin.y + R.size.height)));
    // The count is the difference of two truncated edges, not a truncated height, so rectangles
    // that share a fractional edge meet without a gap or an overlapping row.
    const int64_t rows = int64_t(std::trunc(double(H) - R.origin.y)) - y0;
    const int64_t dstCount = W * H * 3, srcCount = h * w * 3;
    auto copyRow = [&](int64_t r) {
        // x is clamped to the destination but still offset by x0 in the source: with x0 = -2 the
        // copy starts at source column 2.
        for (int64_t x = std::max<int64_t>(x0, 0); x < std::min(x1, W); ++x) {
            const int64_t s = 3 * (r * w + x - x0), d = 3 * ((y0 + r) * W + x);
            // Drops rows above or below the destination, where d is negative or past the end, and
            // source pixels beyond the tile's buffer.
            if (s < 0 || d < 0 || s + 3 > srcCount || d + 3 > dstCount) continue;
            dst[d] = src[s];
            dst[d + 1] = src[s + 1];
            dst[d + 2] = src[s + 2];
        }
    };
    if (rows <= 0) return;
    if (!parallel) {
        for (int64_t r = 0; r < rows; ++r) copyRow(r);
        return;
    }
    // Each row writes only its own destination row, so the tasks need no locking.
    loops::parallelFor(tbb::blocked_range<int64_t>(0, rows, 1), [&](const tbb::blocked_range<int64_t>& range) {
        for (int64_t r = range.begin(); r != range.end(); ++r) copyRow(r);
    });
}

void VXPreviewGLLayer::updateWithImage(const std::shared_ptr<VXCanvasImage>& image, const ns::Rect& r) {
    // A default rectangle means a full replacement. Any other one patches the tile into the
    // existing floats, and image_ stays the full image because its size describes pixels_.
    if (r == ns::Rect()) {
        image_ = image;
        pixels_.clear();
        // An image without float data leaves pixels_ empty, which the drawing code treats as
        // nothing to show.
        if (image && image->floatImageData())
            pixels_.assign(image->floatImageData(), image->floatImageData() + 3 * image->imageWidth() * image->imageHeight());
    } else if (image_ && !pixels_.empty() && image && image->floatImageData()) {
        copyRegion(pixels_.data(), int64_t(image_->imageWidth()), int64_t(image_->imageHeight()), image->floatImageData(),
                   int64_t(image->imageWidth()), int64_t(image->imageHeight()), r);
    }
    rasterStale_ = true;
    setNeedsDisplayInRect(r);
}

const QImage& VXPreviewGLLayer::raster() const {
    if (!rasterStale_) return raster_;
    // Cleared before the early returns, so an empty result is cached too and not retried until the
    // next update.
    rasterStale_ = false;
    raster_ = QImage();
    if (!image_ || pixels_.empty()) return raster_;
    const int W = int(image_->imageWidth()), H = int(image_->imageHeight());
    raster_ = QImage(W, H, QImage::Format_RGB32);
    if (raster_.isNull()) return raster_;
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<QRgb*>(raster_.scanLine(y));
        const float* src = pixels_.data() + size_t(3) * size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
            // Non-finite values become 0 before they reach lround, the rest are clamped: 0.5 gives
            // 128 and 2.0 gives 255.
            auto c = [](float v) { return std::isfinite(v) ? int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) : 0; };
            row[x] = qRgb(c(src[3 * x]), c(src[3 * x + 1]), c(src[3 * x + 2]));
        }
    }
    return raster_;
}

void VXPreviewGLLayer::renderDirect(QPainter& painter) const {
    if (!image_ || pixels_.empty()) return;
    const ns::Rect b = bounds();
    QPaintEngine* engine = painter.paintEngine();
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (engine && engine->type() == QPaintEngine::OpenGL2 && ctx && painter.device()) {
        const double W = painter.device()->width(), H = painter.device()->height();
        if (!(W > 0 && H > 0)) return;
        const QTransform t = painter.combinedTransform();
        // Layer coordinates → the device's top-left pixel space → clip space.
        const float m[16] = {float(2 * t.m11() / W), float(-2 * t.m12() / H), 0, 0,
                             float(2 * t.m21() / W), float(-2 * t.m22() / H), 0, 0,
                             0, 0, 1, 0,
                             float(2 * t.dx() / W - 1), float(1 - 2 * t.dy() / H), 0, 1};
        // Raw GL calls must stay between this and endNativePainting, which lets Qt restore the
        // state its painter relies on.
        painter.beginNativePainting();
        // The cast is needed because a draw uploads the texture and updates tex_ and the stored
        // size.
        const_cast<VXPreviewGLLayer*>(this)->drawWithResolver(
            [ctx](const char* name) { return reinterpret_cast<void*>(ctx->getProcAddress(name)); }, m);
        painter.endNativePainting();
        return;
    }
    const QImage& img = raster();
    if (img.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !magnificationFilterNearest());
    // Moves to the layer's upper edge and flips y, so image row 0 ends up at the top of a layer
    // whose y runs up.
    painter.translate(b.origin.x, b.origin.y + b.size.height);
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, b.size.width, b.size.height), img);
    painter.restore();
}

void VXPreviewGLLayer::updateMagnificationFilter() {
    auto d = previewDelegate();
    // Without a delegate the filter is linear. The GL path reads the flag at draw time, so a
    // change needs no new texture.
    setMagnificationFilterNearest(d && d->previewLayerShoulApplyMagnificationFilterNearest(this));
}

VXPreviewGLLayer::TextureStep VXPreviewGLLayer::nextTextureStep() const {
    if (!image_ || pixels_.empty()) return TextureStep::None;
    // glTexSubImage2D cannot resize a texture, so refilling needs the same size: after a 640 × 480
    // draw, an 800 × 480 image gives Create.
    if (tex_ != 0 && int64_t(image_->imageWidth()) == oldWidth_ && int64_t(image_->imageHeight()) == oldHeight_)
        return TextureStep::Replace;
    return TextureStep::Create;
}

void VXPreviewGLLayer::drawInCGLContext() {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) return;
    drawWithResolver([ctx](const char* name) { return reinterpret_cast<void*>(ctx->getProcAddress(name)); });
}

void VXPreviewGLLayer::drawWithResolver(const ProcResolver& resolve, const float* layerToClip) {
    const TextureStep step = nextTextureStep();
    if (!resolve || step == TextureStep::None) return;
    using Fn0 = void (*)();
    using Fn1u = void (*)(unsigned);
    using Fn2f = void (*)(float, float);
    using GenOrDelete = void (*)(int, unsigned*);
    using Bind = void (*)(unsigned, unsigned);
    using Parameter = void (*)(unsigned, unsigned, int);
    using Image = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    using SubImage = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    auto fn = [&](const char* name) { return resolve(name); };
    auto genTextures = reinterpret_cast<GenOrDelete>(fn("glGenTextures"));
    auto deleteTextures = reinterpret_cast<GenOrDelete>(fn("glDeleteTextures"));
    auto bindTexture = reinterpret_cast<Bind>(fn("glBindTexture"));
    auto texParameteri = reinterpret_cast<Parameter>(fn("glTexParameteri"));
    auto texImage2D = reinterpret_cast<Image>(fn("glTexImage2D"));
    auto texSubImage2D = reinterpret_cast<SubImage>(fn("glTexSubImage2D"));
    auto activeTexture = reinterpret_cast<Fn1u>(fn("glActiveTexture"));
    auto flush = reinterpret_cast<Fn0>(fn("glFlush"));
    // These calls are required, and the check comes before any state changes. The ones looked up
    // later are optional and only decide whether the quad is drawn.
    if (!genTextures || !deleteTextures || !bindTexture || !texParameteri || !texImage2D || !texSubImage2D ||
        !activeTexture || !flush)
        return;
    constexpr unsigned kTexture2D = 0x0DE1, kMag = 0x2800, kMin = 0x2801, kLinear = 0x2601, kNearest = 0x2600,
                       kRGBA = 0x1908, kRGB = 0x1907, kFloat = 0x1406, kTexture0 = 0x84C0, kQuads = 0x0007;
    const int W = int(image_->imageWidth()), H = int(image_->imageHeight());
    unsigned t = tex_;
    if (step == TextureStep::Replace) {
        bindTexture(kTexture2D, t);
        // Every draw uploads the whole float copy, even if only a region was patched. A pixel
        // takes 12 bytes, so rows need no padding under GL's default 4-byte unpack alignment.
        texSubImage2D(kTexture2D, 0, 0, 0, W, H, kRGB, kFloat, pixels_.data());
    } else {
        if (t != 0) deleteTextures(1, &t);
        genTextures(1, &t);
        bindTexture(kTexture2D, t);
        texParameteri(kTexture2D, kMag, int(kLinear));
        // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture
        // would be incomplete without this.
        texParameteri(kTexture2D, kMin, int(kLinear));
        texImage2D(kTexture2D, 0, int(kRGBA), W, H, 0, kRGB, kFloat, pixels_.data());
    }
    oldWidth_ = W;
    oldHeight_ = H;
    tex_ = t;
    // Captures only the function pointer, so the destructor can delete the texture without the
    // resolver.
    deleteTexture_ = [deleteTextures](unsigned name) { deleteTextures(1, &name); };
    auto enable = reinterpret_cast<Fn1u>(fn("glEnable"));
    auto begin = reinterpret_cast<Fn1u>(fn("glBegin"));
    auto end = reinterpret_cast<Fn0>(fn("glEnd"));
    auto texCoord = reinterpret_cast<Fn2f>(fn("glTexCoord2f"));
    auto vertex = reinterpret_cast<Fn2f>(fn("glVertex2f"));
    using LoadMatrix = void (*)(const float*);
    auto useProgram = reinterpret_cast<Fn1u>(fn("glUseProgram"));
    auto matrixMode = reinterpret_cast<Fn1u>(fn("glMatrixMode"));
    auto pushMatrix = reinterpret_cast<Fn0>(fn("glPushMatrix"));
    auto popMatrix = reinterpret_cast<Fn0>(fn("glPopMatrix"));
    auto loadMatrix = reinterpret_cast<LoadMatrix>(fn("glLoadMatrixf"));
    auto loadIdentity = reinterpret_cast<Fn0>(fn("glLoadIdentity"));
    const bool placed = layerToClip && matrixMode && pushMatrix && popMatrix && loadMatrix && loadIdentity;
    // If a matrix was passed but the matrix calls are missing, the quad is left out rather than
    // stretched over the whole viewport.
    if (enable && begin && end && texCoord && vertex && (placed || !layerToClip)) {
        constexpr unsigned kModelView = 0x1700, kProjection = 0x1701;
        // A painter's shader program would otherwise stay bound over the fixed-function quad.
        if (useProgram) useProgram(0);
        // With identity matrices these corners span the whole viewport.
        float x0 = -1, y0 = -1, x1 = 1, y1 = 1;
        if (placed) {
            const ns::Rect b = bounds();
            x0 = float(b.origin.x), y0 = float(b.origin.y);
            x1 = float(b.origin.x + b.size.width), y1 = float(b.origin.y + b.size.height);
            matrixMode(kProjection);
            pushMatrix();
            // With projection set to identity, layerToClip alone takes the bounds to clip space.
            loadIdentity();
            matrixMode(kModelView);
            pushMatrix();
            loadMatrix(layerToClip);
        }
        enable(kTexture2D);
        activeTexture(kTexture0);
        // The upload bound the texture on whichever unit was active, so it is bound again on unit
        // 0.
        bindTexture(kTexture2D, t);
        texParameteri(kTexture2D, kMag, int(magnificationFilterNearest() ? kNearest : kLinear));
        // The first image row at the top.
        begin(kQuads);
        texCoord(0, 1); vertex(x0, y0);
        texCoord(0, 0); vertex(x0, y1);
        texCoord(1, 0); vertex(x1, y1);
        texCoord(1, 1); vertex(x1, y0);
        end();
        if (placed) {
            // Each mode has its own stack: model-view is still current and is popped first, then
            // projection, and the mode is left on model-view.
            popMatrix();
            matrixMode(kProjection);
            popMatrix();
            matrixMode(kModelView);
        }
    }
    flush();
}
