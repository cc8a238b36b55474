/*
 * Writes pictures to disk and to memory and inspects the results with exiv2, libtiff and libjpeg
 * directly, so that the writer is not judged by its own reader alone. Helpers make a gradient
 * picture, a JPEG with camera metadata to serve as metadata source, and small probes for tags,
 * JPEG markers and hidden files left in a directory. The usual path is picture plus properties,
 * and perhaps a source path, into a writer, then the output reopened and compared. Several tests
 * run inside a temporary directory that must hold no dot files at the end, which shows that
 * temporaries were renamed or removed.
 */
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <tiffio.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <Platform/ImageIO/ColorSync.h>
#include <Platform/ImageIO/ImageDestination.h>
#include <Platform/ImageIO/ImageSource.h>
#include <Platform/ImageIO/ImageWriter.h>
#include <Platform/ImageIO/JpegWriter.h>

#include "support/TestData.h"
#include "support/WideGamutProfile.h"

namespace {

// Builds a packed picture of three samples a pixel, or four when any alpha kind is asked for. The
// fourth sample in memory is the one set to full, also for the kinds that keep their extra sample
// first; the test that uses those overwrites all bytes itself.
imageio::ImageRef gradient(size_t w, size_t h, size_t bits, imageio::AlphaInfo alpha = imageio::AlphaInfo::None) {
    auto image = std::make_shared<imageio::Image>();
    const size_t cpp = alpha == imageio::AlphaInfo::None ? 3 : 4;
    image->width = w, image->height = h;
    image->bitsPerComponent = bits;
    image->bitsPerPixel = bits * cpp;
    image->bytesPerRow = w * cpp * bits / 8;
    image->alphaInfo = alpha;
    image->pixels.resize(image->bytesPerRow * h);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            for (size_t c = 0; c < cpp; ++c) {
                // The divisor w + 3h is larger than any x + 2y, so the value stays below 1 and
                // cannot overflow. In a 40 x 30 picture the last blue sample is (39 + 58) / 130 =
                // 0.746, or 190 in 8 bits. The slope differs by channel, so swapped channels would
                // show.
                const double v = c == 3 ? 1.0 : double(x + y * c) / double(w + h * 3);
                const size_t at = y * image->bytesPerRow + (x * cpp + c) * bits / 8;
                if (bits == 8) {
                    image->pixels[at] = uint8_t(v * 255);
                } else {
                    const uint16_t s = uint16_t(v * 65535);
                    std::memcpy(&image->pixels[at], &s, 2);
                }
            }
    return image;
}

// A small JPEG with camera EXIF, turned (orientation 6).
std::string cameraJpeg(const std::filesystem::path& dir) {
    // The file is written first by the writer itself without metadata; exiv2 then adds the tags in
    // place. A failed write is recorded as a test failure, but the helper goes on, since it has to
    // return a path.
    const std::string path = (dir / "camera.jpg").string();
    EXPECT_TRUE(imageio::writeImageFile(path, "public.jpeg", *gradient(40, 30, 8), {}));
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Maker";
    exif["Exif.Image.Model"] = "Model 7";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.ExposureTime"] = Exiv2::Rational(1, 250);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
    image->setExifData(exif);
    Exiv2::XmpData xmp;
    // Orientation is stored in XMP as well as in EXIF, so that a writer which resets one and
    // forgets the other is caught.
    xmp["Xmp.tiff.Orientation"] = "6";
    xmp["Xmp.dc.creator"] = "Someone";
    image->setXmpData(xmp);
    image->writeMetadata();
    return path;
}

// Returns the tags by value, because the exiv2 image that owns them ends with this function.
Exiv2::ExifData exifOf(const std::string& path) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    return image->exifData();
}

std::string exifString(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    // A missing tag gives an empty string, so a comparison with the expected text fails plainly
    // instead of reading past the last entry.
    return it == exif.end() ? std::string() : it->toString();
}

// The first luminance quantiser of a baseline JPEG: 16 at quality 50, smaller above.
int firstQuantiser(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Starts after the two-byte start marker. A quantiser segment is FF DB, two length bytes and
    // one byte for precision and table number, so the first table value lies five bytes after the
    // FF. The loop bound keeps that read inside the file; -1 means that no table was found.
    for (size_t i = 2; i + 5 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDB) return b[i + 5];
    return -1;
}

// Names of the entries that begin with a dot, which is how the writer's temporaries are named. It
// looks at this one directory and not below it, and in no fixed order.
std::vector<std::string> leftovers(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().front() == '.') names.push_back(e.path().filename().string());
    return names;
}

// The result of one decode. ok is set as the very last step, so when it is false the sizes and
// pixels may be partly filled and must not be used.
struct DecodedJpeg {
    size_t width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;
    // libjpeg reports damaged data as a warning and carries on, so a picture can be ok and still
    // not be clean; the strip test therefore checks both.
    long warnings = 0;
    bool ok = false;
};

// The error handler gets a pointer to base and casts it back to this type to reach jump. That
// works because base is the first member, so nothing may be put before it.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Decodes a whole file into packed 8-bit samples. Errors inside libjpeg jump back to the setjmp
// below, which releases the decoder and the file and returns a result with ok false.
DecodedJpeg decodeJpeg(const std::string& path) {
    DecodedJpeg out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return out;
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.base);
    // The library's own error_exit ends the process, and a replacement must not return to the
    // caller either, hence the jump.
    errors.base.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); };
    // Silences the text on stderr. Warnings are counted elsewhere in the library, so num_warnings
    // still works.
    errors.base.output_message = [](j_common_ptr) {};
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return out;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width, out.height = cinfo.output_height, out.components = size_t(cinfo.output_components);
    out.pixels.resize(out.width * out.height * out.components);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew from
        // it on each pass: row times width times components.
        JSAMPROW row = out.pixels.data() + size_t(cinfo.output_scanline) * out.width * out.components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    out.warnings = errors.base.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    out.ok = true;
    return out;
}

// Markers of one kind in the bytes of a file.
size_t markers(const std::string& path, uint8_t first, uint8_t last) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t n = 0;
    // In coded picture data an FF byte is followed by a stuffed zero, so a pair such as FF D3
    // found there is a real marker. The range lets one call count all eight restart markers, D0 to
    // D7, while first equal to last counts a single kind.
    for (size_t i = 0; i + 1 < b.size(); ++i) n += b[i] == 0xFF && b[i + 1] >= first && b[i + 1] <= last;
    return n;
}

}  // namespace

TEST(ImageWriter, JpegKeepsSourceExifUprightWithQualityAndResolution) {
    vxtest::TempDir dir;
    const std::string source = cameraJpeg(dir.path());
    imageio::Dictionary properties;
    properties.set(imageio::key::LossyCompressionQuality, 0.5);
    properties.set(imageio::key::DPIWidth, 300);
    properties.set(imageio::key::DPIHeight, 300);
    // Sixteen bits are asked for and supplied, but the JPEG must come out with 8; the bit depth is
    // checked after reading it back.
    properties.set(imageio::key::Depth, 16);
    const std::string out = (dir / "export.jpg").string();
    auto destination = imageio::ImageDestination::createWithPath(out, "public.jpeg", 1);
    ASSERT_TRUE(destination);
    // The size differs from the 40 x 30 source on purpose of the check below: PixelXDimension has
    // to be 64, the size of the new picture, and not a value carried over.
    destination->addImage(gradient(64, 48, 16), properties, source);
    ASSERT_TRUE(destination->finalize());

    const Exiv2::ExifData exif = exifOf(out);
    EXPECT_EQ(exifString(exif, "Exif.Image.Make"), "Maker");
    EXPECT_EQ(exifString(exif, "Exif.Image.Model"), "Model 7");
    EXPECT_EQ(exifString(exif, "Exif.Photo.ISOSpeedRatings"), "400");
    // The source says 6, but the pixels handed to the writer count as already upright. Keeping the
    // 6 would make viewers turn the picture a second time.
    EXPECT_EQ(exifString(exif, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(exifString(exif, "Exif.Image.XResolution"), "300/1");
    EXPECT_EQ(exifString(exif, "Exif.Photo.PixelXDimension"), "64");
    auto image = Exiv2::ImageFactory::open(out);
    image->readMetadata();
    EXPECT_EQ(image->xmpData()["Xmp.tiff.Orientation"].toString(), "1");
    EXPECT_EQ(image->xmpData()["Xmp.dc.creator"].toString(), "Someone");
    EXPECT_EQ(firstQuantiser(out), 16);  // quality 50
    const auto read = imageio::ImageSource::createWithPath(out);
    ASSERT_TRUE(read);
    const auto pixels = read->createImage(0);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 64u);  // upright: the source's turn is not applied on reading
    EXPECT_EQ(pixels->bitsPerComponent, 8u);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(ImageWriter, TiffCompressionDepthAndResolution) {
    vxtest::TempDir dir;
    struct Case {
        // The number put into the properties is the TIFF compression code itself: 1 for none, 5
        // for LZW and 8 for Deflate. expected repeats it as the libtiff constant.
        int compression;
        uint16_t expected;
        int depth;
    } cases[] = {{1, COMPRESSION_NONE, 8}, {5, COMPRESSION_LZW, 16}, {8, COMPRESSION_ADOBE_DEFLATE, 16}};
    for (const Case& c : cases) {
        imageio::Dictionary properties, tiff;
        tiff.set(imageio::key::TIFFCompression, c.compression);
        tiff.set(imageio::key::TIFFXResolution, 100);
        tiff.set(imageio::key::TIFFYResolution, 100);
        tiff.set(imageio::key::TIFFResolutionUnit, 3);
        properties.set(imageio::key::TIFFDictionary, tiff);
        properties.set(imageio::key::Depth, c.depth);
        const std::string out = (dir / "out.tiff").string();
        // The input is always 16-bit with alpha, so depth 8 in the first case tests the reduction
        // and 16 in the others tests that nothing is lost. Each pass replaces the same file.
        ASSERT_TRUE(imageio::writeImageFile(out, "public.tiff", *gradient(33, 17, 16, imageio::AlphaInfo::PremultipliedLast),
                                            properties));
        TIFF* tif = TIFFOpen(out.c_str(), "r");
        ASSERT_TRUE(tif);
        // TIFFGetField takes untyped arguments and writes through the pointers it is given. The
        // variables must therefore have exactly the tag's type, uint16_t for these four and float
        // for the resolution.
        uint16_t compression = 0, bits = 0, samples = 0, unit = 0;
        float xres = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFClose(tif);
        EXPECT_EQ(compression, c.expected);
        EXPECT_EQ(bits, c.depth);
        EXPECT_EQ(samples, 3);  // alpha dropped
        EXPECT_FLOAT_EQ(xres, 100);
        // The unit 3 set above means centimetres, so 100 stays 100; a writer that assumed inches
        // would change the number or the unit.
        EXPECT_EQ(unit, RESUNIT_CENTIMETER);
    }
}

// 8-bit pictures go out with their colour bytes as they are, whatever the extra byte beside them
// and where it sits.
TEST(ImageWriter, EightBitColourBytesAreWrittenAsTheyAre) {
    vxtest::TempDir dir;
    using imageio::AlphaInfo;
    for (const AlphaInfo alpha :
         {AlphaInfo::None, AlphaInfo::NoneSkipLast, AlphaInfo::NoneSkipFirst, AlphaInfo::Last, AlphaInfo::First}) {
        SCOPED_TRACE(int(alpha));
        // gradient made this object non-const and nobody else holds it, so taking the const away
        // to edit the pixels is allowed.
        auto image = std::const_pointer_cast<imageio::Image>(gradient(37, 5, 8, alpha));
        // first is the offset of red inside a pixel: 1 when the extra byte leads, otherwise 0. cpp
        // is the pixel size in bytes, 3 or 4.
        const size_t cpp = image->bitsPerPixel / 8, first = alpha == AlphaInfo::NoneSkipFirst || alpha == AlphaInfo::First;
        // Odd bytes everywhere, the extra byte included.
        for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = uint8_t(i * 37 + 11);
        imageio::Dictionary properties;
        // Input and output depth are both 8. Any detour through scaling, colour conversion or
        // alpha multiplication would change some of these bytes.
        properties.set(imageio::key::Depth, 8);
        const std::string out = (dir / "eight.tiff").string();
        ASSERT_TRUE(imageio::writeImageFile(out, "public.tiff", *image, properties));
        TIFF* tif = TIFFOpen(out.c_str(), "r");
        ASSERT_TRUE(tif);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
        bool same = true;
        for (uint32_t y = 0; y < 5; ++y) {
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), y), 1);
            for (size_t x = 0; x < 37; ++x)
                for (size_t c = 0; c < 3; ++c) {
                    // The file has three bytes a pixel, the picture cpp. For alpha first and x =
                    // 2, red is at 6 in the row read back and at 2 * 4 + 1 = 9 in the picture's
                    // row.
                    same = same && row[x * 3 + c] == image->pixels[y * image->bytesPerRow + x * cpp + first + c];
                }
        }
        TIFFClose(tif);
        EXPECT_TRUE(same);
    }
}

TEST(ImageWriter, OtherTypesWriteReadablePictures) {
    vxtest::TempDir dir;
    // The fourth case repeats the third type in capitals: type names are matched without regard to
    // case.
    const struct {
        const char* type;
        const char* name;
    } cases[] = {{"public.png", "a.png"}, {"public.jpeg-2000", "a.jp2"}, {"com.adobe.photoshop-image", "a.psd"},
                 {"COM.ADOBE.PHOTOSHOP-IMAGE", "b.psd"}};
    for (const auto& c : cases) {
        imageio::Dictionary properties;
        properties.set(imageio::key::Depth, 16);
        const std::string out = (dir / c.name).string();
        // The picture has 8 bits a sample and 16 are asked for, so each type also has to cope with
        // widening.
        ASSERT_TRUE(imageio::writeImageFile(out, c.type, *gradient(40, 20, 8), properties)) << c.type;
        const auto read = imageio::ImageSource::createWithPath(out);
        ASSERT_TRUE(read) << c.type;
        const auto image = read->createImage(0);
        ASSERT_TRUE(image) << c.type;
        EXPECT_EQ(image->width, 40u) << c.type;
        EXPECT_EQ(image->height, 20u) << c.type;
    }
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(ImageWriter, FailureKeepsTheOldFileAndLeavesNothingBehind) {
    vxtest::TempDir dir;
    const std::string out = (dir / "keep.png").string();
    // A file already at the target path stands for the user's earlier export. None of the failures
    // below may touch it.
    std::ofstream(out) << "old contents";
    imageio::Image broken = *gradient(8, 8, 8);
    broken.pixels.resize(10);  // shorter than its rows say
    // Three ways to fail: pixels that do not fill their rows, a type that the writer does not
    // support, and a directory that does not exist. The first two aim at the existing file.
    EXPECT_FALSE(imageio::writeImageFile(out, "public.png", broken, {}));
    EXPECT_FALSE(imageio::writeImageFile(out, "com.microsoft.bmp", *gradient(8, 8, 8), {}));
    EXPECT_FALSE(imageio::writeImageFile((dir / "missing" / "x.png").string(), "public.png", *gradient(8, 8, 8), {}));
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old contents");
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(ImageWriter, AKilledExportsTemporariesGoWithTheNextExport) {
    vxtest::TempDir dir;
    const std::string out = (dir / "out.tif").string();
    // An export killed half-way: its temporary, and the one exiv2 made beside it, stay.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // A real child process is needed, because the temporaries to be cleaned up must belong to a
    // process that has ended. It gets the pipe from its parent to say when its files are on disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's process id goes into this name, as the check on the parent's own temporary
        // further down shows for that one.
        const std::string temp = imageio::temporaryPathBeside(out);
        std::ofstream(temp) << "half a picture";
        // Imitates the name exiv2 gives its own temporary: a dot, the whole name of the file it
        // edits, and a suffix. As that file's name starts with a dot already, this one starts with
        // two.
        const std::string exiv2s = (std::filesystem::path(temp).parent_path() / ("." + std::filesystem::path(temp).filename().string() + ".A1B2C3")).string();
        std::ofstream(exiv2s) << "half the metadata";
        // The child reports an empty path as '0', because an assertion failing in the child would
        // not reach the parent's test result. SIGKILL then ends it without running destructors, so
        // its copy of the temporary directory object does not delete the directory.
        const char done = temp.empty() ? '0' : '1';
        (void)!::write(pipeFds[1], &done, 1);
        ::raise(SIGKILL);
    }
    ::close(pipeFds[1]);
    char done = 0;
    // Blocks until the child has written both files. The parent has closed its own writing end, so
    // if the child dies early the read returns 0 and the test fails instead of waiting for ever.
    ASSERT_EQ(::read(pipeFds[0], &done, 1), 1);
    ::close(pipeFds[0]);
    int status = 0;
    // The child must be reaped before the next export. Until then it remains as a zombie and its
    // process id still counts as existing.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(done, '1');
    ASSERT_EQ(leftovers(dir.path()).size(), 2u);
    // One of a running export (this process) is in use and stays.
    const std::string running = imageio::temporaryPathBeside(out);
    ASSERT_FALSE(running.empty());
    // The process id stands between dots in the name, so that 12 cannot be mistaken for a part of
    // 123.
    EXPECT_NE(running.find("." + std::to_string(getpid()) + "."), std::string::npos) << running;

    ASSERT_TRUE(imageio::writeImageFile(out, "public.tiff", *gradient(16, 8, 8), {}));
    // The export removes both files of the dead child and its own temporary, and leaves the one
    // that belongs to this living process.
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{std::filesystem::path(running).filename().string()});
    std::filesystem::remove(running);
}

TEST(ImageWriter, AMetadataWriteCutShortByAFullDiskFailsTheExportAndKeepsTheOldFile) {
    vxtest::TempDir dir;
    const std::string source = cameraJpeg(dir.path());
    {
        auto image = Exiv2::ImageFactory::open(source);
        image->readMetadata();
        Exiv2::XmpData xmp = image->xmpData();
        xmp["Xmp.dc.description"] = std::string(30000, 'd');  // the metadata outweighs the pixels
        image->setXmpData(xmp);
        image->writeMetadata();
    }
    const std::string out = (dir / "export.jpg").string();
    ASSERT_TRUE(imageio::writeImageFile(out, "public.jpeg", *gradient(40, 30, 8), {}));
    // The size without metadata is the base for the limit below. The pixels and settings are the
    // same in both exports, so the picture part needs the same room.
    const auto bare = std::filesystem::file_size(out);
    std::ofstream(out) << "old contents";

    // Room for the picture, not for its metadata.
    std::signal(SIGXFSZ, SIG_IGN);
    // A file size limit stands in for a full disk. A write beyond it raises SIGXFSZ, which would
    // end the process; with the signal ignored, the write fails with an error that the writer can
    // see.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The extra 4096 bytes leave room for the picture but not for the 30000 characters of
    // description. Just the soft limit is lowered, so it can be raised again afterwards.
    small.rlim_cur = bare + 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = imageio::writeImageFile(out, "public.jpeg", *gradient(40, 30, 8), {}, source);
    // Lifted before the checks, so that neither the test's own output nor later tests run under
    // the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(wrote);
    std::ifstream in(out);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old contents");
    EXPECT_TRUE(leftovers(dir.path()).empty());

    // Without the limit the same export carries everything; a source without metadata is no failure.
    ASSERT_TRUE(imageio::writeImageFile(out, "public.jpeg", *gradient(40, 30, 8), {}, source));
    EXPECT_EQ(exifString(exifOf(out), "Exif.Image.Make"), "Maker");
    std::ofstream(dir / "plain.txt") << "no picture";
    // A source that is no picture at all has nothing to carry over, and the export succeeds
    // without metadata. That differs from the case above, where metadata existed and could not be
    // written.
    EXPECT_TRUE(imageio::writeImageFile(out, "public.jpeg", *gradient(40, 30, 8), {}, (dir / "plain.txt").string()));
}

TEST(ImageWriter, MetadataCarriedIntoAWrittenPsd) {
    vxtest::TempDir dir;
    const std::string source = cameraJpeg(dir.path());
    const std::string psd = (dir / "layered.psd").string();
    ASSERT_TRUE(imageio::writeImageFile(psd, "com.adobe.photoshop-image", *gradient(24, 24, 8), {}));
    // Here the metadata is added to a finished file in a second step, not during the write. The
    // orientation is reset to 1 on this road too.
    ASSERT_TRUE(imageio::copyImageMetadata(source, psd));
    const Exiv2::ExifData exif = exifOf(psd);
    EXPECT_EQ(exifString(exif, "Exif.Image.Make"), "Maker");
    EXPECT_EQ(exifString(exif, "Exif.Image.Orientation"), "1");
    // The copy needs both files: a missing source and a missing target each give false, and the
    // PSD must still open afterwards.
    EXPECT_FALSE(imageio::copyImageMetadata((dir / "none.jpg").string(), psd));
    EXPECT_FALSE(imageio::copyImageMetadata(source, (dir / "none.psd").string()));
    EXPECT_TRUE(imageio::ImageSource::createWithPath(psd));
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

// A picture handed on without its file (an upload, a host's copy) keeps its camera data when
// the properties read from the file come along: what is read is what is written.
TEST(ImageWriter, PropertiesReadFromAFileAreWrittenBackAsExifWithoutASource) {
    vxtest::TempDir dir;
    const auto source = imageio::ImageSource::createWithPath(cameraJpeg(dir.path()));
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->copyProperties(0));
    // A copy of the dictionary, nested ones included, so the edits below do not reach into the
    // source object.
    imageio::Dictionary properties = *source->copyProperties(0);
    ASSERT_TRUE(properties.dictionary(imageio::key::ExifDictionary));
    // A value of the wrong kind or range is left out rather than written wrongly.
    properties.dictionary(imageio::key::ExifDictionary)->set(imageio::key::ExifFocalLength, -35.0);
    // Text where a number belongs. The tag must be left out of the output: a number read from this
    // entry would be 0, and an aperture of 0 would be false data.
    properties.dictionary(imageio::key::ExifDictionary)->set(imageio::key::ExifFNumber, "eight");
    properties.set(imageio::key::LossyCompressionQuality, 0.9);
    std::vector<uint8_t> bytes;
    auto destination = imageio::ImageDestination::createWithData(&bytes, "public.jpeg", 1);
    ASSERT_TRUE(destination);
    // The source path is empty, so whatever EXIF appears in the output came from the dictionary.
    destination->addImage(gradient(64, 48, 8), properties, {});
    ASSERT_TRUE(destination->finalize());

    // exiv2 reads straight from the vector's memory here, so bytes has to stay alive and unchanged
    // while image is in use.
    auto image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    EXPECT_EQ(exifString(exif, "Exif.Image.Make"), "Maker");
    EXPECT_EQ(exifString(exif, "Exif.Image.Model"), "Model 7");
    EXPECT_EQ(exifString(exif, "Exif.Photo.ExposureTime"), "1/250");
    EXPECT_EQ(exifString(exif, "Exif.Photo.ISOSpeedRatings"), "400");
    // The camera file said 6; as with a source path, the written picture counts as upright. The
    // pixel size below is likewise that of the new picture.
    EXPECT_EQ(exifString(exif, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(exifString(exif, "Exif.Photo.PixelXDimension"), "64");
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalLength")), exif.end());
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.FNumber")), exif.end());

    // Without camera tags nothing is added: the picture alone, as before.
    std::vector<uint8_t> plain;
    auto bare = imageio::ImageDestination::createWithData(&plain, "public.jpeg", 1);
    bare->addImage(gradient(64, 48, 8), imageio::Dictionary(), {});
    ASSERT_TRUE(bare->finalize());
    auto plainImage = Exiv2::ImageFactory::open(plain.data(), long(plain.size()));
    plainImage->readMetadata();
    EXPECT_TRUE(plainImage->exifData().empty());
}

namespace {

// Returns the encoded bytes, or an empty vector when the type is refused or finalize fails. The
// caller's size check turns that into a clear failure.
std::vector<uint8_t> encoded(const char* type) {
    auto image = std::make_shared<imageio::Image>();
    // Busy pixels, so that the picture data and not the header makes most of the file.
    image->width = 160;
    image->height = 120;
    image->bitsPerComponent = 8;
    image->bitsPerPixel = 24;
    image->bytesPerRow = 480;
    // The step between neighbours is about 990, cut to a byte, which looks like noise to a
    // compressor: samples 0, 1 and 2 are 0, 221 and 187. A smooth picture would shrink so far that
    // cutting off a third might hit little but headers.
    for (size_t i = 0; i < 480 * 120; ++i) image->pixels.push_back(uint8_t((i * 7919) >> 3));
    std::vector<uint8_t> bytes;
    auto destination = imageio::ImageDestination::createWithData(&bytes, type, 1);
    if (!destination) return {};
    destination->addImage(image);
    return destination->finalize() ? bytes : std::vector<uint8_t>{};
}

TEST(ImageIOSourceStatus, CutOffCopiesAreIncompleteAndLabIsNamed) {
    using Status = imageio::ImageSource::Status;
    for (const char* type : {"public.jpeg", "public.png"}) {
        std::vector<uint8_t> whole = encoded(type);
        ASSERT_GT(whole.size(), 100u) << type;
        EXPECT_EQ(imageio::ImageSource::createWithData(whole)->status(), Status::Complete) << type;
        // Two thirds keep the header and part of the pixel data. The file can still be described
        // but not fully decoded, which is what tells Incomplete from UnknownType.
        whole.resize(whole.size() * 2 / 3);
        const auto cut = imageio::ImageSource::createWithData(whole);
        ASSERT_TRUE(cut && cut->copyProperties(0)) << type;  // the header still reads
        EXPECT_EQ(cut->status(), Status::Incomplete) << type;
    }
    EXPECT_EQ(imageio::ImageSource::createWithData(std::vector<uint8_t>(64, 7))->status(), Status::UnknownType);

    vxtest::TempDir dir;
    const std::string lab = (dir.path() / "lab.tif").string();
    // Made with libtiff directly, since the Lab model is set by a tag. The tags describing the
    // layout have to be set before the first scanline is written.
    TIFF* tif = TIFFOpen(lab.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Eight pixels of three bytes make the 24 bytes of a row; the same row is written eight times.
    std::vector<uint8_t> row(24, 50);
    for (uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFClose(tif);
    const auto source = imageio::ImageSource::createWithPath(lab);
    ASSERT_TRUE(source && source->copyProperties(0));
    // The file has no profile, so the model name must come from the photometric tag.
    EXPECT_EQ(source->copyProperties(0)->find(imageio::key::ColorModel)->string(), "Lab");
    EXPECT_EQ(source->status(), Status::Complete);
}

}  // namespace

// A picture coded in strips side by side, joined by restart markers, decodes cleanly to the
// pixels of the one-stream file: colour and grey, sizes that end a strip early, 16-bit samples
// with alpha, and the strips a large picture gets by itself.
TEST(ImageWriter, AJpegCodedInStripsDecodesToThePixelsOfOneStream) {
    vxtest::TempDir dir;
    struct Case {
        size_t w, h, bits;
        imageio::AlphaInfo alpha;
        bool grey;
        // The number of strips to ask for. 0 leaves the choice to the writer, so for that case the
        // number of restart markers is not checked.
        unsigned strips;
    };
    const Case cases[] = {{203, 517, 8, imageio::AlphaInfo::None, false, 4}, {203, 517, 8, imageio::AlphaInfo::None, false, 7},
                          {99, 301, 8, imageio::AlphaInfo::None, true, 3}, {64, 100, 16, imageio::AlphaInfo::Last, false, 2},
                          {2048, 2048, 8, imageio::AlphaInfo::None, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " grey " << c.grey << " strips " << c.strips);
        auto image = std::const_pointer_cast<imageio::Image>(gradient(c.w, c.h, c.bits, c.alpha));
        // Turns the colour picture into a grey one by reading its first w * h bytes as single
        // samples: for 99 x 301, 29799 of 89397 bytes. The values are no longer a smooth gradient,
        // which does not matter, as both files are made from the same bytes.
        if (c.grey) {
            image->colorModel = imageio::ColorModel::Monochrome;
            image->bitsPerPixel = 8;
            image->bytesPerRow = c.w;
            image->pixels.resize(c.w * c.h);
        }
        // Grain, so that every block codes something of its own.
        for (size_t i = 0; i < image->pixels.size(); i += 3) image->pixels[i] = uint8_t(image->pixels[i] + (i * 2654435761u >> 28));
        const std::string one = (dir / "one.jpg").string(), strips = (dir / "strips.jpg").string();
        // One strip gives the reference file. Both files use the same quality, so after decoding
        // the pixels must be equal exactly and not just nearly.
        ASSERT_TRUE(imageio::detail::writeJpeg(one, *image, 0.9, 1));
        ASSERT_TRUE(imageio::detail::writeJpeg(strips, *image, 0.9, c.strips));
        const DecodedJpeg a = decodeJpeg(one), b = decodeJpeg(strips);
        ASSERT_TRUE(a.ok && b.ok);
        // A restart marker missing or out of turn makes libjpeg warn and resynchronise, so a
        // wrongly joined strip would show here even if the decode finished.
        EXPECT_EQ(b.warnings, 0);
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, c.h);
        EXPECT_EQ(b.components, c.grey ? 1u : 3u);
        EXPECT_TRUE(a.pixels == b.pixels);
        EXPECT_EQ(markers(one, 0xDD, 0xDD), 0u);
        if (c.strips > 1) {
            // DD is the marker that defines the restart interval. One definition serves the whole
            // scan, so all strips but the last must hold the same number of blocks.
            EXPECT_EQ(markers(strips, 0xDD, 0xDD), 1u);
            // Restart markers stand between strips and not after the last one: 4 strips give 3,
            // and 7 give 6. The one-stream file has no interval marker at all.
            EXPECT_EQ(markers(strips, 0xD0, 0xD7), c.strips - 1);
        }
    }
}

// The source's EXIF says sRGB; what is written says what its own embedded profile is: sRGB, or
// uncalibrated for any other (a viewer trusting the tag would show a wide picture washed out).
TEST(ImageWriter, TheExifColourSpaceSaysWhatTheEmbeddedProfileIs) {
    vxtest::TempDir dir;
    const std::string source = cameraJpeg(dir.path());
    {
        auto image = Exiv2::ImageFactory::open(source);
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        // The colour space is claimed in three places: this EXIF tag, the interoperability index
        // and XMP. All three have to follow the embedded profile in the output.
        exif["Exif.Photo.ColorSpace"] = uint16_t(1);
        exif["Exif.Iop.InteroperabilityIndex"] = "R98";
        image->setExifData(exif);
        Exiv2::XmpData xmp = image->xmpData();
        xmp["Xmp.exif.ColorSpace"] = "1";
        image->setXmpData(xmp);
        image->writeMetadata();
    }
    const struct {
        const char* name;
        std::vector<uint8_t> profile;
        long colorSpace;
    } cases[] = {{"sRGB", imageio::sRGBProfile(), 1}, {"wide", vxtest::wideGamutPanelProfile("Wide Test RGB"), 0xFFFF}};
    for (const auto& c : cases)
        for (const char* type : {"public.jpeg", "public.tiff"}) {
            SCOPED_TRACE(std::string(c.name) + " " + type);
            auto picture = std::make_shared<imageio::Image>(*gradient(40, 30, 8));
            picture->iccProfile = c.profile;
            // Index 7 is the first letter after "public.", so 'j' picks the JPEG extension and
            // anything else the TIFF one.
            const std::string out = (dir / (std::string(c.name) + (type[7] == 'j' ? ".jpg" : ".tif"))).string();
            ASSERT_TRUE(imageio::writeImageFile(out, type, *picture, {}, source));
            auto written = Exiv2::ImageFactory::open(out);
            written->readMetadata();
            ASSERT_TRUE(written->iccProfileDefined());
            // Confirms that the embedded profile is really the one the case asked for; otherwise
            // the tag checks below could agree with the wrong profile.
            EXPECT_EQ(imageio::isSRGBProfile(std::vector<uint8_t>(written->iccProfile()->pData_,
                                                                   written->iccProfile()->pData_ + written->iccProfile()->size_)),
                      c.colorSpace == 1);
            const auto tag = written->exifData().findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace"));
            ASSERT_NE(tag, written->exifData().end());
            EXPECT_EQ(tag->toLong(), c.colorSpace);
            // R98 is the index that goes with sRGB, so it must disappear when the profile is a
            // wider one, not just change its neighbour's value.
            const bool r98 = written->exifData().findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex")) !=
                             written->exifData().end();
            EXPECT_EQ(r98, c.colorSpace == 1);
            // In XMP the value is text, so the wide case has to read "65535".
            EXPECT_EQ(written->xmpData()["Xmp.exif.ColorSpace"].toString(), std::to_string(c.colorSpace));
        }
}

// What a file says of its colour space and its compression reaches its properties, so that a
// picture handed back can be written as the file came: a camera JPEG tagged sRGB in its EXIF
// alone is sRGB, a profile is named, a TIFF's compression is kept.
TEST(ImageSource, ColourSpaceAndTiffCompressionAreInTheProperties) {
    vxtest::TempDir dir;
    const std::string camera = cameraJpeg(dir.path());
    {
        auto image = Exiv2::ImageFactory::open(camera);
        image->readMetadata();
        // Sets the tag directly in the image's own data and leaves the other tags from the helper
        // in place.
        image->exifData()["Exif.Photo.ColorSpace"] = uint16_t(1);
        image->writeMetadata();
    }
    auto props = imageio::ImageSource::createWithPath(camera)->copyProperties(0);
    ASSERT_TRUE(props);
    // A missing name is turned into an empty string, so the comparison fails with a message
    // instead of following a null pointer.
    EXPECT_EQ(props->find(imageio::key::ProfileName) ? props->find(imageio::key::ProfileName)->string() : "",
              imageio::kSRGBProfileName);

    auto wide = std::make_shared<imageio::Image>(*gradient(40, 30, 8));
    wide->iccProfile = vxtest::wideGamutPanelProfile("Wide Test RGB");
    for (const int compression : {1, 5, 8}) {
        imageio::Dictionary properties, tiff;
        tiff.set(imageio::key::TIFFCompression, compression);
        properties.set(imageio::key::TIFFDictionary, tiff);
        const std::string out = (dir / ("c" + std::to_string(compression) + ".tif")).string();
        ASSERT_TRUE(imageio::writeImageFile(out, "public.tiff", *wide, properties));
        auto read = imageio::ImageSource::createWithPath(out)->copyProperties(0);
        ASSERT_TRUE(read);
        const imageio::Dictionary* readTiff = read->dictionary(imageio::key::TIFFDictionary);
        ASSERT_TRUE(readTiff);
        // The value read must be the same code that was asked for, so it can be passed straight
        // back to the writer. The profile's name is checked in the same pass, since both have to
        // survive together.
        EXPECT_EQ(int(readTiff->number(imageio::key::TIFFCompression)), compression);
        EXPECT_EQ(read->find(imageio::key::ProfileName) ? read->find(imageio::key::ProfileName)->string() : "",
                  "Wide Test RGB");
    }
}

// An export over an older file keeps that file's permissions: a private 600 picture stays
// private; a new file gets the usual ones (0666 less the umask). Every writing road: the writer,
// the destination, the metadata copy.
TEST(ImageWriter, AReplacedFileKeepsItsPermissions) {
    vxtest::TempDir dir;
    namespace fs = std::filesystem;
    // umask can be read just by setting it, so it is set to 0 and put back at once. Files made in
    // between would be open to all.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const std::string source = cameraJpeg(dir.path());
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640)}) {
        const std::string written = (dir / "written.tif").string(), destined = (dir / "destined.jpg").string();
        ASSERT_TRUE(imageio::writeImageFile(written, "public.tiff", *gradient(16, 8, 8), {}));
        // The path is new in each pass, so the usual permissions apply: with a umask of 022, 0666
        // becomes 0644.
        EXPECT_EQ(fs::status(written).permissions(), fs::perms(0666 & ~mask));
        // The mode is changed between two writes to the same path. The writer puts a new file in
        // the old one's place, so it has to copy the mode over; a new file would otherwise come
        // with the usual permissions.
        fs::permissions(written, mode);
        ASSERT_TRUE(imageio::writeImageFile(written, "public.tiff", *gradient(16, 8, 8), {}, source));
        EXPECT_EQ(fs::status(written).permissions(), mode);
        // The metadata copy replaces the file as well and is checked separately, because the mode
        // could be lost in that step alone.
        ASSERT_TRUE(imageio::copyImageMetadata(source, written));
        EXPECT_EQ(fs::status(written).permissions(), mode);

        // The older file need not be a picture: the destination takes its permissions and ignores
        // its contents.
        std::ofstream(destined) << "an older picture";
        fs::permissions(destined, mode);
        auto destination = imageio::ImageDestination::createWithPath(destined, "public.jpeg", 1);
        ASSERT_TRUE(destination);
        destination->addImage(gradient(16, 8, 8));
        ASSERT_TRUE(destination->finalize());
        EXPECT_EQ(fs::status(destined).permissions(), mode);
        // Removed so that the next mode starts without an old file; otherwise the check for a new
        // file's permissions would see 0600 from this pass.
        fs::remove(written);
        fs::remove(destined);
    }
    EXPECT_TRUE(leftovers(dir.path()).empty());
}
