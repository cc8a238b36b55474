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
    std::vector<float> out(size_t(3 * w * h), -1.0f);
    bind(0x0DE1, tex);
    get(0x0DE1, 0, 0x1907, 0x1406, out.data());
    return out;
}

TEST(PreviewGLTexture, MadeOnceThenReplacedInPlaceAndRemadeForANewSize) {
    vxtest::HeadlessGLContext context;
    if (!context.current()) GTEST_SKIP() << "no OpenGL context: " << context.noDisplay() << context.error();
    VXPreviewGLLayer layer;
    layer.updateWithImage(VXCanvasImage::withFloatPixels(4, 2, std::vector<float>(24, 0.25f)), {});
    layer.drawWithResolver(resolve);
    const unsigned first = layer.tex();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(layer.oldWidth(), 4);
    EXPECT_EQ(layer.oldHeight(), 2);
    EXPECT_EQ(layer.nextTextureStep(), VXPreviewGLLayer::TextureStep::Replace);

    // A one-pixel patch at the bottom left (y from the bottom): the texture's second row.
    layer.updateWithImage(VXCanvasImage::withFloatPixels(1, 1, {1.0f, 0.5f, 0.0f}), ns::Rect(0, 0, 1, 1));
    layer.drawWithResolver(resolve);
    EXPECT_EQ(layer.tex(), first);
    const std::vector<float> t = readTexture(first, 4, 2);
    // The unsized RGBA texture keeps 8 bits a channel.
    constexpr float q = 1.0f / 255;
    EXPECT_NEAR(t[3 * 4 + 0], 1.0f, q);
    EXPECT_NEAR(t[3 * 4 + 1], 0.5f, q);
    EXPECT_NEAR(t[3 * 4 + 2], 0.0f, q);
    EXPECT_NEAR(t[0], 0.25f, q);
    EXPECT_NEAR(t[3 * 1], 0.25f, q);

    layer.updateWithImage(VXCanvasImage::withFloatPixels(2, 2, std::vector<float>(12, 0.75f)), {});
    EXPECT_EQ(layer.nextTextureStep(), VXPreviewGLLayer::TextureStep::Create);
    layer.drawWithResolver(resolve);
    EXPECT_EQ(layer.oldWidth(), 2);
    EXPECT_NEAR(readTexture(layer.tex(), 2, 2)[9], 0.75f, q);
}

}  // namespace
