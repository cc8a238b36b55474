// The crop bar over a document's crop settings: typed sizes corrected and kept inside the
// canvas, the straighten angle, proportions with the lock and custom ratios, guides, reset, and
// leaving the mode with or without the crop (on the engine's own processor).
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropModeViewController.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/ToolSettings/VXCropModeSettings.h"
#include "Option/OptionFixture.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXSharedClasses/VXASuperMenu.h"

namespace fs = std::filesystem;

namespace {

// Replaces the history manager in tests that need to see what was registered. The override only
// appends the name, so steps keeps call order and repeats, and an empty list proves that nothing
// was registered.
struct RecordingHistory : VXHistoryManager {
    std::vector<std::string> steps;
    void registerHistoryWithActionName(const std::string& name) override { steps.push_back(name); }
};

// Every "VXCropDescParamDidChangeNotification" of the document's crop settings, with its user info.
struct HeardParams {
    explicit HeardParams(const void* settings) {
        // Only posts whose sender is this settings object are heard, so the pointer must be the
        // same identity the settings post with. The callback captures this, so the object has to
        // stay where it was built while it listens.
        observation = ns::NotificationCenter::defaultCenter().addObserver(
            kVXCropDescParamDidChangeNotification, settings, [this](const ns::Notification& n) {
                // A notification without a param, or with one that is no string, is recorded as an
                // empty string. A typed width is therefore heard as "width", and a whole new crop
                // as "", which still counts as one announcement.
                const ns::Value* p = ns::find(n.userInfo, "param");
                params.push_back(p && p->asString() ? *p->asString() : "");
            });
    }
    std::vector<std::string> params;
    // Declared after params and so destroyed before it, because the callback writes into that
    // vector.
    ns::Observation observation;
};

class CropBar : public optiontest::OptionBarTest<VXCropModeViewController> {
protected:
    void SetUp() override {
        // The path has to be free first, since creating the link fails on an existing entry. Once
        // linked, the bar finds the real pictures of the source tree.
        fs::remove_all(folders.resources());
        fs::create_directory_symlink(fs::path(VX_SOURCE_DIR) / "Resources", folders.resources());
        openDocument(VXModeCrop);
        // A full, unrotated crop of a 4000 x 3000 canvas. The size limits and the shifted origins
        // expected in the tests follow from these two numbers.
        auto crop = std::make_shared<VXTCropDescription>(ns::Rect(0, 0, 4000, 3000), 0.0, ns::Size{4000, 3000});
        settings().setCropDescription(crop);
        showWindow(1400);
    }
    VXCropModeSettings& settings() { return state->cropModeSettings(); }
    // Returns the pointer currently installed, so comparing two results tells an edit in place
    // from a replaced description.
    std::shared_ptr<VXTCropDescription> crop() { return settings().cropDescription(); }
    void makeBar() { OptionBarTest::makeBar("VXCropModeViewController", 1400); }
    // Sets the whole text at once and then hands the bar the Return command itself. No key events
    // are sent, so the filtering of single keystrokes has to be tested separately.
    void type(VXEditableTextField* field, const QString& text) {
        field->setText(text);
        bar->doCommandBySelector(field, "insertNewline:");
    }
    // The engine's processor on a small picture, its crop changes recorded.
    void loadProcessor() {
        // A 160 x 120 picture. Call this before makeBar, so that the bar is built over the crop of
        // this picture and not over the one from SetUp.
        processor = optiontest::loadFlatProcessor(dir, 160, 120);
        ASSERT_TRUE(processor);
        document->setImageProcessor(processor);
        // Document and processor share one recorder, so a step registered through either ends up
        // in the same list.
        document->setHistoryManager(history);
        processor->setHistoryManager(history);
        settings().setCropDescription(VXTCropDescription::descriptionForImageSize(processor->canvasSize()));
    }
    // Announces that the mode is being left, with or without applying, in the name of this
    // document's state. The loop then runs until idle so that queued work is done before the
    // caller checks the outcome.
    void changeCheck(bool apply) {
        ns::NotificationCenter::defaultCenter().post(kVXTransitChangeCheckNotification, vxIdentity(state.get()),
                                                     {{kVXApplyMode, ns::Value(apply)}});
        ns::RunLoop::main().runUntilIdle();
    }
    // Null when no entry has the tag, which the tests use to show that a ratio was not added. The
    // raw pointer owns nothing, so look the item up anew each time.
    VXSuperMenuItem* menuItem(int64_t tag) { return bar->cropRatioMenu()->itemWithTag(tag).get(); }

    std::shared_ptr<RecordingHistory> history = std::make_shared<RecordingHistory>();
};

TEST_F(CropBar, TypedSizesAreCorrectedPostedOnlyWhenNewAndKeptOnTheCanvas) {
    makeBar();
    EXPECT_EQ(bar->widthTextField()->text(), "4000");
    EXPECT_EQ(bar->heightTextField()->text(), "3000");
    EXPECT_EQ(bar->widthFormatter()->maximum(), 4000);
    EXPECT_EQ(bar->heightFormatter()->maximum(), 3000);
    HeardParams heard(vxIdentity(&settings()));
    const auto held = crop();

    // 30 lies below the smallest width, so it is raised to 50 in both the field and the crop, and
    // one "width" change is announced.
    type(bar->widthTextField(), "30");
    EXPECT_EQ(bar->widthTextField()->text(), "50");
    EXPECT_EQ(crop()->cropRect().size.width, 50);
    EXPECT_EQ(heard.params, std::vector<std::string>{"width"});
    EXPECT_EQ(crop(), held);  // changed in place

    type(bar->widthTextField(), "50");  // the width in force
    EXPECT_EQ(heard.params.size(), 1u);

    // The correction comes before the comparison: 9999 becomes 3000, which equals the present
    // height, so no second change is announced.
    type(bar->heightTextField(), "9999");
    EXPECT_EQ(bar->heightTextField()->text(), "3000");
    EXPECT_EQ(heard.params.size(), 1u);  // the image height, already in force

    // A longer side from the same origin moves the crop back onto the canvas.
    crop()->setCropRect(ns::Rect(1000, 200, 2000, 2000));
    // From x = 1000 a width of 3500 would end at 4500, 500 beyond the canvas, so the origin moves
    // to x = 500. The vertical position and height stay as they were.
    type(bar->widthTextField(), "3500");
    EXPECT_EQ(crop()->cropRect(), ns::Rect(500, 200, 3500, 2000));
    // Likewise 200 + 2900 = 3100 is 100 too far down, so y becomes 100 while x stays at 500.
    type(bar->heightTextField(), "2900");
    EXPECT_EQ(crop()->cropRect(), ns::Rect(500, 100, 3500, 2900));
    EXPECT_EQ(heard.params.back(), "height");

    // Keystrokes: a letter never reaches the field.
    bar->widthTextField()->setFocus();
    bar->widthTextField()->clear();
    // Real key events this time: the x is dropped and the digits around it are kept.
    QTest::keyClicks(bar->widthTextField(), "12x3");
    EXPECT_EQ(bar->widthTextField()->text(), "123");
}

TEST_F(CropBar, TheAngleIsShownInHalfTurnsClampedAndFineTunedByHalfSteps) {
    makeBar();
    HeardParams heard(vxIdentity(&settings()));
    struct Case {
        double degrees;
        const char* shown;
    };
    // Whole turns are taken off or added: 720 - 2 * 360 = 0 and -190 + 360 = 170. The text is
    // rounded to two decimals, so 12.345 shows as 12.35.
    for (const Case& c : {Case{720, "0.00\u00B0"}, Case{-190, "170.00\u00B0"}, Case{12.345, "12.35\u00B0"}}) {
        // Works on a copy, so only the display is exercised. The installed crop stays as it was
        // and nothing is announced.
        auto turned = crop()->copy();
        turned->setRotation(VXCropModeViewController::radiansFromDegree(c.degrees));
        bar->updateWithDescription(turned);
        EXPECT_EQ(bar->angleValueBtn()->text(), QString::fromUtf8(c.shown)) << c.degrees;
    }
    EXPECT_TRUE(heard.params.empty());

    // Ratio and guides are set to recognisable values first, because changing the angle installs a
    // new description that must carry both over.
    crop()->setAspectRatio(VXAspectRatio16x9);
    crop()->setGuidesType(1);
    const auto before = crop();
    // 60 is beyond the straightening range and is clamped to 45. Unlike a typed size, the angle
    // replaces the description, which is why the change is heard without a param.
    bar->updateAngleWithValue(60);
    EXPECT_NE(crop(), before);  // a new crop, installed and announced
    EXPECT_NEAR(crop()->rotation(), VXCropModeViewController::radiansFromDegree(45), 1e-12);
    EXPECT_EQ(crop()->aspectRatio(), VXAspectRatio16x9);
    EXPECT_EQ(crop()->guidesType(), 1u);
    EXPECT_EQ(bar->angleValueBtn()->text(), QString::fromUtf8("45.00\u00B0"));
    EXPECT_EQ(bar->angleSlider()->value(), 45);
    EXPECT_EQ(heard.params, std::vector<std::string>{""});

    const auto& fineTune = bar->angleFineTuneTextField()->fineTuneHandler();
    ASSERT_TRUE(fineTune);
    // At the upper limit three steps up change nothing. From 10 the same call adds 3 * 0.5 and
    // gives 11.50.
    fineTune(3);
    EXPECT_EQ(bar->angleValueBtn()->text(), QString::fromUtf8("45.00\u00B0"));
    bar->updateAngleWithValue(10);
    fineTune(3);
    EXPECT_EQ(bar->angleValueBtn()->text(), QString::fromUtf8("11.50\u00B0"));
    bar->angleSlider()->sliderDidChangeValue(-20);
    EXPECT_NEAR(crop()->rotation(), VXCropModeViewController::radiansFromDegree(-20), 1e-12);

    // The popover starts from the angle shown and offers the straightening range.
    QTest::mouseClick(bar->angleValueBtn(), Qt::LeftButton);
    auto* popover = bar->angleSliderPopoverController();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->sliderView());
    EXPECT_EQ(popover->sliderView()->minValue(), -45);
    EXPECT_EQ(popover->sliderView()->maxValue(), 45);
    EXPECT_EQ(popover->sliderView()->value(), -20);
    // Moving the popover's slider must reach the bar as well, not just the popover's own display.
    popover->sliderView()->sliderDidChangeValue(30);
    EXPECT_EQ(bar->angleValueBtn()->text(), QString::fromUtf8("30.00\u00B0"));
    popover->sliderView()->window()->hide();
}

TEST_F(CropBar, ProportionsPushOrReleaseTheLockAndCustomRatiosAreStoredOnlyWhenNew) {
    makeBar();
    menuItem(13)->perform();  // 16 : 9
    EXPECT_TRUE(bar->lockButton()->isPushed());
    EXPECT_EQ(crop()->aspectRatio(), VXAspectRatio16x9);
    EXPECT_EQ(bar->btnRatio()->text(), "16:9");
    // The check marks are brought up to date by this call, so it has to come before their states
    // are read.
    bar->validateMenuSelection();
    EXPECT_EQ(menuItem(13)->state(), 1);
    EXPECT_EQ(menuItem(12)->state(), 0);  // 9 : 16 is the other way round
    EXPECT_EQ(menuItem(22)->state(), 0);
    menuItem(16)->perform();  // Free
    EXPECT_FALSE(bar->lockButton()->isPushed());
    EXPECT_EQ(crop()->aspectRatio(), VXAspectRatioFreeform);

    // The lock takes the proportion of the crop as it is.
    crop()->setCropRect(ns::Rect(0, 0, 1200, 800));
    // The lock stores the crop's size as it is, 1200 x 800, while the button shows it divided by
    // the common factor 400, as 3:2.
    QTest::mouseClick(bar->lockButton(), Qt::LeftButton);
    EXPECT_EQ(crop()->aspectRatio(), (ns::Size{1200, 800}));
    EXPECT_EQ(bar->btnRatio()->text(), "3:2");

    ns::Size answer{2, 3};
    // Answers the dialog without showing it. The lambda captures answer by reference, so assigning
    // a new value later changes what the next dialog returns.
    bar->runModalRatioWindow = [&](VXCropCustomRatioWindow& w) {
        w.widthTextField()->setText(QString::number(answer.width));
        w.heightTextField()->setText(QString::number(answer.height));
        w.onOk();
    };
    bar->enterCustomAspectRatioPressed();
    // The lock was pushed just before, so this shows that a ratio from the dialog releases it. 2:3
    // adds no custom entry, and the menu has no item with tag 23.
    EXPECT_FALSE(bar->lockButton()->isPushed());
    EXPECT_EQ(crop()->aspectRatio(), (ns::Size{2, 3}));
    EXPECT_TRUE(bar->ratioCatalogue().customRatios().empty());
    EXPECT_FALSE(menuItem(23));

    answer = {2.35, 1};
    // Pushes the lock again, otherwise the check that the dialog releases it would pass without
    // proving anything.
    QTest::mouseClick(bar->lockButton(), Qt::LeftButton);
    bar->enterCustomAspectRatioPressed();
    EXPECT_FALSE(bar->lockButton()->isPushed());
    ASSERT_EQ(bar->ratioCatalogue().customRatios().size(), 1u);
    ASSERT_TRUE(menuItem(23));
    EXPECT_EQ(menuItem(23)->title(), "2.35:1");
    EXPECT_EQ(bar->btnRatio()->text(), "2.35:1");
    // Goes to Free first, so that the lock and ratio checked next can only come from the custom
    // entry.
    menuItem(16)->perform();
    menuItem(23)->perform();  // a custom entry locks like any fixed proportion
    EXPECT_TRUE(bar->lockButton()->isPushed());
    // 2.35 has no exact float value, so the stored width differs slightly from the double and
    // needs a tolerance.
    EXPECT_NEAR(crop()->aspectRatio().width, 2.35, 1e-6);  // the dialog reads floats
}

TEST_F(CropBar, OnlyTheFacebookRatiosShowTheirPictogram) {
    makeBar();
    // Without these checks a missing picture would give a null image on both sides, and the
    // comparisons below would still succeed.
    ASSERT_FALSE(VXBundleImage::imageNamed("crop_fb").isNull());
    ASSERT_FALSE(VXBundleImage::imageNamed("subbar_arrow_down").isNull());
    struct Case {
        ns::Size ratio;
        const char* image;
        double offset;
    };
    for (const Case& c : {Case{VXAspectRatioFacebookCover, "crop_fb", 8}, Case{VXAspectRatioFacebookFeed, "crop_fb", 8},
                          Case{VXAspectRatio16x9, "subbar_arrow_down", 7}, Case{VXAspectRatioFreeform, "subbar_arrow_down", 7},
                          Case{{630, 1200}, "subbar_arrow_down", 7}}) {
        bar->configureRatioButtonWithRatio(c.ratio);
        EXPECT_EQ(bar->btnRatio()->image(), VXBundleImage::imageNamed(c.image)) << c.image;
        EXPECT_EQ(bar->btnRatio()->alternateImage(), VXBundleImage::imageNamed(QString(c.image) + "_on")) << c.image;
        EXPECT_EQ(bar->btnRatio()->textOffset().x(), c.offset);
    }
}

TEST_F(CropBar, GuidesAndResetKeepTheChosenGuides) {
    loadProcessor();
    makeBar();
    EXPECT_TRUE(bar->ruleOfThirdsButton()->isPushed());
    QTest::mouseClick(bar->goldenRationButton(), Qt::LeftButton);
    EXPECT_EQ(crop()->guidesType(), 1u);
    EXPECT_TRUE(bar->goldenRationButton()->isPushed());
    EXPECT_FALSE(bar->ruleOfThirdsButton()->isPushed());

    // Moves the proportion and the frame away from the start so that the reset has something to
    // undo. Listening begins only afterwards, so the reset alone accounts for the single
    // announcement.
    menuItem(5)->perform();
    crop()->setCropRect(ns::Rect(10, 10, 80, 60));
    HeardParams heard(vxIdentity(&settings()));
    QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
    EXPECT_EQ(crop()->cropRect(), ns::Rect(0, 0, 160, 120));
    EXPECT_EQ(crop()->guidesType(), 1u);
    EXPECT_FALSE(bar->lockButton()->isPushed());
    EXPECT_EQ(bar->widthTextField()->text(), "160");
    EXPECT_EQ(heard.params, std::vector<std::string>{""});
}

TEST_F(CropBar, CancelRestoresTheCropOfTheStartAndApplyHandsOnlyAChangedCrop) {
    loadProcessor();
    makeBar();
    // A copy is needed because a typed width edits the installed description in place, and a
    // shared pointer would not preserve the starting values.
    const auto atStart = crop()->copy();
    bar->updateAngleWithValue(5);
    type(bar->widthTextField(), "100");
    changeCheck(false);
    EXPECT_TRUE(crop()->isEqual(*atStart));
    EXPECT_FALSE(processor->cropDescription());
    EXPECT_TRUE(history->steps.empty());

    // Another tool while nothing changed: nothing reaches the processor.
    makeBar();
    // Apply is requested here, yet the crop equals the one the bar started with, so neither the
    // processor nor the history may see it.
    changeCheck(true);
    EXPECT_FALSE(processor->cropDescription());
    EXPECT_TRUE(history->steps.empty());

    makeBar();
    type(bar->widthTextField(), "100");
    changeCheck(true);
    ASSERT_TRUE(processor->cropDescription());
    EXPECT_EQ(processor->cropDescription()->cropRect().size.width, 100);
    // Different objects on purpose: later edits in place on the settings' crop must not alter what
    // the processor already applies.
    EXPECT_NE(processor->cropDescription(), crop());  // the bar's edits stay off the applied crop
    EXPECT_EQ(history->steps, std::vector<std::string>{"Crop: Apply"});
}

TEST_F(CropBar, ApplyAndCancelDisableTheirButtonAndLeaveTheMode) {
    makeBar();
    QTest::mouseClick(bar->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->cancelButton()->isEnabled());
    EXPECT_TRUE(bar->applyButton()->isEnabled());
    EXPECT_FALSE(state->isApplyingModeChanges());
    // A second bar is made so that the Apply check does not depend on the bar whose Cancel was
    // used.
    makeBar();
    QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->applyButton()->isEnabled());
    EXPECT_TRUE(state->isApplyingModeChanges());
}

}  // namespace
