/*
 * Checks the HDR merge options bar and the settings content behind its popover by clicking their
 * real widgets and reading the settings model back. Apart from the raw test, brackets are small
 * pictures written to a temporary directory, a bar is made from their URLs, and the bar passes its
 * model on to the content controller. The stored settings file is state that outlives a bar, so
 * the fixture removes it before and after a test; otherwise a choice saved by one test would
 * become an opening value in the next. Views are requested before their widgets are examined or
 * clicked.
 */
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeSettingsController.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDROptionsController.h"
#include "Common/TestBundle.h"
#include "VXCore/Categories/NSFileManager+ContainerDirectory.h"
#include "VXCore/ImageProcessing/VXHDRProcessing/VXHDRSettings.h"
#include "VXSharedClasses/VXASuperPopoverController.h"
#include "support/TestData.h"

namespace {

// The merge dialog's side of the delegate chain: a fixed table of exposure values.
class FakeEvs : public VXHDRUrlsByEvsProtocol {
public:
    // Keyed by the file path, not by the URL string. A path missing from the table yields nullopt,
    // which is how a bracket without a known exposure value is simulated.
    std::map<std::string, float> evs;
    std::optional<float> evForURL(const ns::URL& url) const override {
        const auto it = evs.find(url.path());
        return it == evs.end() ? std::nullopt : std::optional<float>(it->second);
    }
};

class HDRMergeSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The container is set before the path is asked for, so that the file removed is the one
        // the controllers under test will read and write.
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("group.mergesettings");
        if (auto path = VXHDRSettings::filePath()) std::remove(path->c_str());
    }
    void TearDown() override {
        // Runs while the test's container is still configured; once the identifier is reset,
        // filePath() is no longer asked on behalf of this container.
        if (auto path = VXHDRSettings::filePath()) std::remove(path->c_str());
        NSFileManagerContainerDirectory::configureWithContainerIdentifier("");
    }
    // Writes n grey 8 x 8 pictures named b0, b1, ... and returns their URLs in that order. The
    // names depend only on index and extension, so a second call in the same test rewrites the
    // same files and returns equal URLs.
    std::vector<ns::URL> brackets(size_t n, const char* ext = "jpg") {
        std::vector<ns::URL> urls;
        for (size_t i = 0; i < n; ++i) {
            const QString path = dir_.filePath(QString("b%1.%2").arg(i).arg(ext));
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::gray);
            picture.save(path);
            urls.push_back(ns::URL::fileURLWithPath(path.toStdString()));
        }
        return urls;
    }
    static std::vector<QString> titles(QMenu* menu) {
        std::vector<QString> out;
        for (QAction* a : menu->actions()) out.push_back(a->text());
        return out;
    }
    // Returns the tag of the single checked entry, -1 if none is checked and -2 if several are.
    // With tags 1 and 3 checked, the first sets 1 and the second turns it into -2, so comparing
    // with a real tag also proves that the choice is exclusive.
    static int64_t checkedTag(QMenu* menu) {
        int64_t tag = -1;
        for (QAction* a : menu->actions())
            if (a->isChecked()) tag = tag == -1 ? a->data().toLongLong() : -2;
        return tag;
    }

    TestBundle bundle_;
    QTemporaryDir dir_;
};

TEST_F(HDRMergeSettings, OpeningValuesAndTheReferenceInTheMiddle) {
    // The expected reference is (n - 1) / 2 in whole numbers, so an even count takes the lower of
    // the two middle brackets: 4 gives 1, 5 gives 2.
    const std::vector<std::pair<size_t, int64_t>> cases = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}};
    for (const auto& [n, reference] : cases) {
        SCOPED_TRACE(n);
        auto bar = VXHDROptionsController::hdrOptionsControllerWithURLs(brackets(n));
        const auto& s = *bar->hdrSettingsModel();
        EXPECT_EQ(s.ghostRefImageIdx(), reference);
        EXPECT_EQ(s.ghostAmount(), 1);
        EXPECT_TRUE(s.alignment());
        EXPECT_FALSE(s.ghostReduction());
        EXPECT_FALSE(s.chromaticAbberationReduction());
        EXPECT_TRUE(s.colorDenoise());
        EXPECT_TRUE(s.singleImageToneMapping());
    }
    // A new list moves the reference to its middle and drops the popover content.
    auto bar = VXHDROptionsController::hdrOptionsControllerWithURLs(brackets(5));
    // Index 4 is valid for five brackets but out of range for four, so keeping it across setUrls()
    // would point past the new list.
    bar->hdrSettingsModel()->setGhostRefImageIdx(4);
    // Called for its side effect: the content has to exist first, or the later check that it was
    // dropped would hold trivially.
    bar->hdrSettingsController();
    bar->setUrls(brackets(4));
    EXPECT_EQ(bar->hdrSettingsModel()->ghostRefImageIdx(), 1);
    EXPECT_FALSE(bar->hasSettingsController());
}

TEST_F(HDRMergeSettings, OnePhotoOffersToneMappingOnlyAndNoGhostSection) {
    for (size_t n : {1u, 3u}) {
        SCOPED_TRACE(n);
        auto bar = VXHDROptionsController::hdrOptionsControllerWithURLs(brackets(n));
        bar->view();
        // isHidden() reports the widget's own hide flag, so it gives an answer here although the
        // bar is not in a shown window.
        EXPECT_EQ(bar->alignmentButton()->isHidden(), n == 1);
        EXPECT_EQ(bar->toneMappingButton()->isHidden(), n > 1);
        EXPECT_TRUE(bar->toneMappingButton()->isPushed());
        auto content = bar->hdrSettingsController();
        content->view();
        EXPECT_EQ(content->ghostReductionContainer()->visible(), n > 1);
        EXPECT_TRUE(content->chromaticAberrationContainer()->visible());
        EXPECT_FALSE(content->colorDenoiseContainer()->visible());  // raster brackets
        EXPECT_TRUE(bar->hdrSettingsModel()->colorDenoise());       // still handed on
    }
}

TEST_F(HDRMergeSettings, ColourDenoiseOnlyForARawFirstBracket) {
    VX_REQUIRE_TESTDATA(raw, "raw-real/canon-eos-d30.crw");
    auto settings = VXHDRSettings::defaultSettings();
    // The content is built directly, without a bar, because only the kind of the first bracket
    // matters here.
    auto content = VXHDRMergeSettingsController::hdrSettingViewControllerWithURLs(
        {ns::URL::fileURLWithPath(raw.string())}, settings, {});
    content->view();
    EXPECT_TRUE(content->isRaw());
    EXPECT_TRUE(content->colorDenoiseContainer()->visible());
}

TEST_F(HDRMergeSettings, ReferenceMenuTitlesAndChoices) {
    const auto urls = brackets(4);
    auto evs = std::make_shared<FakeEvs>();
    // Covers the title rules: one decimal with rounding (1.46 becomes +1.5), a plus sign for
    // positive values, no sign for zero. The absent b3 is titled like a bracket at 0.0.
    evs->evs = {{urls[0].path(), -2.0f}, {urls[1].path(), 0.0f}, {urls[2].path(), 1.46f}};  // b3: none
    auto bar = VXHDROptionsController::hdrOptionsControllerWithURLs(urls);
    // Set before the content is requested, so that the exposure values are available when the menu
    // titles are made. The local pointer keeps the table alive for the whole test.
    bar->delegate = evs;
    auto content = bar->hdrSettingsController();
    content->view();
    EXPECT_EQ(titles(content->deghostingReferenceImageMenu()),
              (std::vector<QString>{"b0 (EV -2.0)", "b1 (EV 0.0)", "b2 (EV +1.5)", "b3 (EV 0.0)"}));
    // The tag equals the bracket's index: four brackets open with (4 - 1) / 2 = 1.
    EXPECT_EQ(checkedTag(content->deghostingReferenceImageMenu()), 1);

    // Ghost reduction off: the two buttons are disabled but keep their values.
    EXPECT_FALSE(content->amountButton()->isEnabled());
    EXPECT_FALSE(content->referenceImageButton()->isEnabled());
    EXPECT_EQ(content->amountButton()->text(), "Medium");
    EXPECT_EQ(content->referenceImageButton()->text(), "b1 (EV 0.0)");

    QTest::mouseClick(content->deghostingButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->hdrSettingsModel()->ghostReduction());
    EXPECT_TRUE(content->amountButton()->isEnabled());

    // Triggering the action takes the path of a menu choice without opening the menu. The model,
    // the check mark and the button's title must all follow; a result of 3 and not -2 below shows
    // that the check on entry 1 was cleared.
    content->deghostingReferenceImageMenu()->actions()[3]->trigger();
    EXPECT_EQ(bar->hdrSettingsModel()->ghostRefImageIdx(), 3);
    EXPECT_EQ(checkedTag(content->deghostingReferenceImageMenu()), 3);
    EXPECT_EQ(content->referenceImageButton()->text(), "b3 (EV 0.0)");
    content->amountMenu()->actions()[2]->trigger();
    EXPECT_EQ(bar->hdrSettingsModel()->ghostAmount(), 2);
    EXPECT_EQ(checkedTag(content->amountMenu()), 2);
}

TEST_F(HDRMergeSettings, OnlySingleImageToneMappingSurvivesARestart) {
    {
        auto bar = VXHDROptionsController::hdrOptionsControllerWithURLs(brackets(1));
        bar->view();
        // Tone mapping is switched with one bracket because its button is hidden for more, and
        // alignment further down with three because its button is hidden for one.
        QTest::mouseClick(bar->toneMappingButton(), Qt::LeftButton);
        EXPECT_FALSE(bar->hdrSettingsModel()->singleImageToneMapping());
        auto content = bar->hdrSettingsController();
        content->view();
        QTest::mouseClick(content->chrpmaticAberationButton(), Qt::LeftButton);
        // The brackets are JPEGs, so this button's section is not visible; the click is sent
        // straight to the widget and still has to change the model.
        QTest::mouseClick(content->colorDenoiseButton(), Qt::LeftButton);
        EXPECT_TRUE(bar->hdrSettingsModel()->chromaticAbberationReduction());
        EXPECT_FALSE(bar->hdrSettingsModel()->colorDenoise());
    }
    {
        auto bar = VXHDROptionsController::hdrOptionsControllerWithURLs(brackets(3));
        bar->view();
        // Alignment starts out on again in a second bar, before anything has been clicked in it.
        EXPECT_TRUE(bar->alignmentButton()->isPushed());
        QTest::mouseClick(bar->alignmentButton(), Qt::LeftButton);
        EXPECT_FALSE(bar->hdrSettingsModel()->alignment());
        EXPECT_FALSE(bar->alignmentButton()->isPushed());
    }
    // What a later run reads from the stored copy.
    auto next = VXHDROptionsController::hdrOptionsControllerWithURLs(brackets(3));
    // Of the four values switched above, tone mapping alone keeps its change. Chromatic
    // aberration, colour denoise and alignment are back at their opening values, even though they
    // were changed in the bars before.
    const auto& s = *next->hdrSettingsModel();
    EXPECT_FALSE(s.singleImageToneMapping());
    EXPECT_TRUE(s.alignment());
    EXPECT_FALSE(s.chromaticAbberationReduction());
    EXPECT_TRUE(s.colorDenoise());
    EXPECT_EQ(s.ghostAmount(), 1);
}

TEST_F(HDRMergeSettings, OptionsButtonStaysPushedWhileItsPopoverIsOpen) {
    auto bar = VXHDROptionsController::hdrOptionsControllerWithURLs(brackets(3));
    QWidget window;
    window.resize(400, 100);
    bar->view()->setParent(&window);
    window.show();
    VXButton* options = bar->optionsButton();
    QTest::mouseClick(options, Qt::LeftButton);
    // Asserted rather than expected, since the next step dereferences the controller.
    ASSERT_TRUE(bar->popoverController());
    EXPECT_TRUE(bar->popoverController()->isShown());
    EXPECT_TRUE(options->isPushed());
    QTest::mouseClick(options, Qt::LeftButton);  // closes it
    EXPECT_FALSE(bar->popoverController());
    EXPECT_FALSE(options->isPushed());

    QTest::mouseClick(options, Qt::LeftButton);
    ASSERT_TRUE(bar->popoverController());
    // Closing without a click on the button means that the bar has to learn of it from the
    // popover, then drop the controller and release the button itself.
    bar->popoverController()->closePopover(nullptr);  // closed by other means
    EXPECT_FALSE(bar->popoverController());
    EXPECT_FALSE(options->isPushed());
    // The window is a later local than the bar and is destroyed first, and a QWidget deletes its
    // children, so the view is taken out of it here.
    bar->view()->setParent(nullptr);
}

}  // namespace

// The bar's toggles are drawn as switches, their state visible: the knob sits at the track's
// right end while on and at its left end while off. (A pushed title alone read as a bare label.)
TEST_F(HDRMergeSettings, TheTogglesAreSwitchesThatShowTheirState) {
    auto bar = VXHDROptionsController::hdrOptionsControllerWithURLs(brackets(3));
    QWidget window;
    window.resize(400, 100);
    bar->view()->setParent(&window);
    window.show();
    VXButton* alignment = bar->alignmentButton();
    ASSERT_TRUE(alignment->hasSwitchLook());
    EXPECT_TRUE(bar->toneMappingButton()->hasSwitchLook());
    const QRectF track = alignment->switchTrack();
    // The sampling below goes in by half the track's height from either end, so the two points are
    // width minus height apart. A track 30 wide and 16 high starting at x = 0 is sampled at 8 and
    // 22; a square one would be sampled twice at the same spot.
    ASSERT_GT(track.width(), track.height());
    EXPECT_GT(alignment->sizeHint().width(), track.right());  // the title after the track
    // How light the switch is at its two ends.
    auto ends = [&] {
        const QImage shot = alignment->grab().toImage();
        // The grabbed image is in device pixels while the track is in logical ones: at a ratio of
        // 2, x = 8 is read at pixel 16.
        const double dpr = shot.devicePixelRatio();
        const int y = int(track.center().y() * dpr), inset = int(track.height() / 2);
        const int left = int((track.left() + inset) * dpr), right = int((track.right() - inset) * dpr);
        auto light = [&](int x) {
            const QColor c = shot.pixelColor(x, y);
            // Weighted by opacity, so a fully transparent pixel counts as 0 even if its colour is
            // white, and white at alpha 128 counts as 128.
            return c.lightness() * c.alpha() / 255;
        };
        return std::pair{light(left), light(right)};
    };
    EXPECT_TRUE(alignment->isPushed());
    const auto [onLeft, onRight] = ends();
    EXPECT_GT(onRight, 200);  // the white knob
    EXPECT_LT(onLeft, onRight - 40);
    QTest::mouseClick(alignment, Qt::LeftButton);
    EXPECT_FALSE(alignment->isPushed());
    EXPECT_FALSE(bar->hdrSettingsModel()->alignment());
    // Grabbed anew after the click, as ends() reads the picture of the moment. The same limits now
    // have to hold with the two sides swapped.
    const auto [offLeft, offRight] = ends();
    EXPECT_GT(offLeft, 200);
    EXPECT_LT(offRight, offLeft - 40);
}
