// The parameter controls: the slider's mapping, format and colours, a drag as one history step,
// the clipping flags, the discrete pop-up, the factory and the single-slider popover.
#include "Toolbar/PanelFixture.h"

#include <QLabel>
#include <cmath>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXDiscreteParamViewController/VXDiscreteParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectHeaderViewController/VXEffectHeaderViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSeparatorViewController/VXEffectSeparatorViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamHeaderViewController/VXParamHeaderViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewControllersFactory.h"
#include "Classes/Common/KLCommon+Popovers.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXSingleSliderPopoverController.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "VXSharedClasses/VXASuperMenu.h"

namespace {

using namespace paneltest;

// Makes the controller through the factory, so the tests also pass through its choice of class.
// The parameter must be one the factory answers with a slider controller, as the cast result is
// used without a check.
std::shared_ptr<VXContinuousParamViewController> sliderFor(Panel& panel, const std::shared_ptr<VXIPParameter>& p) {
    auto c = std::dynamic_pointer_cast<VXContinuousParamViewController>(VXParamViewControllersFactory::controllerForParameter(p));
    // The document comes first: through it the tests later see the history steps and the overlay
    // flags that the controller's slider changes.
    c->setMainModel(panel.document);
    // Called for its effect, with the result dropped: the callers go straight on to sliderView().
    c->view();
    return c;
}

// The visible range is a linear relabelling of the parameter's own range. With 0...1 shown as
// -100...100, a value of 0.5 shows as -100 + 0.5 * 200 = 0.
TEST(ContinuousParam, VisibleRangeMapsBothWaysAndAnEmptyRangeWritesNothing) {
    Panel panel;
    auto effect = panel.addTestEffect({{"Parameters", ns::Dictionary{{"Level", ns::Dictionary{{"VisibleMin", -100.0}, {"VisibleMax", 100.0}}}}}});
    auto level = parameterOf(effect, "Level");
    auto c = sliderFor(panel, level);
    for (auto [value, shown] : {std::pair{0.0, -100.0}, {0.5, 0.0}, {1.0, 100.0}}) {
        level->setValue(value);
        EXPECT_DOUBLE_EQ(c->sliderView()->value(), shown) << value;
    }
    EXPECT_EQ(c->sliderView()->minValue(), -100);
    EXPECT_EQ(c->sliderView()->maxValue(), 100);
    // Stands for a change by the user, without pointer events. The way back is (50 + 100) / 200 =
    // 0.75 of the parameter's range.
    c->sliderView()->sliderDidChangeValue(50);
    EXPECT_DOUBLE_EQ(level->value(), 0.75);
    // Without visible bounds the slider shows the parameter's own range.
    auto amount = sliderFor(panel, parameterOf(effect, "Amount"));
    // These bounds come from the parameter itself, as the descriptor of this effect has an entry
    // for "Level" alone.
    EXPECT_EQ(amount->sliderView()->minValue(), -100);
    EXPECT_EQ(amount->sliderView()->maxValue(), 100);

    // Equal visible bounds, or an empty range, give no number: the parameter keeps its value.
    for (auto [lo, hi, min, max] : {std::tuple{5.0, 5.0, 0.0, 1.0}, {-100.0, 100.0, 0.3, 0.3}}) {
        // Both rounds change the same parameter. The value is set before the bounds, while the
        // range in force still holds 0.3, so the second round can then close the range around it.
        auto p = parameterOf(effect, "Level");
        p->setValue(0.3);
        p->setVisibleMin(lo);
        p->setVisibleMax(hi);
        p->setMinValue(min);
        p->setMaxValue(max);
        // Made after the bounds are in place, so the controller meets the degenerate range from
        // its start and not as a later change.
        auto broken = sliderFor(panel, p);
        const auto before = panel.steps();
        broken->sliderView()->sliderDidChangeValue(40);
        EXPECT_DOUBLE_EQ(p->value(), 0.3);
        EXPECT_TRUE(std::isfinite(p->value()));
        // The step count matters as much as the value. In the second round a plain mapping of 40
        // would give 0.3 + 0.7 * 0 = 0.3, which looks untouched; the unchanged count shows that no
        // step was recorded either.
        EXPECT_EQ(panel.steps(), before);
    }
}

// The two descriptor keys are tried one at a time, on separate parameters, and a third parameter
// with neither shows that a formatter is made on demand. The text is read after the parameter
// changes, so it also shows that the slider follows the parameter.
TEST(ContinuousParam, NumberFormatAndMultiplierMakeTheValueText) {
    Panel panel;
    auto effect = panel.addTestEffect({{"Parameters", ns::Dictionary{
        {"Amount", ns::Dictionary{{"NumberFormat", "+0;-0"}}},
        {"A", ns::Dictionary{{"NumberMultiplier", 0.5}}},
    }}});
    auto formatted = sliderFor(panel, parameterOf(effect, "Amount"));
    ASSERT_TRUE(formatted->sliderView()->numberFormatter());
    EXPECT_EQ(formatted->sliderView()->numberFormatter()->format(), "+0;-0");
    // The pattern has two halves, for positive and for negative numbers, split by the semicolon. A
    // value of each sign is needed to see both: -30 takes "-0" and 12 takes "+0".
    parameterOf(effect, "Amount")->setValue(-30);
    EXPECT_EQ(formatted->sliderView()->valueText(), "-30");
    parameterOf(effect, "Amount")->setValue(12);
    EXPECT_EQ(formatted->sliderView()->valueText(), "+12");

    // A multiplier alone: a formatter without a pattern.
    auto multiplied = sliderFor(panel, parameterOf(effect, "A"));
    ASSERT_TRUE(multiplied->sliderView()->numberFormatter());
    EXPECT_TRUE(multiplied->sliderView()->numberFormatter()->format().empty());
    EXPECT_EQ(multiplied->sliderView()->numberFormatter()->multiplier(), 0.5);
    // The multiplier changes the text and not the parameter: 30 * 0.5 is shown as 15.
    parameterOf(effect, "A")->setValue(30);
    EXPECT_EQ(multiplied->sliderView()->valueText(), "15");

    // Neither: the slider's own display.
    EXPECT_FALSE(sliderFor(panel, parameterOf(effect, "B"))->sliderView()->numberFormatter());
}

// The picture counts as raw by what the processor's initial layer reports in its Exif info, which
// the fixture's flag controls. The effect's descriptor is the same in both rounds, so a different
// set of colours can come from the flag alone.
TEST(ContinuousParam, RawPictureTakesTheRawColoursWhenThereAreSome) {
    // The lists differ in length, two colours against three, so the size of the slider's gradient
    // tells which one was taken.
    const ns::Array normal{"#000000", "#FFFFFF"}, raw{"#FF0000", "#00FF00", "#0000FF"};
    for (bool isRaw : {false, true}) {
        Panel panel;
        // Set before the effect and the controllers are made, since nothing here tells a finished
        // controller that the flag has changed.
        panel.processor->initial->raw = isRaw;
        auto effect = panel.addTestEffect({{"Parameters", ns::Dictionary{
            {"A", ns::Dictionary{{"GradientColors", ns::Dictionary{{"Default", normal}, {"RAW", raw}}}}},
            {"B", ns::Dictionary{{"GradientColors", ns::Dictionary{{"Default", normal}}}, {"ValueFill", false}}},
        }}});
        auto both = sliderFor(panel, parameterOf(effect, "A"));
        EXPECT_EQ(both->sliderView()->gradientColors().size(), isRaw ? 3u : 2u);
        if (isRaw) {
            // The first raw colour must also come first in the gradient; the size alone would not
            // notice a reversed list.
            EXPECT_EQ(both->sliderView()->gradientColors().front(), QColor(255, 0, 0));
        }
        // This parameter has no "RAW" entry, so a raw picture falls back to the default pair and
        // the count stays two in both rounds.
        auto defaultOnly = sliderFor(panel, parameterOf(effect, "B"));
        EXPECT_EQ(defaultOnly->sliderView()->gradientColors().size(), 2u);
        // No value fill: neither the fill nor the knob on hover.
        EXPECT_FALSE(defaultOnly->sliderView()->valueFillEnabled());
        // The descriptor turns off the fill alone, and the knob on hover goes with it.
        EXPECT_FALSE(defaultOnly->sliderView()->showKnobOnMouseInside());
        EXPECT_TRUE(both->sliderView()->valueFillEnabled());
    }
}

// The drag is made of real pointer events: a press, six moves and a release, with the main queue
// run after each. Those passes are where separate steps could be recorded, so a count of one shows
// that the changes of one drag are joined.
TEST(ContinuousParam, AWholeDragIsOneHistoryStepAndTheApplicationTracksMeanwhile) {
    Panel panel;
    auto effect = panel.addTestEffect({{"Name", "Test"}, {"Parameters", ns::Dictionary{{"Amount", ns::Dictionary{{"Name", "Amount"}}}}}});
    auto c = sliderFor(panel, parameterOf(effect, "Amount"));
    fitTrackWidth(c->view(), *c->sliderView());
    // The exact values below depend on this width. On another one the target could fall between
    // pixels, and rounding the pointer position would give a value slightly off 50.
    ASSERT_EQ(c->sliderView()->track()->width(), 213);
    bool trackedWhileHeld = false;
    // The capture copies the controller's own block before the setter replaces it. The wrapper
    // must call that copy, or the drag would move the knob without writing to the parameter.
    c->sliderView()->setSliderDidChangeValueBlock([&, inner = c->sliderView()->valueDidChangeBlock](double v) {
        trackedWhileHeld = ns::Application::sharedApplication().isEventTracking();
        inner(v);
    });
    // The target is a track position and not a value: 750 is three quarters of the way, so -100 +
    // 0.75 * 200 = 50.
    dragSlider(*c->sliderView(), 750);
    EXPECT_TRUE(trackedWhileHeld);
    EXPECT_FALSE(ns::Application::sharedApplication().isEventTracking());
    EXPECT_DOUBLE_EQ(parameterOf(effect, "Amount")->value(), 50);
    // An assertion and not an expectation, because the next line reads the first entry.
    ASSERT_EQ(panel.steps(), 1u);
    // The title joins the layer's name, given by the fixture, with the parameter's "Name" from the
    // descriptor.
    EXPECT_EQ(panel.processor->history->historyDictsArray()[0].at("actionName").stringValue(), "Layer: Amount");
    // A second drag, after the loop ran in the default mode again, is a step of its own.
    dragSlider(*c->sliderView(), 250);
    // The release at the end of the first drag is followed by one more pass of the loop, no longer
    // in the tracking mode. That pass closes the first step; without it the two drags could be
    // joined.
    EXPECT_EQ(panel.steps(), 2u);
    EXPECT_DOUBLE_EQ(parameterOf(effect, "Amount")->value(), -50);
}

// The flags live in the document's application state, so both controllers of this test share them.
// The first controller is given the black flag after its view was loaded, and it must still act on
// it.
TEST(ContinuousParam, HandleFlagSetsTheDraggingFlagOnEachChangeAndTheEndClearsBoth) {
    Panel panel;
    auto effect = panel.addTestEffect({});
    auto c = sliderFor(panel, parameterOf(effect, "Amount"));
    c->setHandleBlackPixels(true);
    auto& overlay = panel.document->appState()->overlayPixelsManager();
    // Raised by hand, as this controller handles black alone. It gives the end of the drag a white
    // flag to clear as well.
    overlay.setWhiteOverlaySliderIsDragging(true);
    c->sliderView()->sliderDidChangeValue(10);
    EXPECT_TRUE(overlay.blackOverlaySliderIsDragging());
    // Lowered in the middle of the drag, so the second change has to raise it again. Without this
    // line a flag set on the first change alone would pass too.
    overlay.setBlackOverlaySliderIsDragging(false);
    c->sliderView()->sliderDidChangeValue(20);
    EXPECT_TRUE(overlay.blackOverlaySliderIsDragging());
    // Without Alt held nothing is overlaid.
    EXPECT_EQ(overlay.overlayPixelsType(), 0u);
    // The end is reported on its own, without a value. One call clears the flag this controller
    // raised and the one raised by hand.
    c->sliderView()->sliderDidEndChangingValue();
    EXPECT_FALSE(overlay.blackOverlaySliderIsDragging());
    EXPECT_FALSE(overlay.whiteOverlaySliderIsDragging());

    // Without a flag a change touches neither.
    auto plain = sliderFor(panel, parameterOf(effect, "A"));
    plain->sliderView()->sliderDidChangeValue(10);
    EXPECT_FALSE(overlay.blackOverlaySliderIsDragging());
    // No end block is installed for a controller without a flag, so ending its drag cannot clear
    // flags that another slider has raised.
    EXPECT_FALSE(plain->sliderView()->valueDidEndChangingBlock);
}

// Entry i stands for the value 10 * i, and a value is shown as the entry at round(value / 10). So
// 14 gives 1.4 and entry 1, 15 gives 1.5 and entry 2, and 34.9 gives 3.49 and entry 3.
TEST(DiscreteParam, EntriesStandForTensRoundedHalfAwayFromZero) {
    Panel panel;
    auto effect = panel.addTestEffect({{"Parameters", ns::Dictionary{
        {"Mode", ns::Dictionary{{"Name", "Mode"}, {"DiscreteValues", ns::Array{"Zero", "One", "Two", "Three"}}}}}}});
    auto mode = parameterOf(effect, "Mode");
    auto c = std::dynamic_pointer_cast<VXDiscreteParamViewController>(VXParamViewControllersFactory::controllerForParameter(mode));
    ASSERT_TRUE(c);
    c->view();
    EXPECT_EQ(c->titleField()->text(), "Mode");
    const auto& items = c->collectionMenu()->items();
    ASSERT_EQ(items.size(), 4u);
    struct Case {
        double value;
        int shown;
    };
    for (const Case& k : {Case{20, 2}, Case{14, 1}, Case{15, 2}, Case{0, 0}, Case{34.9, 3}}) {
        mode->setValue(k.value);
        // Looks at the whole menu and not just the expected entry, so a mark left over from the
        // case before would be noticed.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(items[std::size_t(i)]->state(), i == k.shown ? 1 : 0) << k.value;
        EXPECT_EQ(c->popUp()->text(), items[std::size_t(k.shown)]->title()) << k.value;
    }
    // Choosing writes the entry's exact ten, 1 * 10, whatever value was there before; the last
    // case had left 34.9.
    c->collectionSelected(*items[1]);
    EXPECT_DOUBLE_EQ(mode->value(), 10);
    EXPECT_EQ(items[1]->state(), 1);
    // An index past the entries marks none and keeps the title.
    mode->setValue(90);
    // 90 would be entry 9, but the last one is 3. The parameter is not pulled back to a listed
    // value; the pop-up just keeps the title of the entry chosen above.
    for (const auto& item : items) EXPECT_EQ(item->state(), 0);
    EXPECT_EQ(c->popUp()->text(), items[1]->title());
}

// A named controller class for the factory's cases.
class NamedParamController : public VXParamViewController {};
// The descriptor gives the class as a string, and registration is what lets the factory find it by
// that name. Unregistered, the first case would fall through to the discrete controller.
VX_REGISTER_CLASS(NamedParamController)
struct NotAController : VXObject {};
// Registered on purpose although it is no parameter controller: the lookup by name succeeds and
// the factory must then turn the object's type down.
VX_REGISTER_CLASS(NotAController)

TEST(ParamFactory, NamedClassThenDiscreteThenSlider) {
    // The cases fix the order of choice: a usable named class wins even when discrete values are
    // given, then discrete values, then the slider. A name that cannot be used is passed over, and
    // the rest of the descriptor decides.
    Panel panel;
    struct Case {
        const char* name;
        ns::Dictionary descriptor;
        // A reference can be kept here, as the objects that typeid yields live until the program
        // ends.
        const std::type_info& made;
        // Zero means that the height is not checked, as for the named class, which sets no size of
        // its own.
        double height;
    };
    const Case cases[] = {
        {"named", {{"ViewControllerType", "NamedParamController"}, {"DiscreteValues", ns::Array{"x"}}}, typeid(NamedParamController), 0},
        {"discrete", {{"DiscreteValues", ns::Array{"x", "y"}}}, typeid(VXDiscreteParamViewController), 19},
        {"continuous", {}, typeid(VXContinuousParamViewController), 20},
        {"unknown class", {{"ViewControllerType", "NoSuchController"}}, typeid(VXContinuousParamViewController), 20},
        {"not a controller", {{"ViewControllerType", "NotAController"}, {"DiscreteValues", ns::Array{"x"}}},
         typeid(VXDiscreteParamViewController), 19},
    };
    for (const Case& k : cases) {
        auto effect = panel.addTestEffect({{"Parameters", ns::Dictionary{{"A", k.descriptor}}}});
        auto c = VXParamViewControllersFactory::controllerForParameter(parameterOf(effect, "A"));
        ASSERT_TRUE(c) << k.name;
        // Compares the exact dynamic type; a cast would also accept a subclass.
        EXPECT_EQ(typeid(*c), k.made) << k.name;
        EXPECT_EQ(c->parameter(), parameterOf(effect, "A")) << k.name;
        if (k.height > 0) {
            EXPECT_EQ(c->preferredContentSize(), QSizeF(0, k.height)) << k.name;
        }
    }
    // These three have fixed heights, known without loading a view. A width of zero leaves the
    // width open.
    EXPECT_EQ(VXEffectHeaderViewController().preferredContentSize(), QSizeF(0, 18));
    EXPECT_EQ(VXParamHeaderViewController().preferredContentSize(), QSizeF(0, 1));
    EXPECT_EQ(VXEffectSeparatorViewController().preferredContentSize(), QSizeF(0, 9));
}

TEST(SingleSliderPopover, OpensAtTheDefaultWidthWithItsArrowAtTheStartingValue) {
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new VXButton(&window);
    anchor->setGeometry(100, 100, 40, 20);
    window.show();
    std::vector<double> heard;
    int closed = 0;
    // The callbacks hold references to the two locals above, which therefore have to outlive the
    // popover. The starting value 25 lies a quarter of the way from 0 to 100, the 0.25 used below.
    auto* popover = KLCommon::createAndPresentSingleSliderPopover(
        anchor, {0, 100, 50}, 25, [&](double v) { heard.push_back(v); }, [&] { ++closed; });
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sliderView()->width(), 127);
    EXPECT_EQ(popover->sliderView()->valueFont().family(), "DejaVu Sans");
    auto* controller = popover->superPopoverController();
    ASSERT_TRUE(controller);
    const QRectF at = popover->selectedItemRectForSuperPopover(*controller);
    QSlider* inner = popover->sliderView()->slider();
    const double contentWidth = controller->contentSize().width();
    const double insets = controller->contentEdgeInsets.left + controller->contentEdgeInsets.right;
    // The quarter is taken of the inner slider's width after scaling by the share of the content
    // left between the insets, then mapped into the slider view's coordinates. With a content
    // width of 150 and insets of 10 in all, the arrow would stand at 140 / 150 * 0.25, about 0.233
    // of the inner slider's width.
    EXPECT_NEAR(at.x(), inner->mapTo(popover->sliderView(), QPointF((contentWidth - insets) / contentWidth * 0.25 * inner->width(), 0)).x(), 1e-9);
    // The arrow stays at the starting value whatever the slider shows later.
    popover->updateSliderValue(90);
    EXPECT_EQ(popover->sliderView()->value(), 90);
    EXPECT_EQ(popover->selectedItemRectForSuperPopover(*controller), at);

    // The cursor callback takes over the change callback and asks for the sliding cursor.
    int asked = 0;
    popover->setCursorUpdateBlock([&]() -> std::optional<QCursor> {
        ++asked;
        return QCursor(Qt::SizeHorCursor);
    });
    popover->sliderView()->sliderDidChangeValue(70);
    // The single entry also shows that moving the slider to 90 by program above was not reported
    // to the change callback.
    EXPECT_EQ(heard, std::vector<double>{70});
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(popover->sliderView()->slidingCursor());
    popover->closePopover();
    QApplication::processEvents();
    // Counted after the pending events have run, so a close reported late or twice would be seen.
    // The popover is not used after this point.
    EXPECT_EQ(closed, 1);
}

// The width is never set here. Loading the view writes the default back into the field as well as
// giving it to the slider, so both are checked.
TEST(SingleSliderPopover, ZeroWidthMeans127) {
    VXSingleSliderPopoverController c;
    c.minValue = 0;
    c.maxValue = 10;
    c.view();
    EXPECT_EQ(c.width, 127);
    EXPECT_EQ(c.sliderView()->width(), 127);
}

}  // namespace
