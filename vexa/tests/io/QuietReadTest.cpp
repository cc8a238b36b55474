// What the decoding libraries report in passing (a malformed XMP packet, a bad ancillary PNG
// chunk, libjpeg's corrupt-data notes) belongs in the library log, never on standard error.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>
#include <Magick++.h>

#include <vexa/io/Epeg.h>
#include <vexa/io/DirectJpeg.h>
#include <vexa/io/ImageReader.h>
#include <vexa/utils/Log/Log.h>

#include "IoFixtures.h"
#include "support/TestData.h"

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// The log started in a temporary folder with every message type kept.
class LoggedReads : public ::testing::Test {
protected:
    void SetUp() override {
        Profiler::Initialize(logs_.path().string() + "/");
        Profiler::LogInstance()->SetVerbosity(0);
    }
    void TearDown() override { Profiler::ShutDown(); }
    std::string logText() {
        Profiler::LogInstance()->Flush();
        std::ifstream in(logs_ / "log_vexa.txt");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    vxtest::TempDir logs_;
};

// A PNG with a text chunk whose checksum is wrong: libpng warns and reads on.
std::vector<uint8_t> pngWithBadTextChunk() {
    Magick::Image img(Magick::Geometry(16, 16), Magick::Color("teal"));
    img.magick("PNG");
    Magick::Blob blob;
    img.write(&blob);
    const auto* b = static_cast<const uint8_t*>(blob.data());
    std::vector<uint8_t> png(b, b + blob.length());
    const std::string body("tEXtComment\0broken", 18);
    std::vector<uint8_t> chunk = {0, 0, 0, uint8_t(body.size() - 4)};
    chunk.insert(chunk.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, chunk.data() + 4, uInt(body.size()))) ^ 1u;
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(uint8_t(crc >> s));
    png.insert(png.end() - 12, chunk.begin(), chunk.end());  // before IEND
    return png;
}

bool readQuietly(const std::string& path, std::string& said) {
    testing::internal::CaptureStderr();
    const ImageReaderResult r = ImageReader::instance()->open(path, Size(), ImageReaderOpenFlag_None, nullptr);
    said += testing::internal::GetCapturedStderr();
    return r.error == NoError && r.image;
}

}  // namespace

TEST_F(LoggedReads, SampleBracketAndHighDynamicRangeFilesLeaveStandardErrorEmpty) {
    VX_REQUIRE_TESTDATA(bracket, "brackets-d800-36mp");
    VX_REQUIRE_TESTDATA(exr, "hdr-images/openexr");
    VX_REQUIRE_TESTDATA(radiance, "hdr-images/radiance");
    std::string said;
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(readQuietly((bracket / (std::to_string(i) + ".jpg")).string(), said)) << i;
    for (const fs::path& folder : {exr, radiance})
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            // kimg_fake_earth.hdr has no signature and is refused, with a diagnostic, on purpose.
            if (name.find("fake") != std::string::npos) continue;
            if (e.path().extension() == ".exr" || e.path().extension() == ".hdr") {
                EXPECT_TRUE(readQuietly(e.path().string(), said)) << e.path();
            }
        }
    // JPEGs skip ImageMagick unless told otherwise; its road is the one that reads the XMP.
    setDirectJpegDecoding(false);
    EXPECT_TRUE(readQuietly((bracket / "1.jpg").string(), said));
    setDirectJpegDecoding(true);
    ImageReader::instance()->waitForAllTasks();
    EXPECT_EQ(said, "");
    // The files' XMP packets are malformed: ImageMagick's complaint is kept in the log.
    EXPECT_NE(logText().find("ParseError missing >"), std::string::npos);
}

TEST_F(LoggedReads, PngAndTiffWarningsGoToTheLog) {
    vxtest::TempDir dir;
    const std::string png = dir / "chunk.png", tiff = dir / "plain.tif";
    iofix::writeFile(png, pngWithBadTextChunk());
    {
        Magick::Image img(Magick::Geometry(16, 16), Magick::Color("plum"));
        img.write(tiff);
    }
    std::string said;
    EXPECT_TRUE(readQuietly(png, said));
    EXPECT_TRUE(readQuietly(tiff, said));
    ImageReader::instance()->waitForAllTasks();
    EXPECT_EQ(said, "");
    EXPECT_NE(logText().find("tEXt: CRC error"), std::string::npos) << logText();
}

TEST_F(LoggedReads, LibjpegNotesOnAFastDecodeGoToTheLog) {
    // Cut short, a JPEG still decodes; libjpeg's premature-end note is logged.
    std::vector<uint8_t> bytes = iofix::encodeJpeg(64, 64);
    bytes.resize(bytes.size() * 2 / 3);
    testing::internal::CaptureStderr();
    Epeg_Image* im = epeg_memory_open(bytes.data(), int(bytes.size()));
    ASSERT_TRUE(im);
    epeg_decode_size_set(im, 16, 16);
    const void* px = epeg_pixels_get(im, 0, 0, 16, 16);
    EXPECT_TRUE(px);
    epeg_pixels_free(im, px);
    epeg_close(im);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(logText().find("libjpeg: Premature end of JPEG file"), std::string::npos) << logText();
}
