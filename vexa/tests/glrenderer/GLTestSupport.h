/*
 * Gives the renderer tests a current GL context, an offscreen target, simple source images and
 * ways to undo global changes. The usual path is that GLTest prepares context and loader, the test
 * uploads an RGBImage and draws into a RenderTarget, read() copies the pixels back, and at() or
 * drawnBox() examines that copy. The function table and the program and shader registries are
 * global, which is why GLTableGuard and clearRegistries have to leave them in order for the next
 * test.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/glrenderer/GLLoader.h>
#include <vexa/glrenderer/GLProgram.h>
#include <vexa/glrenderer/GLRenderer.h>
#include <vexa/glrenderer/GLShader.h>
#include <vexa/utils/Log/Log.h>

#include "support/HeadlessGLContext.h"
#include "support/LogCapture.h"
#include "support/TestData.h"

namespace gltest {

using LogCapture = vxtest::LogCapture;

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
inline int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Restores the GL entry points and the uniform setters that a test swaps.
struct GLTableGuard {
    // The copy is made as the guard is constructed, so declare the guard before swapping any
    // entry.
    vexa::GLFunctions functions = vexa::gl;
    // Must have at least as many slots as s_uniformFuncs, because the constructor copies that
    // whole table without a check; enlarge both together.
    std::array<vexa::GLUniformSetter, 15> setters{};
    GLTableGuard() { std::copy(std::begin(vexa::GLProgram::s_uniformFuncs), std::end(vexa::GLProgram::s_uniformFuncs), setters.begin()); }
    // A guard local to the test body ends before the fixture's TearDown, so the registries are
    // emptied through the real functions again.
    ~GLTableGuard() {
        vexa::gl = functions;
        std::copy(setters.begin(), setters.end(), vexa::GLProgram::s_uniformFuncs);
    }
};

// Empties the program and shader registries, deleting their GL objects.
inline void clearRegistries() {
    // The loops below take the first entry until none is left instead of iterating, since each
    // deletion removes the entry an iterator would stand on. They end only because every delete
    // call shrinks its registry.
    vexa::GLRenderer::TearDown();
    while (!vexa::GLProgram::s_programs.empty()) vexa::GLProgram::deleteProgram(vexa::GLProgram::s_programs.begin()->first);
    for (auto& registry : vexa::GLShader::s_shaders)
        while (!registry.empty()) vexa::GLShader::deleteShader(registry.begin()->second);
}

// An RGBA8 framebuffer the draws land in; pixel (x, y) counts from the bottom row.
class RenderTarget {
public:
    RenderTarget(int width, int height) : width_(width), height_(height) {
        using vexa::gl;
        gl.GenTextures(1, &texture_);
        gl.BindTexture(GL_TEXTURE_2D, texture_);
        // A null pointer reserves storage with undefined content, which is why the constructor
        // finishes with clear().
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.GenFramebuffers(1, &fbo_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        complete_ = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // The framebuffer stays bound and the viewport covers it, so later draws land here without
        // further setup.
        gl.Viewport(0, 0, width, height);
        clear();
    }
    ~RenderTarget() {
        using vexa::gl;
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo_);
        gl.DeleteTextures(1, &texture_);
    }
    bool complete() const { return complete_; }
    void clear() {
        // Alpha 0 marks a pixel as untouched, and drawnBox relies on that: anything drawn with
        // alpha 0 is invisible to it.
        vexa::gl.ClearColor(0, 0, 0, 0);
        vexa::gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    // Call this after drawing and before at() or drawnBox(), which look only at the copy. It reads
    // whichever framebuffer is bound at the time.
    void read() {
        pixels_.assign(std::size_t(width_) * height_ * 4, 0);
        // Rows must follow each other without padding, as the index arithmetic in at() assumes.
        vexa::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        vexa::gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    }
    std::array<int, 4> at(int x, int y) const {
        // Four bytes per pixel: with width 10, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92.
        const std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The smallest box [x0, x1) × [y0, y1) around pixels whose alpha is not 0; all 0 when none.
    std::array<int, 4> drawnBox() const {
        // Starts with an inverted box, so the first hit sets all four edges. A single pixel at (3,
        // 2) gives {3, 4, 2, 3}, in the order x0, x1, y0, y1.
        int x0 = width_, y0 = height_, x1 = 0, y1 = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (at(x, y)[3] != 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                }
        // Any hit makes x1 at least 1, so 0 can only mean that nothing was drawn.
        return x1 == 0 ? std::array<int, 4>{0, 0, 0, 0} : std::array<int, 4>{x0, x1, y0, y1};
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    GLuint texture_ = 0, fbo_ = 0;
    bool complete_ = false;
    std::vector<std::uint8_t> pixels_;
};

// A current headless context with the loader initialised; skips only when no EGL display
// opens.
class GLTest : public testing::Test {
protected:
    void SetUp() override {
        if (!context_.noDisplay().empty()) GTEST_SKIP() << context_.noDisplay();
        // Only an absent display skips the test; a display without a usable context is a failure.
        ASSERT_TRUE(context_.current()) << context_.error();
        ASSERT_EQ(vexa::glLoaderInit(), vexa::GLLoaderOk);
    }
    void TearDown() override {
        // TearDown also runs when SetUp skipped or failed, and without a current context the GL
        // deletions must not be attempted. The member context_ is destroyed later, so it is still
        // there for them.
        if (context_.current()) clearRegistries();
    }

    vxtest::HeadlessGLContext context_;
};

// Float RGB pixels, row by row from texture row 0, with every value on the 8-bit grid so the
// texture holds them exactly.
struct RGBImage {
    int width, height;
    std::vector<float> data;
    RGBImage(int w, int h, std::array<int, 3> fill) : width(w), height(h), data(std::size_t(w) * h * 3) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, fill);
    }
    void set(int x, int y, std::array<int, 3> c) {
        float* p = &data[(std::size_t(y) * width + x) * 3];
        // A component of 51 becomes 0.2, which an 8-bit texture stores as 51 again.
        for (int i = 0; i < 3; ++i) p[i] = float(c[i]) / 255.0f;
    }
    std::uint32_t texture() const {
        // Nearest filtering returns single texels unblended, so colours read from the target can
        // be compared exactly.
        return vexa::GLRenderer::CreateTexture(std::uint32_t(width), std::uint32_t(height), data.data(),
                                               vexa::TextureFormat::RGB, vexa::TextureFilter::Nearest,
                                               vexa::TextureFilter::Nearest);
    }
};

}  // namespace gltest
