// The free-transform bar over a document's transform settings: limits that keep a locked
// proportion inside the largest side, the requests it sends the preview, mirrors and turns of a
// real layer's transform, and the temporary history settled either way.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXTransformModeViewController.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Option/OptionFixture.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {

// Writes down which way the history was settled and does nothing else: the base class is not
// called, so no real history is needed.
struct SettlingHistory : VXHistoryManager {
    std::vector<std::string> calls;
    void applyTemporaryHistory() override { calls.push_back("apply"); }
    void cancelTemporaryHistory() override { calls.push_back("cancel"); }
};

// The requests the bar sends, one dictionary each.
struct HeardRequests {
    // Listens only to notifications sent for this settings object. The handler holds the address
    // of this object, so it must stay where it was built.
    explicit HeardRequests(const void* settings) {
        observation = ns::NotificationCenter::defaultCenter().addObserver(
            kVXTransformVCDidChangeParam, settings, [this](const ns::Notification& n) { requests.push_back(n.userInfo); });
    }
    // Gives -1 for a missing request or key, a value none of the checks below expects.
    double number(std::size_t i, const char* key) const {
        const ns::Value* v = i < requests.size() ? ns::find(requests[i], key) : nullptr;
        return v ? v->doubleValue() : -1;
    }
    std::vector<ns::Dictionary> requests;
    // Declared after the list, so it is destroyed before it.
    ns::Observation observation;
};

// Compares all six entries with a small tolerance, because mirrors and turns leave rounding errors
// that an exact comparison would reject.
bool near(const ns::AffineTransform& a, const ns::AffineTransform& b) {
    const auto &x = a.transformStruct(), &y = b.transformStruct();
    for (auto [p, q] : {std::pair{x.m11, y.m11}, {x.m12, y.m12}, {x.m21, y.m21}, {x.m22, y.m22}, {x.tX, y.tX}, {x.tY, y.tY}})
        if (std::abs(p - q) > 1e-9) return false;
    return true;
}

class TransformBar : public optiontest::OptionBarTest<VXTransformModeViewController> {
protected:
    void SetUp() override {
        openDocument(VXModeTransform);
        // The starting size has to be in place before a test builds its bar; its proportion is 3
        // to 2.
        settings().setSize({3000, 2000});
        showWindow(1200);
    }
    VXTransformSettings& settings() { return state->transformSettings(); }
    void makeBar() { OptionBarTest::makeBar("VXTransformModeViewController", 1200); }
    // Gives the document a 120 by 80 picture and makes its last texture layer the one to
    // transform. The tests call it before makeBar. A failed ASSERT in here ends only this helper,
    // not the test that called it.
    void loadProcessor() {
        processor = optiontest::loadFlatProcessor(dir, 120, 80);
        ASSERT_TRUE(processor);
        document->setImageProcessor(processor);
        settings().setTransformLayer(processor->getLastTextureLayer());
        ASSERT_TRUE(settings().transformLayer());
    }
    void expectLimits(double wMin, double wMax, double hMin, double hMax) {
        EXPECT_EQ(bar->widthFormatter().minimum(), wMin);
        EXPECT_EQ(bar->widthFormatter().maximum(), wMax);
        EXPECT_EQ(bar->heightFormatter().minimum(), hMin);
        EXPECT_EQ(bar->heightFormatter().maximum(), hMax);
    }
};

TEST_F(TransformBar, ALockedProportionLimitsBothSidesToTheLargestSide) {
    makeBar();
    expectLimits(1, 99999, 1, 99999);
    struct Case {
        ns::Size size;
        double wMin, wMax, hMin, hMax;
    };
    // At 3000 by 2000 the proportion is 1.5: a height of 1 needs a width of 1.5, raised to 2, and
    // the largest width 99999 allows a height of 99999 / 1.5 = 66666. At 100 by 1 the height limit
    // is 999.99, cut down to 999, because 1000 would need a width of 100000.
    for (const Case& c : {Case{{3000, 2000}, 2, 99999, 1, 66666}, Case{{2000, 3000}, 1, 66666, 2, 99999},
                          Case{{1000, 1000}, 1, 99999, 1, 99999}, Case{{100, 1}, 100, 99999, 1, 999}}) {
        SCOPED_TRACE(c.size.width);
        // The case before left the lock on. It is released first, so that the click below locks
        // again and takes its limits from the new size.
        settings().setLocked(false);
        bar->adjustLockButtonState();
        settings().setSize(c.size);
        QTest::mouseClick(bar->lockButton(), Qt::LeftButton);
        EXPECT_TRUE(settings().isLocked());
        expectLimits(c.wMin, c.wMax, c.hMin, c.hMax);
    }
    QTest::mouseClick(bar->lockButton(), Qt::LeftButton);
    EXPECT_FALSE(settings().isLocked());
    expectLimits(1, 99999, 1, 99999);
}

TEST_F(TransformBar, ShowsWholeNumbersAndSendsClampedRequests) {
    settings().setSize({1023.5, 767.4});
    settings().setAngle(12.6);
    makeBar();
    EXPECT_EQ(bar->textFieldWidth()->text(), "1024");
    EXPECT_EQ(bar->textFieldHeight()->text(), "767");
    EXPECT_EQ(bar->angleValueBtn()->text(), QString::fromUtf8("13\u00B0"));
    // Rounds to zero and must not show a minus sign. Nothing refreshes the bar here, so the label
    // has to follow the settings by itself.
    settings().setAngle(-0.4);
    EXPECT_EQ(bar->angleValueBtn()->text(), QString::fromUtf8("0\u00B0"));

    HeardRequests heard(vxIdentity(&settings()));
    // Half a turn is kept just out of reach on both sides: 180 is sent as 179.99999 and -500 as
    // -179.99999.
    bar->updateAngleWithValue(180);
    bar->updateAngleWithValue(-500);
    settings().setAngle(10);
    // The step is added to the angle in the settings, 10 + 3 = 13, and not to the last request.
    // Nothing here carries the requests out, so the settings stay at 10, which the slider shows
    // below.
    bar->angleFineTuneTextField()->fineTuneHandler()(3);  // the whole step
    ASSERT_EQ(heard.requests.size(), 3u);
    EXPECT_EQ(heard.number(0, "angle"), 179.99999);
    EXPECT_EQ(heard.number(1, "angle"), -179.99999);
    EXPECT_EQ(heard.number(2, "angle"), 13);
    QTest::mouseClick(bar->angleValueBtn(), Qt::LeftButton);
    auto* popover = bar->angleSliderPopoverController();
    ASSERT_TRUE(popover && popover->sliderView());
    EXPECT_EQ(popover->sliderView()->minValue(), -180);
    EXPECT_EQ(popover->sliderView()->maxValue(), 180);
    EXPECT_EQ(popover->sliderView()->value(), 10);
    // The slider itself goes up to a full 180, so its value has to pass through the same limit.
    popover->sliderView()->sliderDidChangeValue(180);
    ASSERT_EQ(heard.requests.size(), 4u);
    EXPECT_EQ(heard.number(3, "angle"), 179.99999);
    // Takes the slider's request off again, so the two requests from the fields land at 3 and 4.
    heard.requests.pop_back();
    popover->sliderView()->window()->hide();

    bar->textFieldWidth()->setText("0");
    // Return and Tab both commit a field. The selectors are passed in directly, so no key events
    // or focus are needed.
    bar->doCommandBySelector(bar->textFieldWidth(), "insertNewline:");
    bar->textFieldHeight()->setText("250000");
    bar->doCommandBySelector(bar->textFieldHeight(), "insertTab:");
    ASSERT_EQ(heard.requests.size(), 5u);
    // The whole dictionary is compared: a request holds only the edited side, as an integer
    // brought into range, 0 to 1 and 250000 to 99999.
    EXPECT_EQ(heard.requests[3], (ns::Dictionary{{"width", ns::Value(int64_t(1))}}));
    EXPECT_EQ(heard.requests[4], (ns::Dictionary{{"height", ns::Value(int64_t(99999))}}));
}

TEST_F(TransformBar, DoneWithAnInvalidFieldSendsBothSidesAndStaysDisabled) {
    makeBar();
    HeardRequests heard(vxIdentity(&settings()));
    bar->textFieldWidth()->setText("");
    bar->textFieldHeight()->setText("2000");
    // The empty width makes the click correct the field to 1 and send both sides in one request,
    // instead of leaving the mode.
    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->doneButton()->isEnabled());
    EXPECT_FALSE(state->isApplyingModeChanges());
    EXPECT_EQ(state->currentMode(), VXModeTransform);
    ASSERT_EQ(heard.requests.size(), 1u);
    EXPECT_EQ(heard.number(0, "width"), 1);
    EXPECT_EQ(heard.number(0, "height"), 2000);
    EXPECT_EQ(bar->textFieldWidth()->text(), "1");
}

TEST_F(TransformBar, MirrorsAndTurnsComposeTheLayerTransform) {
    loadProcessor();
    makeBar();
    const auto& layer = settings().transformLayer();
    const ns::Size size = layer->imageSize();
    ASSERT_EQ(size, (ns::Size{120, 80}));
    // Moved and scaled on purpose: a mirror around the canvas origin instead of the layer's own
    // middle would give different points.
    ns::AffineTransform start;
    start.translateBy(30, 10);
    start.scaleBy(0.5);
    layer->setAffineTransform(start);

    QTest::mouseClick(bar->flipHorizontalButton(), Qt::LeftButton);
    const ns::AffineTransform once = *layer->affineTransform();
    const ns::Point p = once.transformPoint({20, 5});
    // After the mirror, the point at x = 20 must land where x = 120 - 20 = 100 landed before, at
    // the same height.
    const ns::Point q = start.transformPoint({size.width - 20, 5});
    EXPECT_NEAR(p.x, q.x, 1e-9);
    EXPECT_NEAR(p.y, q.y, 1e-9);
    QTest::mouseClick(bar->flipHorizontalButton(), Qt::LeftButton);
    EXPECT_TRUE(near(*layer->affineTransform(), start));

    QTest::mouseClick(bar->flipVerticalButton(), Qt::LeftButton);
    const ns::Point v = layer->affineTransform()->transformPoint({20, 5});
    // The same check for the height: y = 5 lands where 80 - 5 = 75 was.
    const ns::Point w = start.transformPoint({20, size.height - 5});
    EXPECT_NEAR(v.x, w.x, 1e-9);
    EXPECT_NEAR(v.y, w.y, 1e-9);
    // Undoes the mirror, because the turns below are measured against the starting transform.
    QTest::mouseClick(bar->flipVerticalButton(), Qt::LeftButton);

    // A left turn keeps the picture's centre where it was; four bring the picture back.
    const ns::Point centre = start.transformPoint({size.width / 2, size.height / 2});
    QTest::mouseClick(bar->rotateLeftButton(), Qt::LeftButton);
    const ns::Point turnedCentre = layer->affineTransform()->transformPoint({size.width / 2, size.height / 2});
    EXPECT_NEAR(turnedCentre.x, centre.x, 1e-9);
    EXPECT_NEAR(turnedCentre.y, centre.y, 1e-9);
    for (int i = 0; i < 3; ++i) QTest::mouseClick(bar->rotateLeftButton(), Qt::LeftButton);
    EXPECT_TRUE(near(*layer->affineTransform(), start));

    // Set behind the bar's back, so the button has to be told before the reset can be seen to
    // release it.
    settings().setLocked(true);
    bar->adjustLockButtonState();
    QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
    EXPECT_FALSE(settings().isLocked());
    EXPECT_FALSE(bar->lockButton()->isPushed());
}

TEST_F(TransformBar, LeavingSettlesTheTemporaryHistoryAndGivesTheDocumentItsOwnManagerBack) {
    loadProcessor();
    for (bool apply : {false, true}) {
        SCOPED_TRACE(apply);
        // A fresh recorder for each round, so its list must hold exactly one call at the end.
        auto own = std::make_shared<SettlingHistory>();
        document->setHistoryManager(own);
        // Sets up what the bar is expected to find: a separate history for the mode, used by the
        // document and by the processor. It has to be there before the bar is made.
        auto modeHistory = document->newHistoryManager();
        document->setAlternateHistoryManager(modeHistory);
        processor->setHistoryManager(modeHistory);
        makeBar();
        // Addressed to this state object; the flag tells the bar whether to keep the changes or
        // drop them.
        ns::NotificationCenter::defaultCenter().post(kVXTransitChangeCheckNotification, vxIdentity(state.get()),
                                                     {{kVXApplyMode, ns::Value(apply)}});
        EXPECT_FALSE(document->alternateHistoryManager());
        EXPECT_EQ(document->historyManager(), own);
        EXPECT_EQ(processor->historyManager(), own);
        EXPECT_EQ(own->calls, std::vector<std::string>{apply ? "apply" : "cancel"});
    }
}

}  // namespace
