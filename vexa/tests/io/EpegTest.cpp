/*
 * Exercises the epeg JPEG calls on small images encoded in memory: opening, reduced decoding,
 * colour conversion, pixel windows, thumbnails with comments, and cropping. A test opens a handle,
 * sets a size, bounds or output on it, then asks for pixels or encodes. That order matters, since
 * a colour space set once pixels exist is ignored. Results are compared with the fixture's
 * gradient, with another window of the same image, or by opening the encoded output again.
 */
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include <vexa/io/Epeg.h>

#include "IoFixtures.h"
#include "support/TestData.h"

namespace {

// Closes the image on scope exit, also when an ASSERT returns early. It may hold null after a
// failed open, because epeg_close accepts null.
struct Handle {
    Epeg_Image* im;
    explicit Handle(Epeg_Image* i) : im(i) {}
    ~Handle() { epeg_close(im); }
};

// Frees pixels through the image they came from, so declare it after that image's Handle: locals
// are destroyed in reverse order, and the pixels must go before the image is closed.
struct Pixels {
    Epeg_Image* im;
    const uint8_t* p;
    Pixels(Epeg_Image* i, const void* d) : im(i), p(static_cast<const uint8_t*>(d)) {}
    ~Pixels() { epeg_pixels_free(im, p); }
};

struct ScaleCase {
    const char* name;
    int w, h, askW, askH;
    int outW, outH;          // what the clamping rule leaves
    int maxDecodedW;         // the decode must not be larger than this
};

// libjpeg reduces in eighths. For 900 wide and 300 asked, 2/8 gives 225, which is too small, so
// 3/8 is used: 337.5, rounded up to 338. Zero and negative requests become 1, and 64 at the
// smallest step of 1/8 decodes to 8.
const ScaleCase kScaleCases[] = {
    {"EighthScale", 800, 600, 100, 75, 100, 75, 100},
    {"ThirdScaleRoundsUpToLibjpegStep", 900, 600, 300, 200, 300, 200, 338},
    {"FullScaleThenNearest", 800, 600, 600, 450, 600, 450, 800},
    {"LargerThanInputIsClamped", 64, 48, 1000, 1000, 64, 48, 64},
    {"ZeroGivesOne", 64, 48, 0, -5, 1, 1, 8},
};

class EpegScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(EpegScale, DecodesReducedThenExactSize) {
    const ScaleCase& c = GetParam();
    const auto jpeg = iofix::encodeJpeg(c.w, c.h);
    Handle h(epeg_memory_open(jpeg.data(), int(jpeg.size())));
    ASSERT_TRUE(h.im);
    int w = 0, ht = 0;
    epeg_size_get(h.im, &w, &ht);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(ht, c.h);
    epeg_decode_size_set(h.im, c.askW, c.askH);
    Pixels px(h.im, epeg_pixels_get_as_RGB8(h.im, 0, 0, c.outW, c.outH));
    ASSERT_TRUE(px.p);
    int dw = 0, dh = 0;
    epeg_decoded_size_get(h.im, &dw, &dh);
    EXPECT_LE(dw, c.maxDecodedW);
    // A decode narrower than the output would mean enlarging, so the decoded width is bounded from
    // both sides.
    EXPECT_GE(dw, c.outW);
    // The nearest-neighbour result still follows the gradient written into the file.
    for (int x : {0, c.outW / 2, c.outW - 1}) {
        // A reduced pixel averages its block: compare with the gradient at the block's centre.
        const double sourceX = (x * dw / c.outW + 0.5) * c.w / dw - 0.5;
        // Integer division in x * dw / c.outW picks the decoded column as nearest-neighbour
        // sampling does. With 800 reduced to 100, x = 50 stays column 50, its block centre is 50.5
        // * 8 - 0.5 = 403.5, and the expected value is 403.5 * 255 / 799, about 128.8.
        const double expected = sourceX * 255 / (c.w - 1);
        EXPECT_NEAR(px.p[(size_t(c.outH / 2) * c.outW + x) * 3], expected, 12) << "x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EpegScale, ::testing::ValuesIn(kScaleCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(EpegColour, GreyReplicatesAndCmykWeighsByBlack) {
    const auto grey = iofix::encodeJpeg(32, 8, iofix::JpegKind::Grey);
    Handle g(epeg_memory_open(grey.data(), int(grey.size())));
    ASSERT_TRUE(g.im);
    int cs = -1;
    epeg_colorspace_get(g.im, &cs);
    EXPECT_EQ(cs, EPEG_GRAY8);
    Pixels gp(g.im, epeg_pixels_get_as_RGB8(g.im, 0, 0, 32, 8));
    ASSERT_TRUE(gp.p);
    for (int i = 0; i < 32 * 8; ++i) {
        EXPECT_EQ(gp.p[i * 3], gp.p[i * 3 + 1]);
        EXPECT_EQ(gp.p[i * 3], gp.p[i * 3 + 2]);
    }

    // Black scales the other channels: 200 * 128 / 255 is 100 in integer arithmetic, and the next
    // two give 50 and 25. The tolerance of 3 allows for JPEG loss.
    const uint8_t cmyk[4] = {200, 100, 50, 128};
    const auto cm = iofix::encodeJpeg(16, 16, iofix::JpegKind::Cmyk, cmyk);
    Handle c(epeg_memory_open(cm.data(), int(cm.size())));
    ASSERT_TRUE(c.im);
    epeg_colorspace_get(c.im, &cs);
    EXPECT_EQ(cs, EPEG_CMYK);
    Pixels cp(c.im, epeg_pixels_get_as_RGB8(c.im, 0, 0, 16, 16));
    ASSERT_TRUE(cp.p);
    EXPECT_NEAR(cp.p[0], 200 * 128 / 255, 3);
    EXPECT_NEAR(cp.p[1], 100 * 128 / 255, 3);
    EXPECT_NEAR(cp.p[2], 50 * 128 / 255, 3);
}

TEST(EpegWindow, LayoutsAndWindowsPartlyOutside) {
    const auto jpeg = iofix::encodeJpeg(20, 10);
    Handle h(epeg_memory_open(jpeg.data(), int(jpeg.size())));
    ASSERT_TRUE(h.im);
    Pixels rgb(h.im, epeg_pixels_get_as_RGB8(h.im, 0, 0, 20, 10));
    ASSERT_TRUE(rgb.p);
    // Half outside on the right and bottom: the inside part is the image, the rest zero.
    Pixels part(h.im, epeg_pixels_get_as_RGB8(h.im, 15, 5, 10, 10));
    ASSERT_TRUE(part.p);
    // The window begins at column 15 of row 5, byte (5 * 20 + 15) * 3 = 345 of the full image.
    // Just 5 of its 10 columns lie inside, so 15 bytes are compared.
    EXPECT_EQ(0, std::memcmp(part.p, rgb.p + (5 * 20 + 15) * 3, 5 * 3));
    EXPECT_EQ(part.p[(9 * 10 + 9) * 3], 0);
    // Starting left of and above the image.
    Pixels before(h.im, epeg_pixels_get_as_RGB8(h.im, -2, -1, 4, 2));
    ASSERT_TRUE(before.p);
    // With the origin at (-2, -1), image pixel (0, 0) lands in column 2 of row 1, byte 18 of the
    // window.
    EXPECT_EQ(0, std::memcmp(before.p + (1 * 4 + 2) * 3, rgb.p, 2 * 3));
    // Column 20 is the first one past a 20 pixel wide image, so nothing overlaps. No overlap and
    // an empty window both give null, not a zeroed buffer.
    EXPECT_EQ(epeg_pixels_get_as_RGB8(h.im, 20, 0, 4, 4), nullptr);
    EXPECT_EQ(epeg_pixels_get_as_RGB8(h.im, 0, 0, 0, 4), nullptr);

    epeg_decode_colorspace_set(h.im, EPEG_BGR8);  // ignored: pixels exist
    Pixels argb(h.im, epeg_pixels_get(h.im, 3, 2, 1, 1));
    ASSERT_TRUE(argb.p);
    EXPECT_EQ(0, std::memcmp(argb.p, rgb.p + (2 * 20 + 3) * 3, 3));
}

TEST(EpegOpen, BadAndTruncatedInput) {
    const std::vector<uint8_t> junk(300, 0x5A);
    EXPECT_EQ(epeg_memory_open(junk.data(), int(junk.size())), nullptr);
    EXPECT_EQ(epeg_memory_open(nullptr, 10), nullptr);
    EXPECT_EQ(epeg_file_open("/nonexistent/x.jpg"), nullptr);
    vxtest::TempDir dir;
    iofix::writeFile(dir / "empty.jpg", {});
    EXPECT_EQ(epeg_file_open((dir / "empty.jpg").c_str()), nullptr);
    epeg_close(nullptr);

    // Cut short after the header: libjpeg fills the rest after its premature-end warning.
    auto jpeg = iofix::encodeJpeg(64, 64);
    jpeg.resize(jpeg.size() / 2);
    Handle h(epeg_memory_open(jpeg.data(), int(jpeg.size())));
    ASSERT_TRUE(h.im);
    Pixels px(h.im, epeg_pixels_get_as_RGB8(h.im, 0, 0, 64, 64));
    EXPECT_TRUE(px.p);
    // Cut inside the header: no handle.
    Handle none(epeg_memory_open(jpeg.data(), 100));
    EXPECT_EQ(none.im, nullptr);
}

// Returns the orientation stored in IFD 0, 0 when that tag is absent, or -1 when libexif gives no
// data object. The entry belongs to ed, so its value is read before the unref.
int exifOrientation(const std::vector<uint8_t>& jpeg) {
    ExifData* ed = exif_data_new_from_data(jpeg.data(), unsigned(jpeg.size()));
    if (!ed) return -1;
    int value = 0;
    if (ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION))
        value = exif_get_short(e->data, exif_data_get_byte_order(ed));
    exif_data_unref(ed);
    return value;
}

TEST(EpegEncode, ThumbnailFromFileCarriesCommentsAndOrientation) {
    vxtest::TempDir dir;
    const std::string in = dir / "in.jpg", out = dir / "out.jpg";
    iofix::writeFile(in, iofix::encodeJpeg(400, 300));
    iofix::setExif(in, {{"Exif.Image.Orientation", "6"}});
    {
        // The inner scope closes the encoding handle before the output file is opened for reading.
        Handle h(epeg_file_open(in.c_str()));
        ASSERT_TRUE(h.im);
        epeg_decode_size_set(h.im, 160, 120);
        epeg_quality_set(h.im, 90);
        epeg_comment_set(h.im, "made here");
        epeg_thumbnail_comments_enable(h.im, 1);
        epeg_file_output_set(h.im, out.c_str());
        ASSERT_EQ(epeg_encode(h.im), EPEG_ENCODE_OK);
    }
    Handle t(epeg_file_open(out.c_str()));
    ASSERT_TRUE(t.im);
    int w = 0, hh = 0;
    epeg_size_get(t.im, &w, &hh);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(hh, 120);
    EXPECT_STREQ(epeg_comment_get(t.im), "made here");
    Epeg_Thumbnail_Info info{};
    epeg_thumbnail_comments_get(t.im, &info);
    // The comments record the size of the source image, while the thumbnail itself is 160 by 120.
    EXPECT_EQ(info.w, 400);
    EXPECT_EQ(info.h, 300);
    ASSERT_TRUE(info.uri);
    EXPECT_EQ(std::string(info.uri), "file://" + in);
    EXPECT_GT(info.mtime, 0u);
    ASSERT_TRUE(info.mimetype);
    EXPECT_STREQ(info.mimetype, "image/jpeg");
    // Orientation 6 is copied as a tag and the pixels are not turned: the thumbnail stays wider
    // than high, as checked above.
    EXPECT_EQ(exifOrientation(iofix::readFile(out)), 6);
}

TEST(EpegEncode, MemoryToMemoryWritesOnlySizeAndType) {
    const auto jpeg = iofix::encodeJpeg(200, 100);
    unsigned char* data = nullptr;
    int size = 0;
    {
        Handle h(epeg_memory_open(jpeg.data(), int(jpeg.size())));
        ASSERT_TRUE(h.im);
        epeg_decode_size_set(h.im, 50, 25);
        epeg_thumbnail_comments_enable(h.im, 1);
        // The encoder keeps these two addresses to report its result, so both variables are
        // declared outside the handle's scope.
        epeg_memory_output_set(h.im, &data, &size);
        ASSERT_EQ(epeg_encode(h.im), EPEG_ENCODE_OK);
    }
    // The output buffer comes from malloc and belongs to the caller. Declared before t, it is
    // still alive when t closes.
    std::unique_ptr<unsigned char, decltype(&free)> owned(data, &free);
    ASSERT_GT(size, 0);
    Handle t(epeg_memory_open(data, size));
    ASSERT_TRUE(t.im);
    Epeg_Thumbnail_Info info{};
    epeg_thumbnail_comments_get(t.im, &info);
    // A source in memory has no path or modification time, so these stay null and 0 while the size
    // is still recorded.
    EXPECT_EQ(info.uri, nullptr);
    EXPECT_EQ(info.mtime, 0u);
    EXPECT_EQ(info.w, 200);
    EXPECT_EQ(info.h, 100);
    EXPECT_EQ(exifOrientation(std::vector<uint8_t>(data, data + size)), 0);
}

TEST(EpegTrim, CropsAtFullScaleAndRefusesBadRectangles) {
    const auto jpeg = iofix::encodeJpeg(64, 32);
    unsigned char* data = nullptr;
    int size = 0;
    {
        Handle h(epeg_memory_open(jpeg.data(), int(jpeg.size())));
        epeg_decode_bounds_set(h.im, 16, 8, 32, 16);
        epeg_memory_output_set(h.im, &data, &size);
        ASSERT_EQ(epeg_trim(h.im), 0);
    }
    std::unique_ptr<unsigned char, decltype(&free)> owned(data, &free);
    Handle t(epeg_memory_open(data, size));
    ASSERT_TRUE(t.im);
    int w = 0, h = 0;
    epeg_size_get(t.im, &w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    Pixels px(t.im, epeg_pixels_get_as_RGB8(t.im, 0, 0, 1, 1));
    // The crop's first pixel is column 16 of the 64 wide gradient: 16 * 255 / 63 is 64. An
    // uncropped result would give a value near 0.
    EXPECT_NEAR(px.p[0], 16 * 255 / 63, 12);

    Handle bad(epeg_memory_open(jpeg.data(), int(jpeg.size())));
    epeg_decode_bounds_set(bad.im, 40, 0, 32, 16);  // runs past the right edge
    unsigned char* d2 = nullptr;
    int s2 = 0;
    epeg_memory_output_set(bad.im, &d2, &s2);
    // 40 + 32 is 72, past the width of 64. The rectangle is refused with 1, not clamped as an
    // oversized decode size is.
    EXPECT_EQ(epeg_trim(bad.im), 1);
    free(d2);
}

}  // namespace
