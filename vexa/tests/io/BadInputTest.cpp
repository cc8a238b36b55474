// Crafted files a careless or hostile source could hand the reader, the writers and their
// callers: forged sizes, unreadable paths, names that look like ImageMagick syntax, content
// that does not match its extension, and writes that fail part-way.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <Magick++.h>

#include <Platform/DNG/DngInfo.h>

#include <vexa/core/CropDescription.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/hdr/HDRMerge.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/io/DirectJpeg.h>
#include <vexa/io/Epeg.h>
#include <vexa/io/HdrReaders.h>
#include <vexa/io/HdrWriters.h>
#include <vexa/io/ImageMagickReader.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/MagickAdapter.h>
#include <vexa/io/PixelBudget.h>
#include <vexa/io/RadianceReader.h>
#include <vexa/image/model/ImageSource.h>

#include "IoFixtures.h"
#include "support/TestData.h"

using namespace vexa;
namespace fs = std::filesystem;

namespace {

long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A small JPEG through ImageMagick, progressive when asked, with the frame header's size
// replaced by (w, h): what a forged file looks like.
std::vector<uint8_t> forgedJpeg(bool progressive, int w, int h) {
    Magick::Image img(Magick::Geometry(16, 16), Magick::Color("olive"));
    img.magick("JPEG");
    if (progressive) img.interlaceType(Magick::PlaneInterlace);
    Magick::Blob blob;
    img.write(&blob);
    const auto* b = static_cast<const uint8_t*>(blob.data());
    std::vector<uint8_t> bytes(b, b + blob.length());
    const uint8_t sof = progressive ? 0xC2 : 0xC0;
    for (size_t i = 2; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == sof) {
            bytes[i + 5] = uint8_t(h >> 8), bytes[i + 6] = uint8_t(h);
            bytes[i + 7] = uint8_t(w >> 8), bytes[i + 8] = uint8_t(w);
            return bytes;
        }
    ADD_FAILURE() << "no frame header";
    return bytes;
}

ImageReaderResult openFile(const std::string& path) {
    return ImageReader::instance()->open(path, Size(), ImageReaderOpenFlag_None, nullptr);
}

ImageDataPtr imageOf(const ImageReaderResult& r) {
    return r.image ? r.image->imageData(Size(), Rect(), false) : nullptr;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

ImageDataPtr noise(int w, int h) {
    auto img = std::make_shared<ImageData>(Size(w, h), ImageDataColorProfileType_sRGB);
    uint32_t s = 12345;
    for (int64_t i = 0; i < img->area(); ++i) {
        auto next = [&] { return float((s = s * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
        img->data()[i] = {next(), next(), next()};
    }
    return img;
}

// Runs `f` with the process unable to write more than `bytes` into any one file.
template <typename F>
auto withFileSizeLimit(rlim_t bytes, F&& f) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit small = old;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = f();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    return result;
}

class PixelBudgetTest : public ::testing::Test {
protected:
    void SetUp() override { setPixelBudget(50'000'000); }
    void TearDown() override { setPixelBudget(0); }
};

}  // namespace

// ---- forged sizes ------------------------------------------------------------------------

TEST_F(PixelBudgetTest, ForgedJpegFrameHeadersAreRefusedBeforeDecoding) {
    vxtest::TempDir dir;
    const std::string progressive = dir / "huge-progressive.jpg", baseline = dir / "big-baseline.jpg";
    iofix::writeFile(progressive, forgedJpeg(true, 60000, 60000));
    iofix::writeFile(baseline, forgedJpeg(false, 11000, 11000));
    const long before = peakKiB();
    testing::internal::CaptureStderr();
    for (const std::string& path : {progressive, baseline}) {
        const ImageReaderResult r = openFile(path);
        EXPECT_EQ(r.error, InvalidSize) << path;
        EXPECT_FALSE(r.image);
        EXPECT_FALSE(ImageReader::instance()->getThumbnail(path, 32, nullptr, nullptr)) << path;
    }
    EXPECT_TRUE(getSortedPathsAndEVsFromPaths({progressive}).first.empty());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("exceed the budget"), std::string::npos) << said;
    // Unbounded, the progressive one alone takes about 10 GB.
    EXPECT_LT(peakKiB() - before, 512L * 1024);
    ImageReader::instance()->waitForAllTasks();
}

TEST_F(PixelBudgetTest, OpenExrDisplayWindowAnswersToTheBudget) {
    vxtest::TempDir dir;
    const std::string path = dir / "window.exr";
    const Imath::Box2i display({0, 0}, {10999, 10999}), data({0, 0}, {31, 31});
    std::vector<Imf::Rgba> px(32 * 32, Imf::Rgba(0.5f, 0.5f, 0.5f));
    {
        Imf::RgbaOutputFile out(path.c_str(), Imf::Header(display, data), Imf::WRITE_RGB);
        out.setFrameBuffer(px.data(), 1, 32);
        out.writePixels(32);
    }
    ASSERT_LT(fs::file_size(path), 16384u);
    const long before = peakKiB();
    testing::internal::CaptureStderr();
    ImageDataPtr img;
    EXPECT_EQ(readOpenExr(path, img), InvalidSize);
    EXPECT_EQ(openFile(path).error, InvalidSize);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("exceed the budget"), std::string::npos);
    EXPECT_LT(peakKiB() - before, 512L * 1024);
}

TEST(OpenExrDataWindow, AVeryWideDataWindowIsReadInBoundedSlices) {
    // A 4 x 4 picture whose data window is 120000 pixels wide: the read buffer spans the data
    // width, and 256 rows of it would be 245 MB.
    vxtest::TempDir dir;
    const std::string path = dir / "wide.exr";
    const int dw = 120000, dh = 300;
    {
        const Imath::Box2i display({0, 0}, {3, 3}), data({-60000, 0}, {-60000 + dw - 1, dh - 1});
        std::vector<Imf::Rgba> row(size_t(dw), Imf::Rgba(0.25f, 0.5f, 1.0f));
        Imf::Header header(display, data);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::RgbaOutputFile out(path.c_str(), header, Imf::WRITE_RGB);
        for (int y = 0; y < dh; ++y) {
            out.setFrameBuffer(row.data() + 60000 - ptrdiff_t(y) * dw, 1, size_t(dw));
            out.writePixels(1);
        }
    }
    const long before = peakKiB();
    ImageDataPtr img;
    ASSERT_EQ(readOpenExr(path, img), NoError);
    EXPECT_LT(peakKiB() - before, 128L * 1024);
    ASSERT_EQ(img->size(), Size(4, 4));
    EXPECT_FLOAT_EQ(img->at(3, 3).b, 1.0f);
}

TEST(OpenExrHeader, AnAttributeClaimingMoreThanTheFileIsRefusedBeforeOpenExrAllocatesIt) {
    vxtest::TempDir dir;
    const std::string good = dir / "good.exr", bad = dir / "bad.exr";
    ASSERT_TRUE(writeOpenExr(ImageData(Size(4, 4), PixelRGB<float>{1, 1, 1}, ImageDataColorProfileType_LinearSRGB), good));
    std::vector<uint8_t> bytes = iofix::readFile(good);
    // The header ends with an empty attribute name; a forged 1.5 GB attribute goes before it.
    size_t at = 8;
    while (bytes[at] != 0) {
        at = size_t(std::find(bytes.begin() + long(at), bytes.end(), 0) - bytes.begin()) + 1;  // name
        at = size_t(std::find(bytes.begin() + long(at), bytes.end(), 0) - bytes.begin()) + 1;  // type
        int32_t size;
        std::memcpy(&size, &bytes[at], 4);
        at += 4 + size_t(size);
    }
    const std::string forged("junk\0opaque\0", 12);
    std::vector<uint8_t> insert(forged.begin(), forged.end());
    for (uint8_t b : {0x00, 0x00, 0x00, 0x60}) insert.push_back(b);
    bytes.insert(bytes.begin() + long(at), insert.begin(), insert.end());
    iofix::writeFile(bad, bytes);
    const long before = peakKiB();
    testing::internal::CaptureStderr();
    ImageDataPtr img;
    EXPECT_EQ(readOpenExr(bad, img), ReadFailed);
    EXPECT_EQ(highDynamicRangeSize(bad), Size());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("runs past the end of the file"), std::string::npos);
    EXPECT_LT(peakKiB() - before, 256L * 1024);
    EXPECT_EQ(readOpenExr(good, img), NoError);
}

TEST(RadianceBound, ScanlinesTheFileCannotHoldFailBeforeTheAllocation) {
    // 11000 scanlines of 11000 pixels in 44 KB: four bytes a scanline, where even the most
    // compact encoding (a pixel and two old-style runs) takes twelve.
    std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 11000 +X 11000\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.resize(bytes.size() + 44000, 0x80);
    radiance::Picture picture;
    std::string error;
    const long before = peakKiB();
    EXPECT_EQ(radiance::decode(bytes.data(), bytes.size(), picture, error), radiance::Failure::BadData);
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    EXPECT_LT(peakKiB() - before, 256L * 1024);

    // That compact encoding itself is accepted: two scanlines of 11000 in 12 bytes each.
    text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 11000\n";
    bytes.assign(text.begin(), text.end());
    for (int line = 0; line < 2; ++line)
        for (uint8_t b : {uint8_t(64), uint8_t(32), uint8_t(16), uint8_t(129), uint8_t(1), uint8_t(1), uint8_t(1),
                          uint8_t(247), uint8_t(1), uint8_t(1), uint8_t(1), uint8_t(42)})
            bytes.push_back(b);
    ASSERT_EQ(radiance::decode(bytes.data(), bytes.size(), picture, error), radiance::Failure::None) << error;
    EXPECT_EQ(picture.rgb.size(), size_t(2) * 11000 * 3);
    EXPECT_EQ(picture.rgb.back(), picture.rgb[2]);
}

TEST(PngChunks, AChunkClaimingMoreThanTheFileIsRefusedBeforeLibpngAllocatesIt) {
    // The shape the fuzzer found: a small PNG whose text chunk after the pixels declares 1.9 GB,
    // which ImageMagick let libpng allocate whole (1.8 GB resident) before the read failed.
    Magick::Image img(Magick::Geometry(8, 8), Magick::Color("teal"));
    img.magick("PNG");
    img.comment("created by a test");
    Magick::Blob blob;
    img.write(&blob);
    std::vector<uint8_t> good(static_cast<const uint8_t*>(blob.data()),
                              static_cast<const uint8_t*>(blob.data()) + blob.length());
    const auto text = std::search(good.begin(), good.end(), std::begin("tEXt"), std::end("tEXt") - 1);
    ASSERT_NE(text, good.end()) << "no text chunk to forge";
    std::vector<uint8_t> bad = good;
    const size_t length = size_t(text - good.begin()) - 4;
    for (int i = 0; i < 4; ++i) bad[length + size_t(i)] = std::array<uint8_t, 4>{0x6f, 0x64, 0x74, 0x25}[size_t(i)];

    vxtest::TempDir dir;
    const std::string goodPath = dir / "good.png", badPath = dir / "bad.png";
    iofix::writeFile(goodPath, good);
    iofix::writeFile(badPath, bad);
    const long before = peakKiB();
    testing::internal::CaptureStderr();
    EXPECT_NE(openFile(badPath).error, NoError);
    std::vector<uint16_t> rgb;
    Size size;
    EXPECT_EQ(magick::decodeBlob(bad.data(), bad.size(), rgb, size), ReadFailed);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LT(peakKiB() - before, 256L * 1024);
    EXPECT_NE(said.find("tEXt chunk"), std::string::npos) << said;
    EXPECT_NE(said.find("past the end"), std::string::npos) << said;

    // The same file with its own length opens, through both roads.
    const ImageReaderResult opened = openFile(goodPath);
    EXPECT_EQ(opened.error, NoError);
    ASSERT_TRUE(opened.image);
    EXPECT_EQ(opened.image->width(), 8);
    EXPECT_EQ(magick::decodeBlob(good.data(), good.size(), rgb, size), NoError);
    EXPECT_EQ(size, Size(8, 8));
}

// The shape the fuzzer found: a DNG of 1.8 KB whose transparency mask declared 503 MB, which
// was allocated (and zeroed) before its strip was found to hold 192 bytes.
TEST(DngMask, ASizeTheFileCannotHoldIsRefusedBeforeTheAllocation) {
    const auto maskOf = [](const std::vector<uint8_t>& bytes, std::vector<uint8_t>& mask, std::string& error) {
        dng::DngInfo info;
        return dng::readDngInfo(bytes.data(), bytes.size(), info, error) &&
               dng::readTransparencyMask(bytes.data(), bytes.size(), info, mask, error);
    };
    struct Case {
        const char* what;
        uint32_t width, height;  // of the mask the file holds
        bool deflated;
        uint32_t declaredWidth, declaredHeight;
    };
    // A stored strip holds one byte a pixel; a deflated one of the same value at most about a
    // thousand, which a real mask (mostly opaque) comes close to.
    const Case refused[] = {{"stored, 400 MB declared", 16, 12, false, 20000, 20000},
                            {"deflated, 480 MB declared", 2000, 1500, true, 16000, 30000},
                            {"stored, one row past its strip", 16, 12, false, 16, 13}};
    const auto build = [](const Case& c, uint32_t w, uint32_t h, uint8_t firstRow) {
        iofix::MiniDng shape;
        shape.mask.assign(size_t(c.width) * c.height, 255);
        std::fill_n(shape.mask.begin(), c.width, firstRow);
        shape.maskDeflated = c.deflated;
        shape.maskWidth = w;
        shape.maskHeight = h;
        return shape;
    };
    for (const Case& c : refused) {
        const std::vector<uint8_t> bytes = build(c, c.declaredWidth, c.declaredHeight, 255).build();
        ASSERT_LT(bytes.size(), 64u * 1024) << c.what;
        std::vector<uint8_t> mask;
        std::string error;
        const long before = peakKiB();
        EXPECT_FALSE(maskOf(bytes, mask, error)) << c.what;
        EXPECT_LT(peakKiB() - before, 64L * 1024) << c.what << ": KiB beyond what the test had taken before";
        EXPECT_NE(error.find("more than its"), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(mask.empty()) << c.what;
    }
    // The same masks at their own size read whole: the bound leaves room for deflate's best.
    for (const Case& c : refused) {
        const iofix::MiniDng shape = build(c, c.width, c.height, 0);
        const std::vector<uint8_t> bytes = shape.build();
        std::vector<uint8_t> mask;
        std::string error;
        ASSERT_TRUE(maskOf(bytes, mask, error)) << c.what << ": " << error;
        EXPECT_EQ(mask, shape.mask) << c.what;
    }
}

// ---- paths that cannot be read ------------------------------------------------------------

TEST(UnreadablePaths, AnswerWithACodeAndNeverThrow) {
    vxtest::TempDir dir;
    const fs::path a = dir / "loop-a.jpg", b = dir / "loop-b.jpg";
    fs::create_symlink(b, a);
    fs::create_symlink(a, b);
    fs::create_directory(dir / "folder.jpg");
    // Nobody writes into the FIFO: a reader that opened it would wait for ever.
    ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    for (const fs::path& p : {a, dir / "folder.jpg", dir / "fifo.jpg"}) {
        const std::string path = p.string();
        ImageReaderResult r;
        EXPECT_NO_THROW(r = openFile(path)) << path;
        EXPECT_EQ(r.error, ReadFailed) << path;  // an I/O failure, not a wrong format
        EXPECT_NO_THROW(EXPECT_FALSE(ImageReader::instance()->getThumbnail(path, 64, nullptr, nullptr)));
        HDRSettings s;
        EXPECT_NO_THROW(EXPECT_FALSE(make_HDR({path}, s, SizeZero, {}).first));
        EXPECT_NO_THROW(EXPECT_FALSE(make_HDR({path, path}, s, SizeZero, {}).first));
    }
    EXPECT_EQ(openFile((dir / "absent.jpg").string()).error, FileNotFound);
    EXPECT_EQ(ImageReader::instance()->getImageSize(dir / "fifo.jpg"), Size());
    EXPECT_FALSE(ImageReader::instance()->readMetadata(dir / "fifo.jpg"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("loop-a.jpg"), std::string::npos) << said;
    EXPECT_NE(said.find("is a folder"), std::string::npos) << said;
    EXPECT_NE(said.find("fifo.jpg is not a regular file"), std::string::npos) << said;
    EXPECT_NE(said.find("nothing to merge"), std::string::npos) << said;
}

// Each reader of an outside file on its own, as the roads that skip the front door call them (a
// save's thumbnail asks for the quick one): none waits for a writer. A watchdog sets a waiting
// reader free, so that a regression fails instead of hanging.
TEST(UnreadablePaths, NoReaderWaitsOnAFifo) {
    vxtest::TempDir dir;
    const std::string fifo = (dir / "fifo.jpg").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::promise<void> done;
    std::atomic<int> freed{0};
    std::thread watchdog([&, finished = done.get_future()] {
        while (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ++freed;
            const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        }
    });
    testing::internal::CaptureStderr();
    ImageMetadataPtr metadata;
    EXPECT_FALSE(ImageReader::instance()->getThumbnailQuickly(fifo, Size(64, -1), &metadata, nullptr));
    EXPECT_FALSE(ImageReader::instance()->getThumbnailHardly(fifo, Size(64, -1), &metadata, nullptr));
    EXPECT_FALSE(epeg_file_open(fifo.c_str()));
    ImageDataPtr picture;
    EXPECT_NE(decodeJpegDirectly(fifo, ImageDataColorProfileType_sRGB, picture, false, nullptr),
              DirectJpegOutcome::Decoded);
    ImageMagickReader magick;
    EXPECT_NE(magick.openImage(fifo, Size(), ImageReaderOpenFlag_None), NoError);
    testing::internal::GetCapturedStderr();
    done.set_value();
    watchdog.join();
    EXPECT_EQ(freed, 0) << "a reader waited on the FIFO";
}

TEST(UnreadablePaths, FileInAFolderTheUserCannotEnter) {
    if (geteuid() == 0) GTEST_SKIP() << "root enters every folder";
    vxtest::TempDir dir;
    const fs::path closed = dir / "closed";
    fs::create_directory(closed);
    iofix::writeFile((closed / "a.jpg").string(), iofix::encodeJpeg(8, 8));
    fs::permissions(closed, fs::perms::none);
    testing::internal::CaptureStderr();
    ImageReaderResult r;
    EXPECT_NO_THROW(r = openFile((closed / "a.jpg").string()));
    EXPECT_EQ(r.error, ReadFailed);
    EXPECT_NO_THROW(
        EXPECT_FALSE(ImageReader::instance()->getThumbnail((closed / "a.jpg").string(), 64, nullptr, nullptr)));
    testing::internal::GetCapturedStderr();
    fs::permissions(closed, fs::perms::owner_all);
}

// ---- content against extension, damaged content --------------------------------------------

TEST(ContentDecides, HighDynamicRangeContentUnderARasterNameKeepsItsRange) {
    vxtest::TempDir dir;
    ImageData bright(Size(8, 4), PixelRGB<float>{4.0f, 2.0f, 0.25f}, ImageDataColorProfileType_LinearSRGB);
    struct Case {
        const char* proper;
        const char* disguised;
        bool (*write)(const ImageData&, const std::string&);
    };
    for (const Case& c : {Case{"p.exr", "p.jpg", &writeOpenExr}, Case{"q.hdr", "q.tif", &writeRadiance}}) {
        ASSERT_TRUE(c.write(bright, dir / c.proper));
        fs::copy_file(dir / c.proper, dir / c.disguised);
        const ImageDataPtr proper = imageOf(openFile(dir / c.proper)), disguised = imageOf(openFile(dir / c.disguised));
        ASSERT_TRUE(proper && disguised) << c.disguised;
        ASSERT_EQ(proper->size(), disguised->size());
        EXPECT_EQ(std::memcmp(proper->data(), disguised->data(), size_t(proper->area()) * sizeof(PixelRGB<float>)), 0)
            << c.disguised;
        float top = 0;
        for (int64_t i = 0; i < disguised->area(); ++i) top = std::max(top, disguised->data()[i].r);
        EXPECT_GT(top, 1.5f) << c.disguised;  // not clipped to 1
    }
}

TEST(HdrWriting, AFileSizeLimitIsTheReasonGivenAndTheOldFileStays) {
    vxtest::TempDir dir;
    const std::string path = dir / "out.hdr";
    iofix::writeFile(path, std::vector<uint8_t>{'o', 'l', 'd'});
    ImageData image(Size(256, 256), PixelRGB<float>{2.0f, 1.0f, 0.5f}, ImageDataColorProfileType_LinearSRGB);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const bool wrote = writeRadiance(image, path);
    const std::string said = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(wrote);
    EXPECT_NE(said.find("cannot write " + path + ": File too large"), std::string::npos) << said;
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

TEST(DamagedContent, TruncatedJpegKeepsItsPictureAndSaysSo) {
    vxtest::TempDir dir;
    const std::string path = dir / "cut.jpg";
    std::vector<uint8_t> bytes = iofix::encodeJpeg(64, 64);
    bytes.resize(bytes.size() / 2);
    iofix::writeFile(path, bytes);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const ImageReaderResult r = openFile(path);
    const std::string out = testing::internal::GetCapturedStdout(), said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.error, NoError);
    ASSERT_TRUE(r.image);
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_NE(said.find("cut.jpg is damaged"), std::string::npos) << said;
}

TEST(MergeDiagnostics, EmptyResultSaysWhyOnce) {
    vxtest::TempDir dir;
    ImageData big(Size(64, 48), PixelRGB<float>{0.5f, 0.5f, 0.5f}, ImageDataColorProfileType_sRGB);
    ImageData small(Size(32, 24), PixelRGB<float>{0.2f, 0.2f, 0.2f}, ImageDataColorProfileType_sRGB);
    ASSERT_TRUE(ImageMagickReader::writeImageToFile(std::make_shared<ImageData>(big), dir / "a.png"));
    ASSERT_TRUE(ImageMagickReader::writeImageToFile(std::make_shared<ImageData>(small), dir / "b.png"));
    HDRSettings s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(make_HDR({dir / "a.png", dir / "b.png"}, s, SizeZero, {}).first);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Brackets differ in size"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(make_HDR({dir / "x.png", dir / "y.png"}, s, SizeZero, {}).first);
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("nothing to merge"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;  // each file, then the merge
}

// The address space of a fresh process is limited to what it uses plus `headroom`, then the
// brackets are merged there: running out of memory must end in the empty result and a message,
// never in an exception that takes the process down.
void mergeUnderAMemoryLimit(const std::vector<std::string>& paths, size_t headroom) {
    // Every pool thread starts before the limit, as in an application that has been running for a
    // while: oneTBB starts its workers lazily, and on a loaded machine a short warm-up loop ends
    // before all of them exist, so a worker started under the limit fails to get its stack and the
    // process dies of that instead of the merge's shortage. Each task holds its thread until all
    // have one (bounded, so a pool that never fills only weakens the warm-up).
    const int threads = tbb::this_task_arena::max_concurrency();
    std::atomic<int> arrived{0};
    tbb::parallel_for(0, threads, 1, [&](int) {
        arrived.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (arrived.load() < threads && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    });
    // ImageMagick's OpenMP regions size their teams per image, so a read may want threads the
    // writes never started; the reads under the limit stay on the calling thread.
    MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlimit limit{pages * size_t(sysconf(_SC_PAGESIZE)) + headroom, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    const uint64_t shortages = outOfMemoryCount();
    HDRSettings settings;
    const bool merged = bool(make_HDR(paths, settings, SizeZero, {}).first);
    // _Exit skips every clean-up, and this child wrote its own frames.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(paths.front()).parent_path(), ec);
    std::_Exit(!merged && outOfMemoryCount() > shortages ? 0 : 2);
}

TEST(OutOfMemory, AMergeThatDoesNotFitEndsEmptyInsteadOfAborting) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit left here";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no pool threads yet
    vxtest::TempDir dir;
    std::vector<std::string> paths;
    for (float level : {0.15f, 0.4f, 0.8f}) {
        ImageData frame(Size(1600, 1200), PixelRGB<float>{level, level * 0.9f, level * 0.8f}, ImageDataColorProfileType_sRGB);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) frame.row(y)[x].g = std::min(1.0f, level * float(x + y) / 1600.0f);
        paths.push_back(dir / ("b" + std::to_string(paths.size()) + ".tif"));
        ASSERT_TRUE(ImageMagickReader::writeImageToFile(std::make_shared<ImageData>(frame), paths.back()));
    }
    EXPECT_EXIT(mergeUnderAMemoryLimit(paths, size_t(48) << 20), testing::ExitedWithCode(0), "not enough memory");
}

// ---- writers ---------------------------------------------------------------------------------

struct WriterCase {
    const char* name;
    const char* file;
    bool (*write)(const ImageDataPtrConst& image, const std::string& path);
};

const WriterCase kWriters[] = {
    {"Raster16", "a.tif", [](const ImageDataPtrConst& i, const std::string& p) {
         return ImageMagickReader::writeImageToFile(i, p);
     }},
    {"Exported", "b.jpg", [](const ImageDataPtrConst& i, const std::string& p) {
         auto params = std::make_shared<ExportParameters>();
         params->outputPath = p;
         params->fileType = 1;
         params->quality = 100;
         return ImageMagickReader::writeImageToFile(i, params);
     }},
    {"Pages", "c.tif", [](const ImageDataPtrConst& i, const std::string& p) {
         auto params = std::make_shared<ExportParameters>();
         params->outputPath = p;
         auto pages = std::make_shared<std::list<ImageDataPtrConst>>(std::list<ImageDataPtrConst>{i, i});
         return ImageMagickReader::writeImageToFile(pages, params);
     }},
    {"HdrTiff", "d.tif", [](const ImageDataPtrConst& i, const std::string& p) {
         return ImageReader::instance()->writeHDRImage(i, p);
     }},
    {"HdrExr", "e.exr", [](const ImageDataPtrConst& i, const std::string& p) {
         return ImageReader::instance()->writeHDRImage(i, p);
     }},
    {"HdrRadiance", "f.hdr", [](const ImageDataPtrConst& i, const std::string& p) {
         return ImageReader::instance()->writeHDRImage(i, p);
     }},
    {"EpegFile", "g.jpg", [](const ImageDataPtrConst& i, const std::string& p) {
         // The fast codec re-encodes a JPEG of the picture's size at full quality.
         const std::vector<uint8_t> source = iofix::encodeJpeg(i->width(), i->height());
         Epeg_Image* im = epeg_memory_open(source.data(), int(source.size()));
         if (!im) return false;
         epeg_quality_set(im, 100);
         epeg_file_output_set(im, p.c_str());
         const bool ok = epeg_encode(im) == EPEG_ENCODE_OK;
         epeg_close(im);
         return ok;
     }},
};

class SafeWriters : public ::testing::TestWithParam<WriterCase> {};

TEST_P(SafeWriters, FailedWriteLeavesTheOldFileAsItWas) {
    const WriterCase& c = GetParam();
    vxtest::TempDir dir;
    const std::string path = dir / c.file;
    ASSERT_TRUE(c.write(noise(8, 8), path));
    const std::vector<uint8_t> old = iofix::readFile(path);
    const auto names = namesIn(dir.path());

    testing::internal::CaptureStderr();
    const bool written = withFileSizeLimit(4096, [&] { return c.write(noise(256, 256), path); });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_NE(said.find(c.file), std::string::npos) << said;
    EXPECT_EQ(iofix::readFile(path), old);
    EXPECT_EQ(namesIn(dir.path()), names);  // no temporary left behind

    ASSERT_TRUE(c.write(noise(64, 64), path));
    EXPECT_NE(iofix::readFile(path), old);
    EXPECT_EQ(namesIn(dir.path()), names);
    const ImageDataPtr back = imageOf(openFile(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), Size(64, 64));
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeWriters, ::testing::ValuesIn(kWriters),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(WriterNames, AreTakenLiterallyAndNeedAKnownExtension) {
    vxtest::TempDir dir;
    const ImageDataPtr img = noise(16, 8);
    EXPECT_TRUE(ImageMagickReader::writeImageToFile(img, dir / "out%d.tif"));
    EXPECT_TRUE(fs::exists(dir / "out%d.tif"));
    EXPECT_FALSE(fs::exists(dir / "out0.tif"));

    // A relative name that starts like a coder ("png:") stays a TIFF under that very name.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    const bool prefixed = ImageMagickReader::writeImageToFile(img, "png:pic.tif");
    fs::current_path(cwd);
    EXPECT_TRUE(prefixed);
    const std::vector<uint8_t> bytes = iofix::readFile((dir / "png:pic.tif").string());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_TRUE((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
    EXPECT_FALSE(fs::exists(dir / "pic.tif"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(ImageMagickReader::writeImageToFile(img, dir / "pic.xyz"));
    EXPECT_FALSE(ImageReader::instance()->writeHDRImage(img, dir / "pic.miff"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no writer for the file type \"xyz\""), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir / "pic.xyz"));
    EXPECT_FALSE(fs::exists(dir / "pic.miff"));
}
