// The texture panel over the library's texture effect: choosing the image through the open panel
// (the size check, the copy into the history resources, the remembered folder), the flip toggles
// and the preview decoded off the main thread and mirrored from one cached thumbnail.
#include "Toolbar/PanelFixture.h"

#include <QImage>
#include <unistd.h>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXTextureEffectViewController/VXTextureEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXAdjustViewController/VXAdjustViewController.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {

using namespace paneltest;
namespace fs = std::filesystem;

struct TexturePanel {
    // The process number keeps test processes running at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("texture-panel-" + std::to_string(::getpid()));
    Panel panel;
    std::shared_ptr<VXIPEffect> effect = panel.addEffect("VEXATextureOverlayEffect", ns::Dictionary{});
    std::shared_ptr<VXTextureEffectViewController> view = std::make_shared<VXTextureEffectViewController>();
    std::shared_ptr<ScriptedOpenPanel> open = std::make_shared<ScriptedOpenPanel>();
    // Presenters are set for the whole process. The setter hands back the one it replaces, which
    // is kept for the destructor to restore.
    std::shared_ptr<ns::OpenPanelPresenter> previousOpen = ns::setOpenPanelPresenter(open);
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::shared_ptr<ns::AlertPresenter> previousAlerts = ns::setAlertPresenter(alerts);

    TexturePanel() {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        // Clears what an earlier process with the same number may have left.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The remembered folder outlives a test, so one stored earlier would otherwise decide
        // where the first open panel starts.
        ns::UserDefaults::standardUserDefaults().removeObjectForKey(VXTextureEffectViewController::kTextureDirDefaultsKey);
        auto model = std::make_shared<VXEffectViewModel>(panel.document);
        model->setLayer(panel.layer);
        // The model is given its layer and effect before the view receives it, so the view never
        // sees a half-filled one.
        model->setEffect(effect);
        view->setViewModel(model);
        view->view()->resize(300, int(VXTextureEffectViewController::kHeight));
        view->view()->show();
        // Lets the work queued by the setup finish, so a test starts from a settled panel.
        ns::RunLoop::main().runUntilIdle();
    }
    ~TexturePanel() {
        view.reset();
        ns::RunLoop::main().runUntilIdle();
        ns::setOpenPanelPresenter(previousOpen);
        ns::setAlertPresenter(previousAlerts);
        ns::Bundle::setMainBundlePath({});
        fs::remove_all(folder);
    }
    std::shared_ptr<VXIPParameter> p(const char* id) const { return parameterOf(effect, id); }
    // A picture whose left half is red and right half blue.
    std::string picture(const char* name, int width, int height) const {
        // The halves are split by whole-number division: at a width of 120, columns 0 to 59 are
        // red and 60 to 119 blue. The file format follows from the extension in the name.
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        const std::string path = (folder / name).string();
        image.save(QString::fromStdString(path));
        return path;
    }
    // Empty when the parameter is missing, holds no data or holds data other than a file path, so
    // the tests can read it simply as "no texture". The kind is checked before the data is read as
    // a string.
    std::optional<std::string> texture() const {
        const auto t = p("Texture");
        if (!t || t->optionalDataType() != VXParameterOptionalDataFilePath || !t->optionalData()) return std::nullopt;
        return t->optionalData()->stringValue();
    }
    // The first pass lets queued work run, so a count that is still zero is not taken for the end
    // too early. Then it waits up to 20 seconds for the requests to finish and returns false if
    // they do not.
    bool previewSettled() {
        ns::RunLoop::main().runUntilIdle();
        return ns::RunLoop::main().runUntil([&] { return view->progressRequestsCount() == 0; }, std::chrono::seconds(20));
    }
};

TEST(TexturePanel, TheFilterBodyChoosesItAndWithoutATextureThereIsNoPreviewAndNoRequest) {
    TexturePanel t;
    ASSERT_TRUE(t.effect);
    EXPECT_EQ(VXAdjustViewController::controllerClassForEffect(t.effect), "VXTextureEffectViewController");
    EXPECT_DOUBLE_EQ(t.view->preferredContentSize().height(), 164);
    EXPECT_FALSE(t.texture());
    EXPECT_TRUE(t.view->textureView()->image().isNull());
    EXPECT_EQ(t.view->progressRequestsCount(), 0);
    EXPECT_FALSE(t.view->progress()->isVisible());
    EXPECT_EQ(t.view->decodedThumbnailsCount(), 0);
}

// The limit holds for each side and includes 50: 49x200 fails on its width although it is tall
// enough, while 50x50 passes.
TEST(TexturePanel, TooSmallAPictureIsRefusedWithTheSizeAlertAndFiftyByFiftyIsTaken) {
    TexturePanel t;
    const std::string narrow = t.picture("narrow.png", 49, 200);
    const std::string square = t.picture("square.png", 50, 50);

    // Cancelling leaves everything as it was and the button up.
    t.view->chooseTextureButton()->click();
    // The scripted panel has no answers yet, and without one it cancels.
    EXPECT_FALSE(t.texture());
    EXPECT_FALSE(t.view->chooseTextureButton()->isPushed());
    ASSERT_EQ(t.open->asked.size(), 1u);
    const auto& types = t.open->asked.front().allowedFileTypes;
    EXPECT_NE(std::find(types.begin(), types.end(), "png"), types.end());
    EXPECT_FALSE(t.open->asked.front().canChooseDirectories);

    t.open->answers = {narrow};
    t.view->chooseTextureButton()->click();
    // The loop is run before looking for the alert, so one shown from the main queue is counted
    // too.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(t.texture());
    ASSERT_EQ(t.alerts->shown.size(), 1u);
    EXPECT_EQ(t.alerts->shown[0].messageText, "Incorrect image size");
    EXPECT_EQ(t.alerts->shown[0].informativeText, "The minimum image size is 50x50 pixels.");
    EXPECT_FALSE(t.view->chooseTextureButton()->isPushed());

    // Taken after the refusal, so the one step expected below belongs to the accepted picture
    // alone.
    const std::size_t steps = t.panel.steps();
    t.open->answers = {square};
    t.view->chooseTextureButton()->click();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(t.texture(), square);
    EXPECT_EQ(t.alerts->shown.size(), 1u);
    EXPECT_EQ(t.panel.steps(), steps + 1);
    EXPECT_FALSE(t.view->chooseTextureButton()->isPushed());
    // The next panel starts in the chosen file's folder.
    t.view->chooseTextureButton()->click();
    // Four panels in all: the cancelled one, the narrow picture, the square one and this one,
    // which cancels again because the answers are used up. The texture therefore stays.
    ASSERT_EQ(t.open->asked.size(), 4u);
    EXPECT_EQ(fs::path(t.open->asked.back().directory), t.folder);
    EXPECT_EQ(t.texture(), square);
}

TEST(TexturePanel, FlipsWrite10And0AndRedrawTheOneDecodedThumbnailMirrored) {
    TexturePanel t;
    t.open->answers = {t.picture("halves.png", 120, 60)};
    t.view->chooseTextureButton()->click();
    ASSERT_TRUE(t.texture());
    ASSERT_TRUE(t.previewSettled());
    // A copy, so later redraws of the view do not change it.
    const QImage plain = t.view->textureView()->image();
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(t.view->decodedThumbnailsCount(), 1);
    // Samples near the left edge, well away from the seam between the halves. The loose limits
    // accept a red slightly changed by scaling, while a mirrored picture has blue there.
    const auto leftIsRed = [](const QImage& image) {
        const QColor left = image.pixelColor(2, image.height() / 2);
        return left.red() > 200 && left.blue() < 60;
    };
    EXPECT_TRUE(leftIsRed(plain));

    t.view->flipHButton()->click();
    EXPECT_DOUBLE_EQ(t.p("FlipH")->value(), 10);
    ASSERT_TRUE(t.previewSettled());
    EXPECT_FALSE(leftIsRed(t.view->textureView()->image()));
    // Twice more at once: the last request wins and the indicator stops after it.
    t.view->flipHButton()->click();
    t.view->flipHButton()->click();
    t.view->flipHButton()->click();
    // The toggle stood at 10, so three clicks give 0, 10 and 0: an odd number ends on the plain
    // picture, different from the one shown before.
    EXPECT_DOUBLE_EQ(t.p("FlipH")->value(), 0);
    ASSERT_TRUE(t.previewSettled());
    EXPECT_TRUE(leftIsRed(t.view->textureView()->image()));
    EXPECT_FALSE(t.view->progress()->isVisible());
    // Still one after four flips: the mirrored pictures come from the cached thumbnail and the
    // file is not decoded again.
    EXPECT_EQ(t.view->decodedThumbnailsCount(), 1);

    t.view->keepAspectRatioButton()->click();
    EXPECT_DOUBLE_EQ(t.p("KeepAspectRatio")->value(), 10);
    // An undo from elsewhere shows on the toggle.
    t.p("KeepAspectRatio")->setValue(0.5);
    // The change was made on the parameter and not on the button, so the loop is run before the
    // button is read. A value of 0.5 counts as off.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(t.view->keepAspectRatioButton()->isPushed());
    // Earlier requests must be finished here, or they would still be counted in the last check.
    ASSERT_TRUE(t.previewSettled());

    // A preview of no size makes no request.
    t.view->textureView()->resize(0, 54);
    // The width is zero while the height stays at 54, so one empty side is enough to skip the
    // request.
    t.view->updateTextureImage();
    EXPECT_EQ(t.view->progressRequestsCount(), 0);
}

}  // namespace
