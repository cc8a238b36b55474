// The screen's colour profile as the X server tells it: the application on an Xvfb of the test
// program's own (tests/support/PrivateXServer.h), its root window's "_ICC_PROFILE" set and
// removed by the test as colord or a calibration tool would.
#include <QImage>
#include <QLabel>
#include <cstdlib>
#include <fstream>

#include <lcms2.h>
#include <xcb/xcb.h>


#include "App/AppFixture.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRPreviewItem.h"
#include "Classes/Application/UserStories/Layers/VXLayerListViewController.h"
#include "Classes/Application/UserStories/Presets/Bar/VXPresetCellController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPipetLens/VXPipetLensViewController.h"
#include "Classes/Application/UserStories/Layers/VXLayerViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Platform/AppKit/Qt/ScreenColorSpace.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "support/WideGamutProfile.h"

using namespace apptest;

namespace {

// A wide-gamut panel, named as the description tests read it.
std::vector<uint8_t> wideGamutProfile() { return vxtest::wideGamutPanelProfile("Test wide-gamut panel"); }

// The root window of the test's X server, spoken to as a colour tool speaks to it.
class RootWindow {
public:
    RootWindow() {
        connection_ = xcb_connect(std::getenv("VX_TEST_X_DISPLAY"), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~RootWindow() { xcb_disconnect(connection_); }
    bool valid() const { return root_ != 0; }

    void set(const std::vector<uint8_t>& bytes, uint8_t format = 8, const char* name = "_ICC_PROFILE") {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom(name), XCB_ATOM_CARDINAL, format,
                            uint32_t(bytes.size() / (format / 8)), bytes.data());
        roundTrip();
    }
    void remove(const char* name = "_ICC_PROFILE") {
        xcb_delete_property(connection_, root_, atom(name));
        roundTrip();
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    // The server has done what was asked once it answers a later request.
    void roundTrip() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

int linesWith(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = 0; (at = text.find(needle, at)) != std::string::npos; ++at) ++n;
    return n;
}

class OnXServer : public RealApplication {
protected:
    void SetUp() override {
        if (!std::getenv("VX_TEST_X_DISPLAY")) GTEST_SKIP() << "no X server (Xvfb) could be started";
        ASSERT_TRUE(root.valid());
        root.remove();
        ns::UserDefaults::standardUserDefaults().removeObjectForKey(ns::kVXDisplayProfilePathKey);
        ns::ScreenColorSpace::shared().reload();
        RealApplication::SetUp();
    }
    void TearDown() override {
        if (!std::getenv("VX_TEST_X_DISPLAY")) return;
        root.remove();
        ns::ScreenColorSpace::shared().reload();
        RealApplication::TearDown();
    }
    RootWindow root;
};

// Flat, strongly saturated patches: red, green, blue, a deep orange.
const QRgb kPatches[] = {qRgb(230, 20, 20), qRgb(20, 200, 40), qRgb(30, 40, 220), qRgb(240, 120, 10)};

}  // namespace

TEST_F(OnXServer, TheCanvasIsConvertedToTheRootWindowsProfileAndIsSRGBAgainWithoutIt) {
    QImage patches(400, 100, QImage::Format_RGB32);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 100; ++y) patches.setPixel(x, y, kPatches[x / 100]);
    const fs::path file = folders.root() / "patches.png";
    ASSERT_TRUE(patches.save(QString::fromStdString(file.string())));
    openEditor({file.string()});
    auto doc = document();
    ASSERT_TRUE(doc);
    const ns::Size size = doc->imageProcessor()->imageSize();
    auto exportIn = [&](VXImageColorSpace space, int depth) {
        doc->exportService()->setExportImage(nullptr);
        bool arrived = false;
        imageio::ImageRef bitmap;
        doc->generateImageForExport(
            [&](imageio::ImageRef image) {
                bitmap = std::move(image);
                arrived = true;
            },
            size, space, depth);
        EXPECT_TRUE(pump([&] { return arrived; }));
        return bitmap;
    };
    const imageio::ImageRef srgb = exportIn(VXImageColorSpaceSRGB, 8), working = exportIn(VXImageColorSpaceNone, 16);
    ASSERT_TRUE(srgb && working);
    const QImage srgbPixels = VXCanvasImage::rasterFromBitmap(*srgb);

    // The picture in the working space through Little CMS's float transform into the display's
    // profile, then the screen's clip.
    const std::vector<uint8_t> wide = wideGamutProfile();
    ASSERT_EQ(working->bitsPerPixel, 64u);
    cmsHPROFILE from = cmsOpenProfileFromMem(working->iccProfile.data(), cmsUInt32Number(working->iccProfile.size()));
    cmsHPROFILE to = cmsOpenProfileFromMem(wide.data(), cmsUInt32Number(wide.size()));
    cmsHTRANSFORM toWide = from && to ? cmsCreateTransform(from, TYPE_RGBA_16, to, TYPE_RGB_FLT, INTENT_PERCEPTUAL, 0) : nullptr;
    if (from) cmsCloseProfile(from);
    if (to) cmsCloseProfile(to);
    ASSERT_TRUE(toWide);
    auto expectedOnWide = [&](int i) {
        const size_t x = size_t(i * 100 + 50), y = 50;
        float out[3];
        cmsDoTransform(toWide, working->pixels.data() + y * working->bytesPerRow + x * 8, out, 1);
        auto c = [&](int k) { return int(std::lround(std::clamp(out[k], 0.0f, 1.0f) * 255.0f)); };
        return qRgb(c(0), c(1), c(2));
    };
    struct Deleter {
        cmsHTRANSFORM t;
        ~Deleter() { cmsDeleteTransform(t); }
    } deleter{toWide};

    QWidget* view = window();
    ASSERT_TRUE(view);
    auto main = optiontest::mainViewController();
    auto preview = main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
    VXImageView* imageView = preview ? preview->imageView() : nullptr;
    ASSERT_TRUE(imageView);
    // The canvas's picture sits centred; patch i's middle on the window's middle row, found where
    // the colours leave the background's.
    auto patchesShown = [&](std::vector<QRgb>& out) {
        const QImage shown = view->grab().toImage();
        if (shown.isNull()) return false;
        const int y = shown.height() / 2;
        const QRgb background = shown.pixel(1, shown.height() - 2);
        int left = -1, right = -1;
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            const bool picture = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                                     std::abs(qBlue(p) - qBlue(background)) > 60;
            if (picture && (left < 0 || right == x - 1)) {
                if (left < 0) left = x;
                right = x;
            } else if (left >= 0 && !picture) {
                break;
            }
        }
        if (right - left < 100) return false;
        out.clear();
        for (int i = 0; i < 4; ++i) out.push_back(shown.pixel(left + int((right - left + 1) * (i * 0.25 + 0.125)), y));
        return true;
    };
    auto within = [](QRgb a, QRgb b, int tolerance) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };
    // Waits until the canvas shows `expected` (the last render converted for the screen), then
    // checks every patch.
    auto canvasShows = [&](const std::function<QRgb(int)>& expected) {
        std::vector<QRgb> shown;
        pump([&] {
            if (!patchesShown(shown)) return false;
            for (int i = 0; i < 4; ++i)
                if (!within(shown[size_t(i)], expected(i), 2)) return false;
            return true;
        }, std::chrono::seconds(60));
        ASSERT_EQ(shown.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const QRgb a = shown[size_t(i)], b = expected(i);
            EXPECT_LE(std::abs(qRed(a) - qRed(b)), 2);
            EXPECT_LE(std::abs(qGreen(a) - qGreen(b)), 2);
            EXPECT_LE(std::abs(qBlue(a) - qBlue(b)), 2);
        }
    };
    auto asExported = [&](int i) { return srgbPixels.pixel(i * 100 + 50, 50); };

    canvasShows(asExported);  // no property: the sRGB drawing of today

    root.set(wide);
    ASSERT_TRUE(pump([&] { return imageView->displayProfile() && imageView->displayProfile()->icc == wide; }));
    canvasShows(expectedOnWide);
    // A wide-gamut panel needs other numbers for the saturated red and green than an sRGB one
    // (its blue primary is sRGB's).
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const QRgb a = expectedOnWide(i), b = asExported(i);
        EXPECT_GT(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}), 20);
    }

    // The layer row's picture is converted for the same screen.
    const auto pictureRow = [&]() -> QLabel* {
        for (QLabel* l : view->findChildren<QLabel*>("imageViewImageLayerPreview"))
            if (l->isVisible() && !l->pixmap().isNull()) return l;
        return nullptr;
    };
    ASSERT_TRUE(pump([&] { return pictureRow() != nullptr; }, std::chrono::seconds(30)));
    // The row's small picture: its left quarter is the red patch.
    QRgb rowRed = 0;
    EXPECT_TRUE(pump([&] {
        QLabel* row = pictureRow();
        const QImage p = row ? row->pixmap().toImage() : QImage();
        if (p.isNull()) return false;
        rowRed = p.pixel(p.width() / 8, p.height() / 2);
        return within(rowRed, expectedOnWide(0), 3);
    }, std::chrono::seconds(30))) << std::hex << rowRed;

    // A truncated profile leaves the screen sRGB, said once, and the canvas goes back to sRGB.
    testing::internal::CaptureStderr();
    root.set(std::vector<uint8_t>(wide.begin(), wide.begin() + 300));
    const bool back = pump([&] { return imageView->displayProfile() && imageView->displayProfile()->isSRGB(); });
    ns::ScreenColorSpace::shared().reload();  // read again: nothing new to say
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(back);
    EXPECT_EQ(linesWith(log, "_ICC_PROFILE"), 1) << log;
    EXPECT_NE(log.find("truncated"), std::string::npos) << log;
    canvasShows(asExported);

    root.set(wide);
    canvasShows(expectedOnWide);
    root.remove();
    canvasShows(asExported);
}

// Bad properties, each as a screen without a profile: one line in the log, no crash, sRGB.
struct BadProperty {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t format;
    const char* said;
};

class RootWindowProfile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VX_TEST_X_DISPLAY")) GTEST_SKIP() << "no X server (Xvfb) could be started";
    }
};

TEST_F(RootWindowProfile, BadPropertiesFallBackToSRGBWithOneLogLine) {
    RootWindow root;
    ASSERT_TRUE(root.valid());
    const std::vector<uint8_t> wide = wideGamutProfile();
    std::vector<uint8_t> garbage(600, 0x5a);
    garbage[0] = 0, garbage[1] = 0, garbage[2] = 0x02, garbage[3] = 0x58;  // names its own 600 bytes
    std::vector<uint8_t> lab;
    {
        cmsHPROFILE p = cmsCreateLab4Profile(nullptr);
        cmsUInt32Number n = 0;
        cmsSaveProfileToMem(p, nullptr, &n);
        lab.resize(n);
        cmsSaveProfileToMem(p, lab.data(), &n);
        cmsCloseProfile(p);
    }
    const BadProperty cases[] = {
        {"Truncated", std::vector<uint8_t>(wide.begin(), wide.begin() + 200), 8, "truncated"},
        {"ShorterThanAHeader", std::vector<uint8_t>(wide.begin(), wide.begin() + 40), 8, "fewer than an ICC header"},
        {"NoProfile", garbage, 8, "no ICC profile"},
        {"NotRGB", lab, 8, "no RGB profile"},
        {"ThirtyTwoBitItems", std::vector<uint8_t>(wide.begin(), wide.begin() + long(wide.size() / 4 * 4)), 32,
         "8-bit"},
    };
    QWidget probe;
    probe.resize(20, 20);
    probe.show();
    for (const BadProperty& c : cases) {
        SCOPED_TRACE(c.name);
        root.remove();
        ns::ScreenColorSpace::shared().reload();
        testing::internal::CaptureStderr();
        root.set(c.bytes, c.format);
        ns::ScreenColorSpace::shared().reload();
        ns::ScreenColorSpace::shared().reload();
        const ns::DisplayProfileRef p = ns::ScreenColorSpace::shared().profileForWidget(&probe);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->isSRGB());
        EXPECT_EQ(linesWith(log, "_ICC_PROFILE"), 1) << log;
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        EXPECT_NE(log.find("sRGB"), std::string::npos) << log;
    }
    root.remove();
    ns::ScreenColorSpace::shared().reload();
}

TEST_F(RootWindowProfile, ASettingNamesAProfileFileInsteadOfTheProperty) {
    RootWindow root;
    ASSERT_TRUE(root.valid());
    const std::vector<uint8_t> wide = wideGamutProfile();
    const fs::path dir = fs::temp_directory_path() / ("display-profile-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "panel.icc";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wide.data()), std::streamsize(wide.size()));
    QWidget probe;
    probe.show();
    root.remove();
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setString(ns::kVXDisplayProfilePathKey, file.string());
    ns::ScreenColorSpace::shared().reload();
    EXPECT_EQ(ns::ScreenColorSpace::shared().profileForWidget(&probe)->icc, wide);
    EXPECT_EQ(ns::ScreenColorSpace::shared().profileForWidget(&probe)->description, "Test wide-gamut panel");
    // A file that is not there: said once, and the screen's own property (none here) decides.
    testing::internal::CaptureStderr();
    defaults.setString(ns::kVXDisplayProfilePathKey, (dir / "missing.icc").string());
    ns::ScreenColorSpace::shared().reload();
    ns::ScreenColorSpace::shared().reload();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ns::ScreenColorSpace::shared().profileForWidget(&probe)->isSRGB());
    EXPECT_EQ(linesWith(log, "missing.icc"), 1) << log;
    defaults.removeObjectForKey(ns::kVXDisplayProfilePathKey);
    ns::ScreenColorSpace::shared().reload();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The pictures a user compares with the canvas follow the screen too: a preset cell's thumbnail,
// a bracket's cell in the merge dialog and the pipette's lens show an sRGB red as the wide-gamut
// panel needs it, and the sRGB numbers again once the property goes.
TEST_F(RootWindowProfile, ThumbnailsAndTheLensFollowTheScreensProfile) {
    RootWindow root;
    ASSERT_TRUE(root.valid());
    root.remove();
    ns::ScreenColorSpace::shared().reload();
    const QRgb red = qRgb(230, 20, 20);
    const std::vector<uint8_t> wide = wideGamutProfile();
    // sRGB through Little CMS's float transform into the panel's profile.
    QRgb onWide = 0;
    {
        cmsHPROFILE s = cmsCreate_sRGBProfile();
        cmsHPROFILE w = cmsOpenProfileFromMem(wide.data(), cmsUInt32Number(wide.size()));
        cmsHTRANSFORM t = cmsCreateTransform(s, TYPE_RGB_FLT, w, TYPE_RGB_FLT, INTENT_PERCEPTUAL, 0);
        const float in[3] = {230 / 255.0f, 20 / 255.0f, 20 / 255.0f};
        float out[3];
        cmsDoTransform(t, in, out, 1);
        cmsDeleteTransform(t);
        cmsCloseProfile(s);
        cmsCloseProfile(w);
        auto c = [&](int k) { return int(std::lround(std::clamp(out[k], 0.0f, 1.0f) * 255.0f)); };
        onWide = qRgb(c(0), c(1), c(2));
    }
    auto near = [](QRgb a, QRgb b, int tolerance = 2) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };

    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(red);
    const fs::path dir = fs::temp_directory_path() / ("display-thumbs-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "red.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));

    QWidget window;
    window.resize(600, 400);
    auto* cell = new VXPresetCellController(&window);
    auto bitmap = std::make_shared<imageio::Image>();
    {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGBX8888);
        bitmap->width = size_t(rgb.width()), bitmap->height = size_t(rgb.height());
        bitmap->bitsPerComponent = 8, bitmap->bitsPerPixel = 32, bitmap->bytesPerRow = size_t(rgb.bytesPerLine());
        bitmap->colorModel = imageio::ColorModel::RGB;
        bitmap->alphaInfo = imageio::AlphaInfo::NoneSkipLast;
        bitmap->pixels.assign(rgb.constBits(), rgb.constBits() + rgb.sizeInBytes());
    }
    auto* bracket = new VXHDRPreviewItem(&window);
    bracket->setGeometry(200, 0, 200, 150);
    VXPipetLensViewController lens;
    lens.view()->setParent(&window);
    lens.view()->move(420, 0);
    window.show();
    bracket->setUrl(ns::URL::fileURLWithPath(file.string()));
    bracket->setEvNum(0.0f);

    auto cellShows = [&] {
        const QPixmap p = cell->imageView()->pixmap();
        return p.isNull() ? QRgb(0) : p.toImage().pixel(p.width() / 2, p.height() / 2);
    };
    auto bracketShows = [&] {
        const QImage& p = bracket->imagePreview()->image();
        return p.isNull() ? QRgb(0) : p.pixel(p.width() / 2, p.height() / 2);
    };
    auto lensShows = [&] {
        const QImage p = lens.imageView()->grab().toImage();
        return p.isNull() ? QRgb(0) : p.pixel(p.width() / 2, p.height() / 2);
    };
    auto allShow = [&](QRgb expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The image cache keeps a bracket's thumbnail in eight bits of the working space, whose
        // steps near black are coarser than sRGB's: a level or two more.
        while (!(near(cellShows(), expected) && near(bracketShows(), expected, 4) && near(lensShows(), expected))) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ns::RunLoop::main().runUntilIdle();  // the image cache answers on the main queue
        }
        return true;
    };
    cell->fillWithThumbnail(imageio::NSImage::withCGImage(bitmap));
    lens.updateWithImage(picture, 230 / 255.0, 20 / 255.0, 20 / 255.0);
    EXPECT_TRUE(allShow(red)) << std::hex << cellShows() << " " << bracketShows() << " " << lensShows();

    root.set(wide);
    EXPECT_TRUE(allShow(onWide)) << std::hex << onWide << ": " << cellShows() << " " << bracketShows() << " " << lensShows();
    root.remove();
    EXPECT_TRUE(allShow(red)) << std::hex << cellShows() << " " << bracketShows() << " " << lensShows();
    std::error_code ec;
    fs::remove_all(dir, ec);
}
