// oneTBB before Qt: Qt's "emit" macro breaks its headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewGLLayer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cmath>

namespace {
constexpr unsigned kGLQuads = 0x0007;
constexpr unsigned kGLTexture2D = 0x0DE1;
}  // namespace

VXPreviewGLLayer::~VXPreviewGLLayer() {
    if (tex_ == 0) return;
    if (auto* ctx = QOpenGLContext::currentContext()) {
        GLuint t = tex_;
        ctx->functions()->glDeleteTextures(1, &t);
    }
}

void VXPreviewGLLayer::copyRegion(float* dst, int64_t W, int64_t H, const float* src, int64_t w, int64_t h,
                                  const ns::Rect& R, bool parallel) {
    const int64_t x0 = int64_t(std::trunc(R.origin.x)), x1 = int64_t(std::trunc(R.origin.x + R.size.width));
    const int64_t y0 = int64_t(std::trunc(double(H) - (R.origin.y + R.size.height)));
    const int64_t rows = int64_t(std::trunc(double(H) - R.origin.y)) - y0;
    const int64_t dstCount = W * H * 3, srcCount = h * w * 3;
    auto copyRow = [&](int64_t r) {
        for (int64_t x = std::max<int64_t>(x0, 0); x < std::min(x1, W); ++x) {
            const int64_t s = 3 * (r * w + x - x0), d = 3 * ((y0 + r) * W + x);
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
    tbb::parallel_for(tbb::blocked_range<int64_t>(0, rows, 1), [&](const tbb::blocked_range<int64_t>& range) {
        for (int64_t r = range.begin(); r != range.end(); ++r) copyRow(r);
    });
}

void VXPreviewGLLayer::updateWithImage(const std::shared_ptr<VXCanvasImage>& image, const ns::Rect& r) {
    if (r == ns::Rect()) {
        image_ = image;
        pixels_.clear();
        if (image && image->floatImageData())
            pixels_.assign(image->floatImageData(), image->floatImageData() + 3 * image->imageWidth() * image->imageHeight());
    } else if (image_ && !pixels_.empty() && image && image->floatImageData()) {
        copyRegion(pixels_.data(), int64_t(image_->imageWidth()), int64_t(image_->imageHeight()), image->floatImageData(),
                   int64_t(image->imageWidth()), int64_t(image->imageHeight()), r);
    }
    setNeedsDisplayInRect(r);
}

void VXPreviewGLLayer::updateMagnificationFilter() {
    auto d = previewDelegate();
    setMagnificationFilterNearest(d && d->previewLayerShoulApplyMagnificationFilterNearest(this));
}

VXPreviewGLLayer::TextureStep VXPreviewGLLayer::nextTextureStep() const {
    if (!image_ || pixels_.empty()) return TextureStep::None;
    if (tex_ != 0 && int64_t(image_->imageWidth()) == oldWidth_ && int64_t(image_->imageHeight()) == oldHeight_)
        return TextureStep::Replace;
    return TextureStep::Create;
}

void VXPreviewGLLayer::drawInCGLContext() {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    const TextureStep step = nextTextureStep();
    if (!ctx || step == TextureStep::None) return;
    QOpenGLFunctions* gl = ctx->functions();
    const GLsizei W = GLsizei(image_->imageWidth()), H = GLsizei(image_->imageHeight());
    GLuint t = tex_;
    if (step == TextureStep::Replace) {
        gl->glBindTexture(GL_TEXTURE_2D, t);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGB, GL_FLOAT, pixels_.data());
    } else {
        if (t != 0) gl->glDeleteTextures(1, &t);
        gl->glGenTextures(1, &t);
        gl->glBindTexture(GL_TEXTURE_2D, t);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGB, GL_FLOAT, pixels_.data());
    }
    oldWidth_ = W;
    oldHeight_ = H;
    tex_ = t;
    // The fixed-function quad; its entry points come from the context, the library is not linked.
    using Fn0 = void (*)();
    using Fn1u = void (*)(unsigned);
    using Fn2f = void (*)(float, float);
    auto enable = reinterpret_cast<Fn1u>(ctx->getProcAddress("glEnable"));
    auto begin = reinterpret_cast<Fn1u>(ctx->getProcAddress("glBegin"));
    auto end = reinterpret_cast<Fn0>(ctx->getProcAddress("glEnd"));
    auto texCoord = reinterpret_cast<Fn2f>(ctx->getProcAddress("glTexCoord2f"));
    auto vertex = reinterpret_cast<Fn2f>(ctx->getProcAddress("glVertex2f"));
    if (!enable || !begin || !end || !texCoord || !vertex) return;  // a core-only context has none
    enable(kGLTexture2D);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, t);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnificationFilterNearest() ? GL_NEAREST : GL_LINEAR);
    begin(kGLQuads);
    texCoord(0, 1); vertex(-1, -1);
    texCoord(0, 0); vertex(-1, 1);
    texCoord(1, 0); vertex(1, 1);
    texCoord(1, 1); vertex(1, -1);
    end();
    gl->glFlush();
}
