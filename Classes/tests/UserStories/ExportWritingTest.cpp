/*
 * Exports small generated pictures to files in a temporary folder and checks the files, their
 * metadata, the alerts and the calls of the TIFF helper program. Launches and Alerts each replace
 * a global hook while they live and put the former one back, so a test reads their records after
 * saveImage() returns. By default a helper call is only recorded. The helper tests run the real
 * program and read its result back from disk.
 */
#include <QProcess>

#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Platform/ImageIO/ImageWriter.h>

#include "Classes/Application/UserStories/VXExportHelper.h"
#include "Classes/Common/KLCommon+Paths.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "VXCore/Utils/VXImageUtils.h"
#include "support/TestData.h"

namespace {

// Builds an opaque RGBA picture with tightly packed rows, for example 64 bytes each at 16 wide.
// Alpha is 255 throughout, so the premultiplied colours equal the plain ones.
imageio::ImageRef picture(size_t w, size_t h) {
    auto image = std::make_shared<imageio::Image>();
    image->width = w, image->height = h;
    image->bitsPerComponent = 8;
    image->bitsPerPixel = 32;
    image->alphaInfo = imageio::AlphaInfo::PremultipliedLast;
    image->bytesPerRow = w * 4;
    image->pixels.resize(image->bytesPerRow * h);
    for (size_t i = 0; i < w * h; ++i) {
        // The casts wrap at 256, which gives each channel its own pattern: pixel 37 has red 37 * 7
        // = 259, stored as 3.
        image->pixels[i * 4] = uint8_t(i * 7);
        image->pixels[i * 4 + 1] = uint8_t(i * 3);
        image->pixels[i * 4 + 2] = uint8_t(i);
        image->pixels[i * 4 + 3] = 255;
    }
    return image;
}

// Records the helper calls. The installed launcher holds this, so the object must stay in place
// and outlive the exports made through it.
struct Launches {
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    bool runReal = false;
    VXExportHelper::HelperLauncher previous;
    Launches() {
        previous = VXExportHelper::setHelperLauncher([this](const std::string& program, const std::vector<std::string>& args) {
            calls.emplace_back(program, args);
            // Without runReal the launcher answers 0, the exit code for success, and starts
            // nothing. The flag is read at each call, so a test can set it after construction.
            if (!runReal) return 0;
            QStringList list;
            for (const auto& a : args) list << QString::fromStdString(a);
            // The real run uses the program named by the macro, not the requested path, which is
            // still recorded. execute() waits for the program to end and returns its exit code.
            return QProcess::execute(VX_TIFF_ZIP_HELPER, list);
        });
    }
    ~Launches() { VXExportHelper::setHelperLauncher(previous); }
};

struct Alerts {
    // Members are initialised in the order declared, so the presenter exists before the next line
    // installs it.
    std::shared_ptr<ns::ScriptedAlertPresenter> presenter = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::AlertPresenter> previous = ns::setAlertPresenter(presenter);
    ~Alerts() { ns::setAlertPresenter(previous); }
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so compare with
// text that is not empty.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int runHelper(const QStringList& args) { return QProcess::execute(VX_TIFF_ZIP_HELPER, args); }

// The camera maker a picture file's TIFF properties name; empty when they name none. A file whose
// properties cannot be read is a failure.
std::string cameraMake(const std::string& path) {
    const auto properties = VXImageUtils::imagePropertiesAtPath(path);
    // EXPECT does not leave the function, so the lines below still have to cope with missing
    // properties.
    EXPECT_TRUE(properties) << "no properties read from " << path;
    const imageio::Dictionary* tiff = properties ? properties->dictionary(imageio::key::TIFFDictionary) : nullptr;
    const imageio::Value* make = tiff ? tiff->find(imageio::key::TIFFMake) : nullptr;
    return make ? make->string() : std::string();
}

}  // namespace

TEST(ExportWriting, TypesWrittenAndPhotoshopHandedToTheHelper) {
    vxtest::TempDir dir;
    Launches launches;
    Alerts alerts;
    imageio::Dictionary properties;
    properties.set(imageio::key::LossyCompressionQuality, 0.9);
    properties.set(imageio::key::Depth, 8);
    const std::string source = (dir / "source.png").string();
    ASSERT_TRUE(imageio::writeImageFile(source, "public.png", *picture(16, 12), {}));
    for (const char* type : {"public.jpeg", "public.tiff", "public.png", "public.jpeg-2000"}) {
        // A name such as out.public.jpeg-2000 has no usual file extension, so the format has to
        // come from the type argument.
        const std::string out = (dir / (std::string("out.") + type)).string();
        EXPECT_TRUE(VXExportHelper::saveImage(picture(16, 12), out, type, properties, source)) << type;
        EXPECT_EQ(VXImageUtils::sizeForImageWithPath(out), (ns::Size{16, 12})) << type;
    }
    EXPECT_TRUE(launches.calls.empty());  // only Photoshop files go to the helper
    const std::string psd = (dir / "out.psd").string();
    // The type is spelled in mixed case on purpose: it must be recognised as Photoshop whatever
    // the case.
    EXPECT_TRUE(VXExportHelper::saveImage(picture(16, 12), psd, "com.adobe.PHOTOSHOP-image", properties, source));
    ASSERT_EQ(launches.calls.size(), 1u);
    EXPECT_EQ(launches.calls[0].first, KLCommon::tiffHelperLaunchPath());
    // The source comes first and the written file second. Swapped, the helper would be told to
    // copy metadata from the export to the photo.
    EXPECT_EQ(launches.calls[0].second, (std::vector<std::string>{"-cm", source, psd}));
    EXPECT_TRUE(alerts.presenter->shown.empty());
}

TEST(ExportWriting, NothingWrittenIsAFailureWithOneAlertAndTheOldFileKept) {
    vxtest::TempDir dir;
    Launches launches;
    Alerts alerts;
    const std::string out = (dir / "kept.jpg").string();
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the first export.
    std::ofstream(out) << "old";
    imageio::Image broken = *picture(8, 8);
    // 3 bytes are left where 8 * 8 * 4 = 256 are needed, while width and height still claim a full
    // picture.
    broken.pixels.resize(3);
    const struct {
        imageio::ImageRef image;
        std::string path, type;
    } cases[] = {
        {nullptr, out, "public.jpeg"},                                      // no picture
        {picture(8, 8), "", "public.jpeg"},                                  // no destination
        {picture(8, 8), out, "com.microsoft.bmp"},                           // no writer for the type
        {std::make_shared<imageio::Image>(broken), out, "public.jpeg"},      // the write fails
        {picture(8, 8), (dir / "gone" / "x.psd").string(), "com.adobe.photoshop-image"},
    };
    size_t expectedAlerts = 0;
    for (const auto& c : cases) {
        EXPECT_FALSE(VXExportHelper::saveImage(c.image, c.path, c.type, {}, ""));
        // The count grows by exactly one for each case, so a missing alert and a doubled one both
        // fail.
        ++expectedAlerts;
        ASSERT_EQ(alerts.presenter->shown.size(), expectedAlerts);
        EXPECT_EQ(alerts.presenter->shown.back().messageText, "Image cannot be saved");
        EXPECT_EQ(alerts.presenter->shown.back().buttons, std::vector<std::string>{"OK"});
    }
    // Four of the cases run with this file around, three of them aimed at it, so even a write that
    // fails midway must not truncate it.
    EXPECT_EQ(contents(out), "old");
    // The Photoshop case fails because its folder does not exist, and a file that was not written
    // must not reach the helper.
    EXPECT_TRUE(launches.calls.empty());
}

TEST(ExportWriting, JpegCarriesTheSourcePhotosMetadataUpright) {
    VX_REQUIRE_TESTDATA(photo, "brackets-realestate-groups/6.jpg");
    const std::string make = cameraMake(photo.string());
    // Two empty names would compare equal below and prove nothing.
    if (make.empty()) GTEST_SKIP() << "the photo names no camera";
    vxtest::TempDir dir;
    Alerts alerts;
    imageio::Dictionary properties;
    properties.set(imageio::key::DPIWidth, 240);
    properties.set(imageio::key::DPIHeight, 240);
    const std::string out = (dir / "export.jpg").string();
    // The pixels come from the generated picture and the metadata from the photo at the last path.
    ASSERT_TRUE(VXExportHelper::saveImage(picture(32, 24), out, "public.jpeg", properties, photo.string()));
    EXPECT_EQ(cameraMake(out), make);
    const auto source = imageio::ImageSource::createWithPath(out);
    ASSERT_TRUE(source);
    const auto raw = source->copyProperties(0);
    ASSERT_TRUE(raw);
    // Orientation 1 means upright. The exported pixels already are, so copying a value such as 6
    // from the photo would make viewers turn them again.
    EXPECT_EQ(raw->number(imageio::key::Orientation) <= 1, true);
}

TEST(TiffZipHelper, ResavesWithDeflateAndRefusesWhatItCannotHandle) {
    vxtest::TempDir dir;
    imageio::Dictionary lzw, tiffOptions;
    tiffOptions.set(imageio::key::TIFFCompression, 5);
    lzw.set(imageio::key::TIFFDictionary, tiffOptions);
    lzw.set(imageio::key::Depth, 16);
    // The space in the name checks that the path reaches the helper as one argument.
    const std::string tiff = (dir / "hand back.tif").string();
    ASSERT_TRUE(imageio::writeImageFile(tiff, "public.tiff", *picture(20, 10), lzw));
    std::vector<uint8_t> before;
    // Opens the file afresh at each call, since the helper changes it in between. The rows are
    // read decoded, so they can be compared across compressions. A failed ASSERT leaves only the
    // lambda.
    auto scan = [&](std::vector<uint8_t>& rows, uint16_t& compression) {
        TIFF* t = TIFFOpen(tiff.c_str(), "r");
        ASSERT_TRUE(t);
        TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)));
        for (uint32_t y = 0; y < 10; ++y) {
            ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1);
            rows.insert(rows.end(), row.begin(), row.end());
        }
        TIFFClose(t);
    };
    uint16_t compression = 0;
    scan(before, compression);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    EXPECT_EQ(runHelper({"-z", QString::fromStdString(tiff)}), 0);
    std::vector<uint8_t> after;
    scan(after, compression);
    EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
    // Only the compression may change: the decoded rows have to match byte for byte.
    EXPECT_EQ(after, before);

    const std::string notTiff = (dir / "x.tif").string();
    std::ofstream(notTiff) << "not a tiff";
    // Exit code 1 means that a file could not be handled, 2 that the arguments were not
    // understood. A refused file keeps its content.
    EXPECT_EQ(runHelper({"-z", QString::fromStdString(notTiff)}), 1);
    EXPECT_EQ(contents(notTiff), "not a tiff");
    EXPECT_EQ(runHelper({"-cm", QString::fromStdString((dir / "none.jpg").string()), QString::fromStdString(tiff)}), 1);
    EXPECT_EQ(runHelper({"-x"}), 2);
    // No hidden working file may be left beside the results, neither after the success nor after
    // the refusals.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST(TiffZipHelper, PhotoshopExportGetsTheSourceCameraThroughTheHelper) {
    VX_REQUIRE_TESTDATA(photo, "brackets-realestate-groups/6.jpg");
    const std::string make = cameraMake(photo.string());
    if (make.empty()) GTEST_SKIP() << "the photo names no camera";
    vxtest::TempDir dir;
    Launches launches;
    launches.runReal = true;
    const std::string psd = (dir / "layered.psd").string();
    ASSERT_TRUE(VXExportHelper::saveImage(picture(32, 24), psd, "com.adobe.photoshop-image", {}, photo.string()));
    ASSERT_EQ(launches.calls.size(), 1u);
    // Read from the Photoshop file itself after the real helper has run. The name is known not to
    // be empty.
    EXPECT_EQ(cameraMake(psd), make);
}
