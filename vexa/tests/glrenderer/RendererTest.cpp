/*
 * Draws small textures through GLRenderer into a RenderTarget and compares the pixels read back
 * with numbers worked out by hand, with the renderer's own log text as the second witness. A test
 * first needs a GL context from its fixture, then Init, then a target and a texture; after the
 * draw, read() has to come before at() or drawnBox(), because those look at the pixels fetched
 * last. Programs, geometries and the GL function table vexa::gl are static state shared by the
 * renderer and the tests. Some tests therefore swap a table entry for a function of their own to
 * watch a call or make it fail. The last two tests check plain functions and need no context.
 */
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <vexa/color/KelvraToSRGB.h>
#include <vexa/glrenderer/GLDiagnostics.h>

#include "GLTestSupport.h"

using gltest::has;
using gltest::LogCapture;
using gltest::RenderTarget;
using gltest::RGBImage;
using vexa::GLImageOrientation;
using vexa::GLRenderer;

namespace {

const std::array<int, 3> kGray = {128, 128, 128};
// Green is 0 here and 128 in kGray; the Corner test tells the two apart by that channel alone.
const std::array<int, 3> kRed = {255, 0, 0};

// Init done in a fresh context; the log captured from then on.
class RendererTest : public gltest::GLTest {
protected:
    // A skip or a fatal failure in the base SetUp only leaves that function, not this one. Both
    // states are therefore asked for explicitly; otherwise Init would run without a usable context
    // and report a misleading second failure.
    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(GLRenderer::Init(L""));
    }
};

// A context without Init.
class RendererState : public gltest::GLTest {};

// Default orientation. The tests using it give the image and the window the same size, so the
// picture covers the whole target.
GLImageOrientation fit() { return {}; }

}  // namespace

// A plain TEST without fixture, so no context is made here. The texture names 1 and 2 belong to no
// texture made here; the draws are expected to return false whatever they are given.
TEST(GLRendererState, InitWithoutAContextFailsAndDrawsRefuse) {
    LogCapture log;
    EXPECT_FALSE(GLRenderer::Init(L""));
    EXPECT_TRUE(has(log.take(), "[Error] failed to initialize OpenGL, error code: -3\n"));
    EXPECT_FALSE(GLRenderer::DrawFullscreenTexturedQuad(1, 100, 100, 100, 100, fit()));
    EXPECT_FALSE(GLRenderer::DrawCompare(1, 2, 50, 100, 100, 100, 100, fit()));
}

TEST_F(RendererState, DrawBeforeInitReturnsFalseAndDrawsNothing) {
    RenderTarget target(16, 16);
    ASSERT_TRUE(target.complete());
    // The image is a temporary that ends with this statement; only the texture name is kept for
    // the draws.
    const std::uint32_t texture = RGBImage(16, 16, kRed).texture();
    EXPECT_FALSE(GLRenderer::DrawFullscreenTexturedQuad(texture, 16, 16, 16, 16, fit()));
    EXPECT_FALSE(GLRenderer::DrawCompare(texture, texture, 8, 16, 16, 16, 16, fit()));
    target.read();
    // Four zeros are the box of a target on which nothing was drawn.
    EXPECT_EQ(target.drawnBox(), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(RendererState, InitLogsTheContextWithoutGLErrors) {
    LogCapture log;
    ASSERT_TRUE(GLRenderer::Init(L""));
    const std::string text = log.take();
    EXPECT_TRUE(has(text, "[Comment] GLRenderer Init:\n")) << text;
    EXPECT_TRUE(has(text, "[Comment] \t" + std::string(reinterpret_cast<const char*>(vexa::gl.GetString(GL_VERSION))) + "\n"));
    EXPECT_TRUE(has(text, "GL_ARB_")) << "the extension list";
    // Logged GL errors carry this doubled prefix, as in "GL_GL_INVALID_ENUM", so its absence means
    // none was reported. The other tests search for it in the same way.
    EXPECT_FALSE(has(text, "GL_GL_")) << text;
}

// Runs one life cycle: Init fills the static registries, TearDown empties them, and the next Init
// can register the same names again. A further Init without TearDown meets the names still
// registered and has to fail without damaging what is there.
TEST_F(RendererState, InitTearDownInitAndASecondInitWithoutTearDown) {
    ASSERT_TRUE(GLRenderer::Init(L""));
    GLRenderer::TearDown();
    EXPECT_TRUE(vexa::GLProgram::s_programs.empty());
    EXPECT_TRUE(vexa::RenderGeometry::s_geometries.empty());
    ASSERT_TRUE(GLRenderer::Init(L""));

    // Kept to show that the refused Init leaves the registered program object in place instead of
    // replacing it.
    const auto before = vexa::GLProgram::find("textured_quad");
    LogCapture log;
    EXPECT_FALSE(GLRenderer::Init(L""));
    const std::string text = log.take();
    const auto exists = text.find("Program with this name (textured_quad) already exists");
    const auto failed = text.find("[Error] Failed to load textured_quad shader");
    ASSERT_NE(exists, std::string::npos) << text;
    ASSERT_NE(failed, std::string::npos) << text;
    // The name clash is the cause and the load failure its consequence, so they must appear in the
    // log in that order.
    EXPECT_LT(exists, failed);
    EXPECT_EQ(vexa::GLProgram::find("textured_quad"), before);
    EXPECT_EQ(vexa::GLProgram::s_programs.size(), 3u);

    // After the refused Init the renderer must still draw with the programs of the successful one.
    RenderTarget target(8, 8);
    EXPECT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(RGBImage(8, 8, kRed).texture(), 8, 8, 8, 8, fit()));
    target.read();
    EXPECT_EQ(target.at(4, 4), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(RendererTest, ACleanDrawLogsNoGLError) {
    RenderTarget target(8, 8);
    const std::uint32_t texture = RGBImage(8, 8, kGray).texture();
    // Capturing begins after the texture is made, so the log holds only what the two draws write.
    LogCapture log;
    EXPECT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(texture, 8, 8, 8, 8, fit()));
    EXPECT_TRUE(GLRenderer::DrawCompare(texture, texture, 4, 8, 8, 8, 8, fit()));
    EXPECT_FALSE(has(log.take(), "GL_GL_"));
}

namespace {

struct PlacementCase {
    const char* name;
    int imageWidth, imageHeight, windowWidth, windowHeight;
    GLImageOrientation orientation;
    // The ends are exclusive: a full 100 × 80 window is {0, 100, 0, 80}. With a 90 degree turn,
    // 400 × 300 counts as 300 × 400; fitting 400 into the height of 80 scales by 0.2, which leaves
    // a width of 60, centred at 20 to 80.
    std::array<int, 4> box;  // x0, x1, y0, y1 of the drawn pixels
};

// Window 1000 × 800 and the images shrunk tenfold: the ratios, and so the placement, stay.
const PlacementCase kPlacements[] = {
    {"Rotated90FitsToSixTenthsOfTheWidth", 400, 300, 100, 80, {90, false, false, 0}, {20, 80, 0, 80}},
    {"SmallImageFillsTheViewport", 60, 40, 100, 80, {0, false, false, 0}, {0, 100, 0, 80}},
    {"LandscapeFitsToTheWidth", 400, 200, 100, 80, {0, false, false, 0}, {0, 100, 15, 65}},
    {"Rotated45IsUnturnedAndUnswapped", 400, 200, 100, 80, {45, false, false, 0}, {0, 100, 15, 65}},
    {"Rotated270SwapsLike90", 400, 300, 100, 80, {270, false, false, 0}, {20, 80, 0, 80}},
    {"ZoomOneShowsImagePixelsAsWindowPixels", 50, 40, 100, 80, {0, false, false, 1}, {25, 75, 20, 60}},
    {"PanMovesByTwiceTheOffsetAtZoomTwo", 20, 10, 100, 80, {0, false, false, 2, 5, -5}, {40, 80, 20, 40}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. A failure then shows the case name instead of raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// The fixture is built anew for each table row, so no case inherits GL state through a shared
// context.
class Placement : public RendererTest, public testing::WithParamInterface<PlacementCase> {};

}  // namespace

// Two rows traced: 400 × 200 fitted to a width of 100 is 50 high, leaving 15 rows below and above,
// so y runs from 15 to 65. At zoom 2, 20 × 10 becomes 40 × 20, centred at 30 to 70 and 30 to 50;
// the offset 5, -5 counts double and moves it to 40 to 80 and 20 to 40.
TEST_P(Placement, DrawnBoxMatches) {
    const PlacementCase& c = GetParam();
    RenderTarget target(c.windowWidth, c.windowHeight);
    const std::uint32_t texture = RGBImage(c.imageWidth, c.imageHeight, kGray).texture();
    ASSERT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(texture, float(c.windowWidth), float(c.windowHeight),
                                                       float(c.imageWidth), float(c.imageHeight), c.orientation));
    target.read();
    EXPECT_EQ(target.drawnBox(), c.box);
}

// Test names may hold only letters, digits and underscores and must be unique within the suite, so
// the name fields in the tables have to keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, Placement, testing::ValuesIn(kPlacements),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(RendererTest, ZoomTwoWithOffsetIsTwiceAsWideAndShiftedTwiceTheOffset) {
    // Bands of 250 image columns in a 1000-wide image and window: at zoom 2 a band spans 500
    // window pixels, and the offset of 10 moves everything 20 to the right.
    const int w = 1000, h = 4;
    // The bands get the red values 20, 80, 140 and 200, far enough apart to tell which one a pixel
    // shows.
    RGBImage image(w, h, kGray);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.set(x, y, {x / 250 * 60 + 20, 0, 0});
    RenderTarget target(w, h);
    ASSERT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(image.texture(), w, h, w, h, {0, false, false, 2, 10, 0}));
    target.read();
    // Collects the columns where a new band begins, that is, where red differs from the left
    // neighbour.
    std::vector<int> edges;
    for (int x = 1; x < w; ++x)
        if (target.at(x, 1)[0] != target.at(x - 1, 1)[0]) edges.push_back(x);
    // The image is 2000 pixels wide at zoom 2 and centred from -500; the shift makes that -480.
    // Band 0 then ends at 20 and band 1 at 520, while band 2 would end at 1020, beyond the window,
    // so only two edges are visible.
    EXPECT_EQ(edges, (std::vector<int>{20, 520}));
    EXPECT_EQ(target.at(0, 1)[0], 20);   // band 0
    EXPECT_EQ(target.at(100, 1)[0], 80);  // band 1
    EXPECT_EQ(target.at(999, 1)[0], 140);
}

namespace {

struct CornerCase {
    const char* name;
    GLImageOrientation orientation;
    // Multiplied by n - 1 to get the pixel, so 1 means column or row 7 of the 8.
    int cornerX, cornerY;  // 0 left or bottom, 1 right or top
};

// The combined rows fix the order: a flip acts on the image already turned. A 90 degree turn
// brings the texel to (1, 0) and the horizontal flip then to (0, 0); flipping first would end at
// (1, 1).
const CornerCase kCorners[] = {
    {"Unturned", {0, false, false}, 0, 0},         {"Rotated90", {90, false, false}, 1, 0},
    {"Rotated180", {180, false, false}, 1, 1},     {"Rotated270", {270, false, false}, 0, 1},
    {"FlipHorizontal", {0, true, false}, 1, 0},    {"FlipVertical", {0, false, true}, 0, 1},
    {"Rotated90Flipped", {90, true, false}, 0, 0}, {"Rotated270FlippedBoth", {270, true, true}, 1, 0},
};

void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name; }

class Corner : public RendererTest, public testing::WithParamInterface<CornerCase> {};

}  // namespace

// One marked texel is enough to tell all turns and flips apart by corner, since the image is
// otherwise uniform and square.
TEST_P(Corner, FirstTexelLandsInTheCornerTheVertexStageGives) {
    const CornerCase& c = GetParam();
    const int n = 8;
    RGBImage image(n, n, kGray);
    image.set(0, 0, kRed);  // first texel of the first texture row
    RenderTarget target(n, n);
    ASSERT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(image.texture(), n, n, n, n, c.orientation));
    target.read();
    int reds = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (target.at(x, y)[1] == 0) ++reds;
    // Exactly one pixel may have no green. A second one would mean that the texel was spread or
    // repeated, even if the right corner were red.
    EXPECT_EQ(reds, 1);
    EXPECT_EQ(target.at(c.cornerX * (n - 1), c.cornerY * (n - 1)), (std::array<int, 4>{255, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(Cases, Corner, testing::ValuesIn(kCorners), [](const auto& i) { return std::string(i.param.name); });

TEST_F(RendererTest, CompareSplitsWithAOnTheRight) {
    // 400 × 4 in 1000 × 20: both ratios stay under the fitting threshold.
    const int windowWidth = 1000, windowHeight = 20, row = 10;
    const std::uint32_t a = RGBImage(400, 4, {200, 0, 0}).texture();
    const std::uint32_t b = RGBImage(400, 4, {0, 200, 0}).texture();
    RenderTarget target(windowWidth, windowHeight);

    // Columns are inclusive here, whereas drawnBox gives an exclusive end; hence the + 1 in the
    // comparison. With the split given as 100, zoom 1 puts it at 300 + 100 = 400 and zoom 0 at
    // 100.
    struct Case {
        float zoom;
        int firstDrawn, split, lastDrawn;
    };
    // Zoom 1 centres the 400 columns in 300 … 699 and measures the split from their left edge;
    // at zoom 0 the small image fills the window and the split is a window column.
    for (const Case c : {Case{1, 300, 400, 699}, Case{0, 0, 100, 999}}) {
        // The target outlives the loop round; without clearing, the box could include pixels of
        // the previous case.
        target.clear();
        GLImageOrientation o;
        o.zoom = c.zoom;
        ASSERT_TRUE(GLRenderer::DrawCompare(a, b, 100, windowWidth, windowHeight, 400, 4, o));
        target.read();
        const auto box = target.drawnBox();
        EXPECT_EQ(box[0], c.firstDrawn) << "zoom " << c.zoom;
        EXPECT_EQ(box[1], c.lastDrawn + 1) << "zoom " << c.zoom;
        // The pixel just before the split still shows b and the split column itself already shows
        // a, which pins the boundary to the exact column.
        EXPECT_EQ(target.at(c.split - 1, row), (std::array<int, 4>{0, 200, 0, 255})) << "zoom " << c.zoom;
        EXPECT_EQ(target.at(c.split, row), (std::array<int, 4>{200, 0, 0, 255})) << "zoom " << c.zoom;
    }
}

TEST_F(RendererTest, ConversionMatchesTheLibraryOnTheTexturesValues) {
    // Every eighth 8-bit level per channel, one texel each.
    std::vector<std::array<int, 3>> colours;
    // Steps of 17 from 0 to 255 give 16 levels per channel, so 4096 colours, which fill 64 × 64
    // texels exactly.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) colours.push_back({r, g, b});
    const int w = 64, h = int((colours.size() + w - 1) / w);
    RGBImage image(w, h, {0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) image.set(int(i % w), int(i / w), colours[i]);
    const std::uint32_t texture = image.texture();
    RenderTarget target(w, h);

    GLImageOrientation o;
    // The first pass draws without conversion and proves that texel i comes back at pixel i with
    // its value unchanged. Only then can a difference in the second pass be put down to the
    // conversion.
    ASSERT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(texture, w, h, w, h, o));
    target.read();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto p = target.at(int(i % w), int(i / w));
        ASSERT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), colours[i]) << "passes through unconverted";
    }

    o.convertColor = true;
    target.clear();
    ASSERT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(texture, w, h, w, h, o));
    target.read();
    int compared = 0, worst = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const vexa::PixelRGB<float> in{colours[i][0] / 255.0f, colours[i][1] / 255.0f, colours[i][2] / 255.0f};
        vexa::PixelRGB<float> expected;
        vexa::KelvraRGB_To_sRGB(&in, &expected, 1);
        const float e[3] = {expected.r, expected.g, expected.b};
        // A read-back channel can only lie between 0 and 255, so a colour with a component outside
        // 0 to 1 has no exact counterpart to compare.
        if (std::any_of(e, e + 3, [](float v) { return v < 0.0f || v > 1.0f; })) continue;  // out of sRGB's gamut
        const auto p = target.at(int(i % w), int(i / w));
        // Keeps the largest deviation of a channel in 8-bit steps. An expected 0.5 becomes 127.5,
        // rounded to 128, so 126 to 130 would pass the limit of 2 below.
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(p[k] - int(std::lround(e[k] * 255.0f))));
        EXPECT_EQ(p[3], 255);
        ++compared;
    }
    // Guards against a hollow pass in which nearly all colours were skipped as out of range.
    EXPECT_GT(compared, 500);
    EXPECT_LE(worst, 2);
}

// A mask value goes into both red and alpha: 64 / 255 is read back as (64, 0, 0, 64). The draw
// still has to return true although it logs the mismatch.
TEST_F(RendererTest, MaskDrawsRedWithTheMaskAsAlphaAndLogsTheMissingUniform) {
    const int w = 4, h = 1;
    // Whole multiples of 1 / 255 survive 8-bit storage, so the expected values are exactly 0, 64,
    // 128 and 255.
    const float mask[w] = {0.0f, 64 / 255.0f, 128 / 255.0f, 1.0f};
    const std::uint32_t texture = GLRenderer::CreateTexture(w, h, mask, vexa::TextureFormat::R,
                                                            vexa::TextureFilter::Nearest, vexa::TextureFilter::Nearest);
    RenderTarget target(w, h);
    GLImageOrientation o;
    o.isMask = true;
    o.convertColor = true;  // not for masks
    LogCapture log;
    ASSERT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(texture, w, h, w, h, o));
    EXPECT_TRUE(has(log.take(), "[Error] Type mismatch: do_convertion\n"));
    target.read();
    for (int x = 0; x < w; ++x) {
        const int m = int(std::lround(mask[x] * 255.0f));
        EXPECT_EQ(target.at(x, 0), (std::array<int, 4>{m, 0, 0, m})) << x;
    }
}

namespace {
// Global because the replacement goes into the GL table as a plain function pointer and cannot
// carry state of its own.
std::vector<GLenum> gBoundTargets;
// Must hold the real entry before recordBindBuffer is installed, as every call is passed on
// through it.
PFNGLBINDBUFFERPROC gRealBindBuffer = nullptr;
void recordBindBuffer(GLenum target, GLuint buffer) {
    // Binding 0 only releases the target, so it is passed on but not recorded.
    if (buffer != 0) gBoundTargets.push_back(target);
    gRealBindBuffer(target, buffer);
}

// Reads a texture back as tightly packed RGB bytes. No buffer may be bound to GL_PIXEL_PACK_BUFFER
// meanwhile, or GL would take the pointer as an offset into that buffer.
std::vector<std::uint8_t> textureBytes(std::uint32_t texture, int w, int h) {
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * 3);
    vexa::gl.BindTexture(GL_TEXTURE_2D, texture);
    // With GL's default alignment of 4, a row of 33 texels would take 100 bytes instead of 99, and
    // the read would run past the end of the vector. The setting stays in force afterwards.
    vexa::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    vexa::gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    vexa::gl.BindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

GLint boundUnpackBuffer() {
    // Starts at a value that is no buffer name, so a query that writes nothing is not mistaken for
    // "none bound".
    GLint bound = -1;
    vexa::gl.GetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
    return bound;
}
}  // namespace

// The directly uploaded texture is the reference. Both buffer kinds combined with both update
// functions, four rounds in all, must give the same bytes.
TEST_F(RendererTest, PixelBufferUploadsEqualTheDirectOne) {
    const int w = 33, h = 17;  // rows of 99 floats: no row lands on a convenient alignment
    RGBImage image(w, h, {0, 0, 0});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.set(x, y, {x * 7 % 256, y * 13 % 256, (x + y) * 5 % 256});
    const std::size_t bytes = image.data.size() * sizeof(float);

    const std::uint32_t direct = GLRenderer::CreateTexture(w, h, nullptr, vexa::TextureFormat::RGB,
                                                           vexa::TextureFilter::Linear, vexa::TextureFilter::Linear);
    GLRenderer::UpdateTexture(direct, vexa::TextureFormat::RGB, 0, 0, w, h, image.data.data());
    const std::vector<std::uint8_t> expected = textureBytes(direct, w, h);
    // Texel (1, 1) is number 34, its red byte number 102. Checking one known value keeps the
    // comparisons below from passing on two equally wrong textures.
    EXPECT_EQ(expected[3 * (w + 1)], 7) << "texel (1, 1) holds red 7";

    LogCapture log;
    for (const auto kind : {vexa::PixelBufferObjectType::Unpack, vexa::PixelBufferObjectType::Pack}) {
        for (const bool respecify : {true, false}) {
            const std::uint32_t pbo = GLRenderer::CreatePixelBufferObject(kind, bytes);
            const std::uint32_t texture = GLRenderer::CreateTexture(w, h, nullptr, vexa::TextureFormat::RGB,
                                                                    vexa::TextureFilter::Linear, vexa::TextureFilter::Linear);
            {
                // The next round takes the table entry as the real function again, so the guard
                // has to restore it at the end of this block; otherwise recordBindBuffer would end
                // up calling itself.
                gltest::GLTableGuard guard;
                gRealBindBuffer = vexa::gl.BindBuffer;
                vexa::gl.BindBuffer = recordBindBuffer;
                gBoundTargets.clear();
                if (respecify)
                    GLRenderer::UpdatePixelBufferObject(pbo, image.data.data(), bytes);
                else
                    GLRenderer::UpdatePixelBufferObject2(pbo, image.data.data(), bytes);
                GLRenderer::UpdateTexture(texture, w, h, pbo);
                // One binding comes from filling the buffer and one from the texture update. Both
                // use the unpack target even for a buffer created as Pack, since the data flows
                // towards the texture.
                EXPECT_EQ(gBoundTargets, (std::vector<GLenum>{GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER}));
            }
            // A buffer left bound here would turn the client pointers of later texture uploads
            // into offsets into it.
            EXPECT_EQ(boundUnpackBuffer(), 0);
            EXPECT_EQ(textureBytes(texture, w, h), expected) << (respecify ? "mapped" : "in place");
            GLRenderer::DeletePixelBufferObject(pbo);
        }
    }
    EXPECT_FALSE(has(log.take(), "GL_GL_"));
}

namespace {
PFNGLMAPBUFFERPROC gRealMapBuffer = nullptr;
// Passes access 0 to the real function instead of just returning null, so GL also raises
// GL_INVALID_ENUM and the logging can be checked together with the failed mapping.
void* refuseMapping(GLenum target, GLenum) { return gRealMapBuffer(target, 0); }  // an access GL rejects
}  // namespace

// The 48 floats make the 192 bytes used throughout. The zeros go in through
// UpdatePixelBufferObject2 before mapping is made to fail.
TEST_F(RendererTest, AFailedMappingCopiesNothingLogsAndUnbinds) {
    const std::vector<float> zeros(48, 0.0f), ones(48, 1.0f);
    const std::uint32_t pbo = GLRenderer::CreatePixelBufferObject(vexa::PixelBufferObjectType::Unpack, 192);
    GLRenderer::UpdatePixelBufferObject2(pbo, zeros.data(), 192);
    LogCapture log;
    {
        gltest::GLTableGuard guard;
        gRealMapBuffer = vexa::gl.MapBuffer;
        vexa::gl.MapBuffer = refuseMapping;
        GLRenderer::UpdatePixelBufferObject(pbo, ones.data(), 192);
    }
    EXPECT_TRUE(has(log.take(), "[Error] GL_GL_INVALID_ENUM - GLRenderer.cpp:"));
    EXPECT_EQ(boundUnpackBuffer(), 0);
    std::vector<float> stored(48, -1.0f);
    vexa::gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    vexa::gl.GetBufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, 192, stored.data());
    vexa::gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Only shows that the ones did not arrive; it makes no statement about the zeros still being
    // there.
    EXPECT_NE(stored, ones) << "nothing copied";
    GLRenderer::DeletePixelBufferObject(pbo);
}

TEST_F(RendererTest, PixelBuffersGetStreamUsageByKind) {
    for (const auto& [kind, target, usage] :
         {std::tuple{vexa::PixelBufferObjectType::Unpack, GL_PIXEL_UNPACK_BUFFER, GL_STREAM_DRAW},
          std::tuple{vexa::PixelBufferObjectType::Pack, GL_PIXEL_PACK_BUFFER, GL_STREAM_READ}}) {
        const std::uint32_t pbo = GLRenderer::CreatePixelBufferObject(kind, 64);
        GLint got = 0, size = 0;
        // Usage and size are properties of the buffer but can only be asked for through the target
        // it is bound to.
        vexa::gl.BindBuffer(target, pbo);
        vexa::gl.GetBufferParameteriv(target, GL_BUFFER_USAGE, &got);
        vexa::gl.GetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
        vexa::gl.BindBuffer(target, 0);
        EXPECT_EQ(got, GLint(usage));
        EXPECT_EQ(size, 64);
        GLRenderer::DeletePixelBufferObject(pbo);
    }
}

TEST_F(RendererState, ANewerShaderFileIsReloadedAtTheNextDrawAndStaysValid) {
    vxtest::TempDir dir;
    // The files must exist before Init is given their folder. They serve for their modification
    // times, not for their content.
    for (const char* name : {"textured_quad.vs", "common.fs", "textured_quad.fs", "textured_quad_mask.fs", "compare.fs"})
        std::ofstream(dir / name) << "// the text comes from the library\n";
    ASSERT_TRUE(GLRenderer::Init(dir.path().wstring()));
    const auto program = vexa::GLProgram::find("textured_quad");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->fragmentShader()->files().back(), (dir / "textured_quad.fs").wstring());

    RenderTarget target(8, 8);
    const std::uint32_t texture = RGBImage(8, 8, kRed).texture();
    ASSERT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(texture, 8, 8, 8, 8, fit()));  // stores the time
    // The GL name identifies the compiled shader object; a different name later shows that a new
    // one was made.
    const GLuint before = program->fragmentShader()->shader();

    const auto file = dir / "textured_quad.fs";
    // Moves the time stamp forward explicitly. Merely rewriting the file could leave the same time
    // on a file system with coarse time stamps, and nothing would look newer.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(100));
    ASSERT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(texture, 8, 8, 8, 8, fit()));
    EXPECT_NE(program->fragmentShader()->shader(), before) << "recompiled";
    EXPECT_TRUE(program->is_valid());
    target.read();
    EXPECT_EQ(target.at(3, 3), (std::array<int, 4>{255, 0, 0, 255}));

    // The reload must also have stored the new time, or each further draw would compile the shader
    // again.
    const GLuint after = program->fragmentShader()->shader();
    ASSERT_TRUE(GLRenderer::DrawFullscreenTexturedQuad(texture, 8, 8, 8, 8, fit()));
    EXPECT_EQ(program->fragmentShader()->shader(), after) << "no change, no reload";
}

TEST(GLRendererMaths, RotationMatrixAndProduct) {
    float m[2][2];
    vexa::get_rotation_matrix(90, m);
    // Sine and cosine of such angles leave tiny remainders instead of 0, and EXPECT_FLOAT_EQ
    // tolerates next to nothing around 0; zero entries are therefore compared with an absolute
    // limit.
    EXPECT_NEAR(m[0][0], 0, 1e-6);
    EXPECT_FLOAT_EQ(m[0][1], -1);
    EXPECT_FLOAT_EQ(m[1][0], 1);
    EXPECT_NEAR(m[1][1], 0, 1e-6);
    float out[2];
    const float x[2] = {1, 0};
    // The matrix is applied to a column vector: (1, 0) picks the first column and gives (0, 1), a
    // counter-clockwise quarter turn. Taken as a row vector it would give (0, -1).
    vexa::mul(out, x, m);
    EXPECT_NEAR(out[0], 0, 1e-6);
    EXPECT_FLOAT_EQ(out[1], 1);
    vexa::get_rotation_matrix(180, m);
    EXPECT_FLOAT_EQ(m[0][0], -1);
    EXPECT_NEAR(m[0][1], 0, 1e-6);
    EXPECT_NEAR(m[1][0], 0, 1e-6);
    EXPECT_FLOAT_EQ(m[1][1], -1);
}

// The expected values are written as numbers, so a wrong constant in the mapping cannot hide
// behind the same name in the test.
TEST(GLRendererTypes, EnumerationsMapToGLValuesAndInvalidToNone) {
    using vexa::kNoGLValue;
    EXPECT_EQ(vexa::get_pbo_gl_type(vexa::PixelBufferObjectType::Unpack), 0x88ECu);
    EXPECT_EQ(vexa::get_pbo_gl_type(vexa::PixelBufferObjectType::Pack), 0x88EBu);
    EXPECT_EQ(vexa::get_pbo_gl_type(vexa::PixelBufferObjectType::Invalid), kNoGLValue);
    EXPECT_EQ(vexa::get_texture_filter_gl_type(vexa::TextureFilter::Linear), 0x2601u);
    EXPECT_EQ(vexa::get_texture_gl_format(vexa::TextureFormat::R), 0x8229u);
    EXPECT_EQ(vexa::get_pixel_gl_format(vexa::TextureFormat::RGB), 0x1907u);
    EXPECT_EQ(vexa::get_pixel_data_gl_format(vexa::TextureFormat::R), 0x1406u);
    // A value beyond the enumerators has to be caught before it is used to look anything up, and
    // gives the same result as Invalid does for buffers.
    EXPECT_EQ(vexa::get_texture_gl_format(static_cast<vexa::TextureFormat>(7)), kNoGLValue) << "outside the table";
}
