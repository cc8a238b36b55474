/*
 * Writes small float pictures with ImageReaderMac::writeToFile into a temporary folder and checks
 * what ends up on disk. The first test reads the file back through Magick++ and compares its
 * format, size, sample bytes and ICC profile with what went in. The second makes calls that must
 * return false and checks that an existing file keeps its content and that a null picture creates
 * no file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <Magick++.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/io/imageio/ImageReaderMac.h>

#include "support/TestData.h"

namespace {

TEST(DebugTiffWriter, WritesClampedEightBitTiffWithTheProfileWhateverTheExtension) {
    vxtest::TempDir dir;
    for (auto type : {vexa::ImageDataColorProfileType_sRGB, vexa::ImageDataColorProfileType_KelvraRGB}) {
        auto img = std::make_shared<vexa::ImageData>(vexa::Size{3, 2}, type);
        img->at(0, 0) = {0.5f, 1.0f, 0.0f};
        img->at(1, 0) = {2.0f, -1.0f, std::nanf("")};
        img->at(2, 0) = {0.999f, 0.002f, 0.25f};
        for (int x = 0; x < 3; ++x) img->at(x, 1) = {0.1f, 0.2f, 0.3f};
        // The .png ending contradicts the TIFF format expected below, and the type number keeps
        // the two profiles' files apart.
        const std::string path = (dir / ("dump" + std::to_string(int(type)) + ".png")).string();
        ASSERT_TRUE(vexa::ImageReaderMac::writeToFile(img, path));

        Magick::Image back;
        back.read(path);
        EXPECT_EQ(back.magick(), "TIFF");
        EXPECT_EQ(back.columns(), 3u);
        EXPECT_EQ(back.rows(), 2u);
        auto byteAt = [&](int x, int y, int c) {
            const Magick::ColorRGB p = back.pixelColor(size_t(x), size_t(y));
            const double v = c == 0 ? p.red() : c == 1 ? p.green() : p.blue();
            // Magick++ gives a channel as a fraction of 1, so a stored 127 returns as 127/255.
            // Rounding here undoes that division without hiding the writer's own truncation of
            // 127.5.
            return int(v * 255.0 + 0.5);
        };
        EXPECT_EQ(byteAt(0, 0, 0), 127);  // truncated, not rounded
        EXPECT_EQ(byteAt(0, 0, 1), 255);
        EXPECT_EQ(byteAt(1, 0, 0), 255);  // above 1 clamps
        EXPECT_EQ(byteAt(1, 0, 1), 0);    // below 0 clamps
        EXPECT_EQ(byteAt(1, 0, 2), 0);    // NaN gives 0
        // 0.999 * 255 is 254.745, which rounding would have turned into 255.
        EXPECT_EQ(byteAt(2, 0, 0), 254);

        const void* bytes = nullptr;
        const size_t size = vexa::getEmbeddedColorProfile(bytes, type);
        const Magick::Blob icc = back.iccColorProfile();
        // The lengths must match before memcmp reads size bytes from both buffers.
        ASSERT_EQ(icc.length(), size);
        EXPECT_EQ(std::memcmp(icc.data(), bytes, size), 0);
    }
}

TEST(DebugTiffWriter, OtherColourSpacesAndBadPathsWriteNothingAndKeepAnOldFile) {
    vxtest::TempDir dir;
    const auto path = dir / "old.tif";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // writer runs.
    std::ofstream(path) << "old";
    auto img = std::make_shared<vexa::ImageData>(vexa::Size{2, 2}, vexa::ImageDataColorProfileType_ProPhoto);
    EXPECT_FALSE(vexa::ImageReaderMac::writeToFile(img, path.string()));
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    auto srgb = std::make_shared<vexa::ImageData>(vexa::Size{2, 2}, vexa::ImageDataColorProfileType_sRGB);
    EXPECT_FALSE(vexa::ImageReaderMac::writeToFile(srgb, (dir / "no" / "such.tif").string()));
    EXPECT_FALSE(vexa::ImageReaderMac::writeToFile(nullptr, (dir / "x.tif").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.tif"));
}

}  // namespace
