// Camera raws are routed by what the file holds, not only by its extension.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vexa/io/ExifReader.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/BaseImage/Image.h>

#include "IoFixtures.h"
#include "support/Capture.h"
#include "support/TestData.h"

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// The start of a Canon CR3 (an ISO media file of brand "crx ") with nothing a decoder could use.
std::vector<uint8_t> prunedCr3() {
    std::vector<uint8_t> b = {0,   0,   0,   24,  'f', 't', 'y', 'p', 'c', 'r', 'x', ' ', 0,   0,   0,   1,
                              'c', 'r', 'x', ' ', 'i', 's', 'o', 'm', 0,   0,   0,   16,  'm', 'o', 'o', 'v',
                              0,   0,   0,   8,   'u', 'u', 'i', 'd'};
    b.resize(4096, 0);
    return b;
}

const ImageReaderOpenFlag kDocument = ImageReaderOpenFlag(ImageReaderOpenFlag_EngineDefault | ImageReaderOpenFlag_FastRawPreview);

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(RawRouting, QuickTakeOpensThroughTheRawDecoder) {
    VX_REQUIRE_TESTDATA(path, "raw-real/apple-quicktake100-320x240.qtk");
    EXPECT_TRUE(ExifReader::isRawImage(path.string()));
    ImageReader* reader = ImageReader::instance();
    for (ImageReaderOpenFlag flags : {kDocument, ImageReaderOpenFlag(ImageReaderOpenFlag_HDRFullOpen & ~ImageReaderOpenFlag_FastRawOpening)}) {
        ImageReaderResult r;
        vxtest::stderrOf([&] {
            r = reader->open(path.string(), Size(), flags, nullptr);
            if (r.image) r.image->waitForFullRaw();
        });
        ASSERT_EQ(r.error, NoError);
        ASSERT_TRUE(r.image);
        EXPECT_NE(r.image->imageSource()->status(), LOAD_ERROR);
        EXPECT_TRUE(r.image->imageSource()->metadata()->exif.isRaw);
        EXPECT_EQ(r.image->size(), Size(320, 240));
    }
    reader->waitForAllTasks();
}

// Raw formats the decoder cannot read end in one message naming the format, not in the raster
// decoder's complaints about its helper files.
TEST(RawRouting, UndecodableRawFormatsSayTheyAreNotSupported) {
    vxtest::TempDir dir;
    std::vector<std::pair<fs::path, std::string>> cases = {{dir / "pruned.cr3", "Canon CR3"}};
    iofix::writeFile(cases[0].first.string(), prunedCr3());
    // The same bytes under a name that says nothing.
    iofix::writeFile((dir / "pruned.bin").string(), prunedCr3());
    cases.push_back({dir / "pruned.bin", "Canon CR3"});
    if (const fs::path gpr = vxtest::testDataFile("raw-real/gopro-hero7-vc5.gpr"); !gpr.empty())
        cases.push_back({gpr, "GoPro GPR"});
    ImageReader* reader = ImageReader::instance();
    for (const auto& [path, format] : cases) {
        EXPECT_TRUE(ExifReader::isRawImage(path.string())) << path;
        for (ImageReaderOpenFlag flags : {kDocument, ImageReaderOpenFlag(ImageReaderOpenFlag_HDRFullOpen & ~ImageReaderOpenFlag_FastRawOpening)}) {
            ImageReaderResult r;
            const std::string err = vxtest::stderrOf([&] { r = reader->open(path.string(), Size(), flags, nullptr); });
            EXPECT_NE(r.error, NoError) << path;
            EXPECT_FALSE(r.image) << path;
            EXPECT_EQ(occurrences(err, "the raw format " + format), 1u) << err;
            EXPECT_EQ(occurrences(err, "is not supported"), 1u) << err;
            EXPECT_EQ(err.find(".ppm"), std::string::npos) << err;
        }
    }
}

}  // namespace
