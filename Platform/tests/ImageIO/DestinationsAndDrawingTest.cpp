/*
 * Encodes flat-coloured pictures into memory and reads them back, then draws on tiny bitmaps and
 * checks single samples. In the encoding test a byte vector is handed by address to a destination,
 * filled when finalize succeeds, and then given to a source for decoding, so the order is create,
 * add, finalize, read. The flat colour makes the expected value of any pixel known without a
 * reference file. The drawing test reads its canvas back through image(), whose argument is the
 * bit depth wanted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include <Platform/ImageIO/BitmapContext.h>
#include <Platform/ImageIO/ImageDestination.h>
#include <Platform/ImageIO/ImageSource.h>

namespace {

// Rows are packed without padding: 32 pixels at 16 bits take 32 * 16 * 3 / 8 = 192 bytes. Alpha is
// not set here, so each pixel is three samples. Depths other than 8 take the two-byte path, which
// fits 16 alone.
imageio::ImageRef rgb(size_t w, size_t h, uint8_t r, uint8_t g, uint8_t b, size_t bits = 8) {
    auto image = std::make_shared<imageio::Image>();
    image->width = w, image->height = h;
    image->bitsPerComponent = bits;
    image->bitsPerPixel = bits * 3;
    image->bytesPerRow = w * bits * 3 / 8;
    image->pixels.resize(image->bytesPerRow * h);
    for (size_t i = 0; i < w * h; ++i) {
        const uint8_t v[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            if (bits == 8) {
                image->pixels[i * 3 + c] = v[c];
            } else {
                // Multiplying by 257 stretches 0..255 onto 0..65535 exactly and puts the same byte
                // in both halves: 10 becomes 2570, or 0x0A0A. The byte order therefore cannot
                // affect the value.
                const uint16_t word = uint16_t(v[c] * 257);
                std::memcpy(image->pixels.data() + (i * 3 + c) * 2, &word, 2);
            }
        }
    }
    return image;
}

TEST(ImageIODestinations, JpegAndTiffIntoBytes) {
    for (size_t bits : {8u, 16u}) {
        std::vector<uint8_t> jpeg;
        auto destination = imageio::ImageDestination::createWithData(&jpeg, "public.jpeg", 1);
        ASSERT_TRUE(destination);
        destination->addImage(rgb(32, 16, 200, 100, 50, bits));
        ASSERT_TRUE(destination->finalize()) << bits;
        const auto source = imageio::ImageSource::createWithData(jpeg);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), "public.jpeg");
        const auto image = source->createImage(0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 32u);
        // JPEG is lossy, so the red sample may drift a little. For the 16-bit input this also
        // shows that samples were brought down to 8 bits, not cut into bytes.
        EXPECT_NEAR(image->pixels[0], 200, 4);
    }
    // 16-bit samples (a raw's decode, as the bracket thumbnails get it) stay whole: JPEG in a
    // TIFF cannot hold them, so they go lossless even where a lossy quality was asked for.
    for (size_t bits : {8u, 16u}) {
        std::vector<uint8_t> tiff;
        auto destination = imageio::ImageDestination::createWithData(&tiff, "public.tiff", 1);
        destination->setLossyCompressionQuality(1.0);
        destination->addImage(rgb(40, 20, 10, 20, 30, bits));
        ASSERT_TRUE(destination->finalize()) << bits;
        const auto source = imageio::ImageSource::createWithData(tiff);
        ASSERT_TRUE(source);
        const auto image = source->createImage(0);
        ASSERT_TRUE(image) << bits;
        EXPECT_EQ(image->height, 20u);
        if (bits == 16) {
            ASSERT_EQ(image->bitsPerComponent, 16u);
            uint16_t first = 0, last = 0;
            std::memcpy(&first, image->pixels.data(), 2);
            // The blue sample of the last pixel: row 19, column 39, six bytes a pixel, four bytes
            // in. With packed rows of 240 bytes that is 4560 + 234 + 4 = 4798, the final two bytes
            // of 4800.
            std::memcpy(&last, image->pixels.data() + 19 * image->bytesPerRow + 39 * 6 + 4, 2);
            EXPECT_EQ(first, 10 * 257);
            EXPECT_EQ(last, 30 * 257);
        }
    }

    // A bitmap shorter than its rows claim is refused, not read past its end.
    auto broken = std::make_shared<imageio::Image>(*rgb(8, 8, 1, 2, 3));
    // Width, height and bytesPerRow still promise 8 * 24 = 192 bytes. The refusal comes from
    // finalize, since addImage reports nothing here.
    broken->pixels.resize(10);
    std::vector<uint8_t> out;
    auto refusing = imageio::ImageDestination::createWithData(&out, "public.jpeg", 1);
    refusing->addImage(broken);
    EXPECT_FALSE(refusing->finalize());
    EXPECT_FALSE(imageio::ImageDestination::createWithData(&out, "com.microsoft.bmp", 1));
    EXPECT_FALSE(imageio::ImageDestination::createWithData(nullptr, "public.jpeg", 1));
}

TEST(ImageIODrawing, TransformsAndCompositing) {
    // A quarter turn about the centre keeps a uniform square uniform and opaque.
    imageio::BitmapContext context(4, 4);
    ASSERT_TRUE(context.valid());
    // The shifts by 2 and -2 put the pivot at the centre of the 4 x 4 canvas, so the square lands
    // on itself. Turned about a corner it would leave the canvas and the opaque check below would
    // fail.
    context.drawImage(*rgb(4, 4, 255, 0, 0),
                      imageio::AffineTransform().translated(2, 2).rotated(std::numbers::pi / 2).translated(-2, -2),
                      imageio::CompositingOperation::SourceOver);
    auto out = context.image(8);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->bitmapInfo(), 1u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(out->pixels[i * 4], 255) << i;
        EXPECT_EQ(out->pixels[i * 4 + 3], 255) << i;
    }
    // Source-in keeps the source only where the destination was; copy clears what it misses.
    imageio::BitmapContext half(4, 2);
    half.drawImageInRect(*rgb(2, 2, 0, 255, 0), 0, 0, 2, 2, imageio::CompositingOperation::SourceOver);
    half.drawImageInRect(*rgb(4, 2, 0, 0, 255), 0, 0, 4, 2, imageio::CompositingOperation::SourceIn);
    out = half.image(8);
    // Index 2 is the blue sample of pixel 0; 3 * 4 + 3 = 15 is the alpha of pixel 3 in the same
    // row, beyond the 2-pixel green square.
    EXPECT_EQ(out->pixels[2], 255);   // left: blue where green was
    EXPECT_EQ(out->pixels[3 * 4 + 3], 0);  // right: nothing
    half.drawImageInRect(*rgb(2, 2, 9, 9, 9), 0, 0, 2, 2, imageio::CompositingOperation::Copy);
    EXPECT_EQ(half.image(16)->bitsPerComponent, 16u);
    EXPECT_FALSE(half.image(32));

    EXPECT_FALSE(imageio::BitmapContext(0, 5).valid());
    // The area is small, but a side of 1048576 pixels is refused by itself.
    EXPECT_FALSE(imageio::BitmapContext(size_t(1) << 20, 2).valid());
    const auto resized = imageio::resizeImage(rgb(10, 10, 50, 60, 70), 3, 7);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width, 3u);
    EXPECT_EQ(resized->height, 7u);
    // Resampling a flat colour must give that colour back, with one step left for rounding.
    EXPECT_NEAR(resized->pixels[0], 50, 1);
    EXPECT_FALSE(imageio::resizeImage(nullptr, 3, 3));
}

}  // namespace
