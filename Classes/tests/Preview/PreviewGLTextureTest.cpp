/*
 * Runs the preview layer against a real headless GL context, checking the texture it uploads and
 * where its quad lands. The GL functions are looked up by name at run time, and the same lookup is
 * handed to the layer as its resolver. Data goes in through updateWithImage and reaches the GL in
 * drawWithResolver, so a test draws before it reads anything back. One test reads the texture
 * itself, the other reads pixels from an offscreen framebuffer. Both skip where no GL context can
 * be made.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewGLLayer.h"
#include "support/HeadlessGLContext.h"

namespace {

void* resolve(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// The texture as the GL holds it, RGB floats of level 0.
std::vector<float> readTexture(unsigned tex, int w, int h) {
    auto bind = reinterpret_cast<void (*)(unsigned, unsigned)>(resolve("glBindTexture"));
    auto get = reinterpret_cast<void (*)(unsigned, int, unsigned, unsigned, void*)>(resolve("glGetTexImage"));
    // Starts at -1, outside the colours used here, so a read that writes nothing fails the
    // comparisons. Rows of floats are multiples of 4 bytes, so GL's default row alignment adds no
    // padding.
    std::vector<float> out(size_t(3 * w * h), -1.0f);
    // The texture stays bound afterwards.
    bind(0x0DE1, tex);
    get(0x0DE1, 0, 0x1907, 0x1406, out.data());
    return out;
}

TEST(PreviewGLTexture, MadeOnceThenReplacedInPlaceAndRemadeForANewSize) {
    vxtest::HeadlessGLContext context;
    if (!context.current()) GTEST_SKIP() << "no OpenGL context: " << context.noDisplay() << context.error();
    VXPreviewGLLayer layer;
    // 4 × 2 pixels of 3 channels make the 24 floats. The empty rectangle means the whole picture,
    // not a patch.
    layer.updateWithImage(VXCanvasImage::withFloatPixels(4, 2, std::vector<float>(24, 0.25f)), {});
    layer.drawWithResolver(resolve);
    const unsigned first = layer.tex();
    // Fatal, because the checks below compare with this texture and read it.
    ASSERT_NE(first, 0u);
    EXPECT_EQ(layer.oldWidth(), 4);
    EXPECT_EQ(layer.oldHeight(), 2);
    EXPECT_EQ(layer.nextTextureStep(), VXPreviewGLLayer::TextureStep::Replace);

    // A one-pixel patch at the bottom left (y from the bottom): the texture's second row.
    layer.updateWithImage(VXCanvasImage::withFloatPixels(1, 1, {1.0f, 0.5f, 0.0f}), ns::Rect(0, 0, 1, 1));
    layer.drawWithResolver(resolve);
    // The same name shows that the patch went into the existing texture.
    EXPECT_EQ(layer.tex(), first);
    const std::vector<float> t = readTexture(first, 4, 2);
    // The unsized RGBA texture keeps 8 bits a channel.
    constexpr float q = 1.0f / 255;
    // Second row, first texel: one row of 4 texels times 3 channels puts it at index 12.
    EXPECT_NEAR(t[3 * 4 + 0], 1.0f, q);
    EXPECT_NEAR(t[3 * 4 + 1], 0.5f, q);
    EXPECT_NEAR(t[3 * 4 + 2], 0.0f, q);
    // The neighbours above and to the right, at index 0 and index 3, must keep the old grey.
    EXPECT_NEAR(t[0], 0.25f, q);
    EXPECT_NEAR(t[3 * 1], 0.25f, q);

    layer.updateWithImage(VXCanvasImage::withFloatPixels(2, 2, std::vector<float>(12, 0.75f)), {});
    // Asked before the draw: the stored size is still 4 × 2, so the 2 × 2 image calls for a new
    // texture.
    EXPECT_EQ(layer.nextTextureStep(), VXPreviewGLLayer::TextureStep::Create);
    layer.drawWithResolver(resolve);
    EXPECT_EQ(layer.oldWidth(), 2);
    // Index 9 is the red of the last texel, 3 * (1 * 2 + 1). The name is asked for again, since
    // the texture has been remade.
    EXPECT_NEAR(readTexture(layer.tex(), 2, 2)[9], 0.75f, q);
}

TEST(PreviewGLTexture, PlacedQuadCoversTheLayerBoundsTopRowUp) {
    vxtest::HeadlessGLContext context(true);
    if (!context.current()) GTEST_SKIP() << "no OpenGL context: " << context.noDisplay() << context.error();
    using Gen = void (*)(int, unsigned*);
    using Bind = void (*)(unsigned, unsigned);
    auto genFramebuffers = reinterpret_cast<Gen>(resolve("glGenFramebuffers"));
    auto bindFramebuffer = reinterpret_cast<Bind>(resolve("glBindFramebuffer"));
    auto genRenderbuffers = reinterpret_cast<Gen>(resolve("glGenRenderbuffers"));
    auto bindRenderbuffer = reinterpret_cast<Bind>(resolve("glBindRenderbuffer"));
    auto storage = reinterpret_cast<void (*)(unsigned, unsigned, int, int)>(resolve("glRenderbufferStorage"));
    auto attach = reinterpret_cast<void (*)(unsigned, unsigned, unsigned, unsigned)>(resolve("glFramebufferRenderbuffer"));
    auto viewport = reinterpret_cast<void (*)(int, int, int, int)>(resolve("glViewport"));
    auto clearColor = reinterpret_cast<void (*)(float, float, float, float)>(resolve("glClearColor"));
    auto clear = reinterpret_cast<void (*)(unsigned)>(resolve("glClear"));
    auto readPixels = reinterpret_cast<void (*)(int, int, int, int, unsigned, unsigned, void*)>(resolve("glReadPixels"));
    if (!genFramebuffers || !resolve("glBegin")) GTEST_SKIP() << "no fixed-function OpenGL here";
    // The 64 × 64 target gives the pixel positions below a fixed meaning, whatever surface the
    // context has.
    unsigned fbo = 0, rbo = 0;
    genFramebuffers(1, &fbo);
    bindFramebuffer(0x8D40, fbo);
    genRenderbuffers(1, &rbo);
    bindRenderbuffer(0x8D41, rbo);
    storage(0x8D41, 0x8058, 64, 64);  // RGBA8
    attach(0x8D40, 0x8CE0, 0x8D41, rbo);
    viewport(0, 0, 64, 64);
    clearColor(0, 0, 0, 1);
    clear(0x4000);

    // A 4 × 2 picture, top row red and bottom row blue, on bounds (0, 0, 4, 2) that the matrix
    // puts on pixels 16…48 across and 16…32 up.
    std::vector<float> px(24, 0.0f);
    for (int x = 0; x < 4; ++x) {
        px[size_t(3 * x)] = 1.0f;
        px[size_t(3 * (4 + x) + 2)] = 1.0f;
    }
    VXPreviewGLLayer layer;
    layer.setBounds(ns::Rect(0, 0, 4, 2));
    layer.setMagnificationFilterNearest(true);  // texel edges stay sharp
    layer.updateWithImage(VXCanvasImage::withFloatPixels(4, 2, px), {});
    // Column by column, with the shift in the last four. x = 4 gives 4 * 0.25 - 0.5 = 0.5, and
    // (0.5 + 1) * 32 is pixel 48; y = 2 gives 0, which is pixel 32.
    const float m[16] = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, -0.5f, -0.5f, 0, 1};
    layer.drawWithResolver(resolve, m);
    // Reads one pixel, with y counted from the bottom, and leaves out alpha.
    auto at = [&](int x, int y) {
        unsigned char rgba[4] = {};
        readPixels(x, y, 1, 1, 0x1908, 0x1401, rgba);
        return std::vector<int>{rgba[0], rgba[1], rgba[2]};
    };
    // The rows meet at y = 24, so 28 lies in the upper one and 20 in the lower. A picture drawn
    // upside down would swap the two colours.
    EXPECT_EQ(at(32, 28), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(32, 20), (std::vector<int>{0, 0, 255}));
    // Left of and below the quad, then right of it: the clear colour must be untouched.
    EXPECT_EQ(at(8, 8), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(at(52, 24), (std::vector<int>{0, 0, 0}));
}

}  // namespace
