// The painting tools' settings: ranges, steps, the Option key and the pen's eraser end, and what
// each change announces.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Classes/tests/support/HeardNotifications.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {

using apptest::Heard;

// Counts the calls made to a model observer, a separate channel from the named notifications that
// Heard counts, so a test can tell which changes reach which channel.
struct Counter : VXAbstractModelObservingProtocol {
    int changes = 0;
    void handleChangesWith(VXAbstractModel&) override { ++changes; }
};

// The mask holds the Option bit alone or nothing, so a release is an event in which no modifier is
// down at all.
ns::Event optionEvent(bool down) {
    ns::Event e;
    e.type = ns::Event::Type::FlagsChanged;
    e.modifierFlags = down ? VXBaseSettings::kOptionKeyMask : 0;
    return e;
}

// Device type and direction vary separately: the settings must react to the eraser end arriving
// and leaving, and ignore other devices.
ns::Event proximity(uint32_t device, bool entering) {
    ns::Event e;
    e.type = ns::Event::Type::TabletProximity;
    e.pointingDeviceType = device;
    e.enteringProximity = entering;
    return e;
}

TEST(BrushSettings, ValuesAreHeldToTheirRangesAndEveryRealRequestIsAnnounced) {
    VXBrushSettings s;
    EXPECT_EQ(s.brushRadius(), 50);
    EXPECT_EQ(s.softness(), 100);
    EXPECT_EQ(s.opacity(), 100);
    EXPECT_EQ(s.drawState(), 0);
    EXPECT_FALSE(s.showMask());
    auto counter = std::make_shared<Counter>();
    s.addObserver(counter);
    Heard heard(nullptr, {VXCursorDidChangeNotification, kVXBrushSettingsDidChangeNotification,
                          kVXBrushSettingsStateDidChangeNotification});

    // A request is compared with the stored value before it is limited: 300 differs from the held
    // 200, so asking for 300 again counts as a change, while asking for 5 when 5 is held does not.
    // The three announcements expected below come from 300, 300 and 1.
    s.setBrushRadius(300);
    EXPECT_EQ(s.brushRadius(), 200);
    EXPECT_TRUE(s.isBrushRadiusMax());
    // Held at the maximum, and still announced.
    s.setBrushRadius(300);
    s.setBrushRadius(1);
    EXPECT_EQ(s.brushRadius(), 5);
    EXPECT_EQ(heard[VXCursorDidChangeNotification], 3);
    EXPECT_EQ(heard[kVXBrushSettingsDidChangeNotification], 3);
    EXPECT_EQ(counter->changes, 3);
    s.setBrushRadius(5);
    EXPECT_EQ(heard[kVXBrushSettingsDidChangeNotification], 3);
    // NaN passes through no range, so the setter must keep the old radius and not store it.
    s.setBrushRadius(std::nan(""));
    EXPECT_EQ(s.brushRadius(), 5);

    // Only the radius tells the model's observers.
    s.setSoftness(-3);
    s.setOpacity(40);
    EXPECT_EQ(s.softness(), 0);
    // The fourth call comes from the NaN request, which left the radius at 5 but was still
    // announced. Softness and opacity add none.
    EXPECT_EQ(counter->changes, 4);
    // The draw state has no equality check: setting the 0 it already holds is announced both
    // times.
    s.setDrawState(0);
    s.setDrawState(0);
    EXPECT_EQ(heard[kVXBrushSettingsStateDidChangeNotification], 2);

    // The softness, opacity and NaN requests have also posted this notification, so the reset is
    // measured from here. It posts three times, once each for radius, softness and opacity, all of
    // which differ from their defaults at this point.
    const int before = heard[kVXBrushSettingsDidChangeNotification];
    s.resetSettings();
    EXPECT_EQ(s.brushRadius(), 50);
    EXPECT_EQ(s.softness(), 100);
    EXPECT_EQ(s.opacity(), 100);
    EXPECT_EQ(heard[kVXBrushSettingsDidChangeNotification], before + 3);
}

TEST(BrushSettings, RangeTestsTruncateTheRadiusAndStepsUseTheirIncrements) {
    VXBrushSettings s;
    struct Case {
        double radius;
        bool min, max;
    };
    // The limits are tested on the whole part of the radius: 199.6 counts as 199 and is not the
    // maximum, while 5.9 counts as 5 and is the minimum.
    for (const Case& c : {Case{199.6, false, false}, Case{200, false, true}, Case{5.9, true, false}}) {
        s.setBrushRadius(c.radius);
        EXPECT_EQ(s.isBrushRadiusMin(), c.min) << c.radius;
        EXPECT_EQ(s.isBrushRadiusMax(), c.max) << c.radius;
    }
    s.setBrushRadius(50);
    // One step is 6 for the radius (50 + 6 = 56), 10 for softness (100 - 10 = 90) and 1 for
    // opacity (100 - 1 = 99).
    s.changeBrushRadiusWithStep(1);
    EXPECT_EQ(s.brushRadius(), 56);
    s.changeSoftnessWithStep(-1);
    EXPECT_EQ(s.softness(), 90);
    s.changeOpacityWithStep(-1);
    EXPECT_EQ(s.opacity(), 99);
    // 197 + 6 = 203 passes the limit, so a step ends on 200 instead of being refused.
    s.setBrushRadius(197);
    s.changeBrushRadiusWithStep(1);
    EXPECT_EQ(s.brushRadius(), 200);
    s.setSoftness(100);
    EXPECT_TRUE(s.isSoftnessMax());
    s.setSoftness(0);
    EXPECT_TRUE(s.isSoftnessMin());
}

// The erase answer combines two inputs: draw state 1 means erase, and the pen's eraser end turns
// that answer round for as long as it is in range.
TEST(BrushSettings, OptionSwapsDrawingAndErasingAndThePenEraserInvertsIt) {
    VXBrushSettings s;
    Heard heard(nullptr, {VXCursorDidChangeNotification});
    s.flagsChanged(optionEvent(true));
    EXPECT_TRUE(s.altPressed());
    EXPECT_EQ(s.drawState(), 1);
    EXPECT_TRUE(s.isEraseBrush());
    s.flagsChanged(optionEvent(false));
    EXPECT_EQ(s.drawState(), 0);
    // A release without a press changes nothing.
    s.flagsChanged(optionEvent(false));
    // One cursor change for the press and one for the release; the second release adds none.
    EXPECT_EQ(heard[VXCursorDidChangeNotification], 2);

    // Device type 1 is not the eraser end, so its arrival must leave the inversion off.
    s.proximityChanged(proximity(1, true));
    EXPECT_FALSE(s.tabletEraserActivated());
    s.proximityChanged(proximity(VXBaseSettings::kTabletEraserDevice, true));
    EXPECT_TRUE(s.isEraseBrush());
    // With the eraser end still in range, state 1 now reads as drawing. When the end leaves, the
    // same state reads as erasing again, which shows that the stored state was never altered.
    s.setDrawState(1);
    EXPECT_FALSE(s.isEraseBrush());
    s.proximityChanged(proximity(VXBaseSettings::kTabletEraserDevice, false));
    EXPECT_TRUE(s.isEraseBrush());
}

TEST(BrushSettings, TheIconOfTheLargestHardestBrushIsASolidDiscOfNinetyPixels) {
    VXBrushSettings s;
    s.setBrushRadius(200);
    s.setSoftness(0);
    const QImage hard = s.brushImagePushed(false);
    ASSERT_EQ(hard.size(), QSize(100, 100));
    // 100 pixels shown 11 units wide give a device pixel ratio of about 9.09, which is not exact
    // in floating point; hence the tolerance.
    EXPECT_NEAR(hard.deviceIndependentSize().width(), 11, 1e-9);
    EXPECT_EQ(qAlpha(hard.pixel(50, 50)), 255);
    EXPECT_EQ(qAlpha(hard.pixel(50, 7)), 255);   // 43 from the centre: inside the core
    EXPECT_LT(qAlpha(hard.pixel(50, 1)), 100);   // 48.5 from the centre: fading out
    EXPECT_EQ(qAlpha(hard.pixel(0, 0)), 0);
    // Building a QColor from a pixel value drops the alpha, so this checks only the colour of the
    // pushed icon.
    EXPECT_EQ(QColor(s.brushImagePushed(true).pixel(50, 50)), QColor(251, 170, 51));

    // At full softness the alpha must keep falling from the centre outward, sampled here at 0, 20
    // and 40 pixels.
    s.setSoftness(100);
    const QImage soft = s.brushImagePushed(false);
    EXPECT_GT(qAlpha(soft.pixel(50, 50)), qAlpha(soft.pixel(50, 30)));
    EXPECT_GT(qAlpha(soft.pixel(50, 30)), qAlpha(soft.pixel(50, 10)));
}

TEST(EraseSettings, TheMarkingBrushStepsWithinItsRangeAndSwapsOnlyWhileABrushIsActive) {
    VXEraseSettings s(nullptr);
    EXPECT_EQ(s.drawMode(), 0);
    EXPECT_EQ(s.brushRadius(), 10);
    EXPECT_TRUE(s.isEraseBrushRadiusMin());
    EXPECT_EQ(s.eraseCursorInEraseMode().shape(), Qt::ArrowCursor);
    Heard heard(&s, {kVXEraseSettingsModeDidChangeNotification, kVXEraseSettingsHandModeDidChangeNotification,
                     kVXEraseSettingsModeNeedInvalidateCursorNotification});

    struct Case {
        double from;
        int64_t step;
        double to;
    };
    // A step is 6 here too, within 10 to 100: 10 - 6 is held at 10, 98 + 6 = 104 at 100, and 50 -
    // 2 * 6 gives 38.
    for (const Case& c : {Case{10, -1, 10}, Case{98, 1, 100}, Case{100, 1, 100}, Case{50, -2, 38}}) {
        s.setBrushRadius(c.from);
        s.changeEraseBrushRadiusWithStep(c.step);
        EXPECT_EQ(s.brushRadius(), c.to) << c.from << " " << c.step;
    }
    // The setter itself stores what it is given.
    s.setBrushRadius(150);
    EXPECT_EQ(s.brushRadius(), 150);
    // The maximum test looks for the limit itself and not for values beyond it, so 150 does not
    // count as being at the maximum.
    EXPECT_FALSE(s.isEraseBrushRadiusMax());

    s.showPoligonMode();
    s.showPoligonMode();
    EXPECT_EQ(heard[kVXEraseSettingsModeDidChangeNotification], 1);
    // Option acts only in the brush modes. In polygon mode, 3, the press is not even recorded, so
    // no later release can switch the mode.
    s.flagsChanged(optionEvent(true));
    EXPECT_FALSE(s.altPressed());
    EXPECT_EQ(s.drawMode(), 3);

    // Brush mode is 1 and Option moves it to 2, the erasing mode; the release brings it back to 1.
    s.showBrushMode();
    s.flagsChanged(optionEvent(true));
    EXPECT_EQ(s.drawMode(), 2);
    EXPECT_TRUE(s.isEraseBrush());
    s.flagsChanged(optionEvent(false));
    EXPECT_EQ(s.drawMode(), 1);
    s.proximityChanged(proximity(VXBaseSettings::kTabletEraserDevice, true));
    EXPECT_TRUE(s.isEraseBrush());
    // The eraser end has not left, so it inverts this mode as well: choosing erase now draws.
    s.showEraseMode();
    EXPECT_FALSE(s.isEraseBrush());

    s.setHandMode(true);
    s.setHandMode(true);
    s.invalidateCursor();
    EXPECT_EQ(heard[kVXEraseSettingsHandModeDidChangeNotification], 1);
    EXPECT_EQ(heard[kVXEraseSettingsModeNeedInvalidateCursorNotification], 1);
    s.setPolygonRect({{1, 2}, {3, 4}});
    EXPECT_EQ(s.polygonRect().size.height, 4);
    // The radius still holds the 150 stored above the range, so the reset has both a mode and a
    // radius to restore.
    s.resetSettings();
    EXPECT_EQ(s.drawMode(), 0);
    EXPECT_EQ(s.brushRadius(), 10);
}

TEST(EraseSettings, TheEraserGivesALayerWithoutAMaskOne) {
    VXEraseSettings s(nullptr);
    auto layer = VXIPLayer::initWithDefaultSettings();
    ASSERT_TRUE(layer);
    s.showBrushMode();
    // Marking with the brush must not create a mask; only erase mode adds one to a layer that has
    // none.
    s.prepareMaskOfLayer(layer.get());
    EXPECT_FALSE(layer->hasMask());
    s.showEraseMode();
    s.prepareMaskOfLayer(layer.get());
    EXPECT_TRUE(layer->hasMask());
    // A null layer is accepted. Nothing is asserted, because returning normally is the whole
    // check.
    s.prepareMaskOfLayer(nullptr);
}

TEST(CloneAndStampSettings, DeriveTheBrushAndAnnounceAdjustModeAndRefusedValues) {
    VXCloneAndStampSettings s;
    Heard heard(&s, {kVXCloneAndStampBrushRadiusDidChange, kVXCloneAndStampOpacityDidChange,
                     kVXCloneAndStampAdjustModeModeDidChange});
    // Calling through the base class shows that the setter is virtual: the limit of 200 and the
    // announcement come from the derived class even when the caller knows only VXBaseSettings.
    VXBaseSettings& base = s;
    base.setBrushRadius(300);
    s.setBrushRadius(300);
    EXPECT_EQ(s.brushRadius(), 200);
    EXPECT_EQ(heard[kVXCloneAndStampBrushRadiusDidChange], 2);
    s.setBrushRadius(197);
    s.changeCloneBrushRadiusWithStep(1);
    EXPECT_TRUE(s.isCloneBrushRadiusMax());
    // 8 - 6 = 2 lies below the range, so the step stops at the minimum.
    s.setBrushRadius(8);
    s.changeCloneBrushRadiusWithStep(-1);
    EXPECT_TRUE(s.isCloneBrushRadiusMin());
    // A softness step of 10 would give -5; it is held at 0.
    s.setSoftness(5);
    s.changeCloneSoftnessWithStep(-1);
    EXPECT_EQ(s.softness(), 0);
    // A value below the range is stored as 0 and announced like a valid one.
    s.setOpacity(-1);
    EXPECT_EQ(s.opacity(), 0);
    EXPECT_EQ(heard[kVXCloneAndStampOpacityDidChange], 1);
    s.setAdjustMode(true);
    s.setAdjustMode(true);
    EXPECT_EQ(heard[kVXCloneAndStampAdjustModeModeDidChange], 1);
    EXPECT_FALSE(s.isEraseBrush());
    s.setEraseMode(true);
    EXPECT_TRUE(s.isEraseBrush());
}

TEST(DodgeBurnSettings, EachStateRemembersItsOwnBrush) {
    VXDodgeBurnSettings s;
    EXPECT_EQ(s.state(), 1u);
    EXPECT_EQ(s.brushRadius(), 50);
    EXPECT_EQ(s.strength(), 50);
    EXPECT_EQ(s.softness(), 100);
    Heard heard(&s, {kVXDodgeBurnStateDidChangeNotification, kVXDodgeBurnStrengthDidChangeNotification,
                     VXCursorDidChangeNotification});

    // These values belong to state 1, the starting one. They must come back under kDodge below,
    // after the other two states have been used.
    s.setStrength(70);
    s.setBrushRadius(250);
    EXPECT_EQ(s.brushRadius(), 200);
    s.setBrushRadius(3);
    EXPECT_EQ(s.brushRadius(), 5);
    EXPECT_TRUE(s.isBrushRadiusMin());
    // Erasing has its own radius, still at the default 50, and a strength that reads 100.
    s.setState(VXDodgeBurnSettings::kErase);
    EXPECT_EQ(s.brushRadius(), 50);
    EXPECT_EQ(s.strength(), 100);
    // No strength is remembered while erasing, and no step moves it.
    s.changeStrengthWithStep(-1);
    EXPECT_EQ(s.strength(), 100);
    // This 30 must be lost: burning still shows its own 50, and a return to erasing shows 100
    // again.
    s.setStrength(30);
    s.setState(VXDodgeBurnSettings::kBurn);
    EXPECT_EQ(s.strength(), 50);
    s.setState(VXDodgeBurnSettings::kErase);
    EXPECT_EQ(s.strength(), 100);
    s.setState(VXDodgeBurnSettings::kDodge);
    EXPECT_EQ(s.strength(), 70);
    EXPECT_EQ(s.brushRadius(), 5);
    EXPECT_EQ(s.strengthForState(0), 100);

    // Choosing the state already in force is announced again, unlike setting an equal radius,
    // which leaves the cursor count alone.
    const int states = heard[kVXDodgeBurnStateDidChangeNotification];
    s.setState(VXDodgeBurnSettings::kDodge);
    EXPECT_EQ(heard[kVXDodgeBurnStateDidChangeNotification], states + 1);
    const int cursors = heard[VXCursorDidChangeNotification];
    s.setBrushRadius(s.brushRadius());
    EXPECT_EQ(heard[VXCursorDidChangeNotification], cursors);

    s.setBrushRadius(197);
    s.changeBrushRadiusWithStep(1);
    EXPECT_EQ(s.brushRadius(), 200);
    s.setBrushRadius(5);
    s.changeBrushRadiusWithStep(-1);
    EXPECT_EQ(s.brushRadius(), 5);
    // A strength step is larger than 1, since one step takes 98 all the way to the limit of 100.
    s.setStrength(98);
    s.changeStrengthWithStep(1);
    EXPECT_EQ(s.strength(), 100);
    s.changeSoftnessWithStep(-1);
    EXPECT_EQ(s.softness(), 90);
}

TEST(DodgeBurnSettings, TheDabRadiusIsRelativeToTheShorterSideAtTheZoom) {
    // The shorter side is 3000, so the result is 50 / 3000 / 0.5, about 0.033: zooming out makes
    // the same brush cover more of the image.
    EXPECT_NEAR(VXDodgeBurnSettings::relativeBrushRadius(50, {4000, 3000}, 0.5), 50.0 / 3000 / 0.5, 1e-6);
    // A NaN width must not win the comparison of the sides. The 1000 is used, giving 50 / 1000 =
    // 0.05.
    EXPECT_NEAR(VXDodgeBurnSettings::relativeBrushRadius(50, {std::nan(""), 1000}, 1), 0.05, 1e-6);
    // An empty size or a zoom of 0 would divide by zero; both give 0 instead.
    EXPECT_EQ(VXDodgeBurnSettings::relativeBrushRadius(50, {0, 0}, 1), 0);
    EXPECT_EQ(VXDodgeBurnSettings::relativeBrushRadius(50, {100, 100}, 0), 0);
    // Without a layer no step does anything.
    VXDodgeBurnSettings s;
    for (uint64_t state : {0u, 1u, 2u}) s.updateWithValues({state, {0.5, 0.5}, 1, {100, 100}, 0});
    EXPECT_EQ(s.dodgeBurnLayer(), nullptr);
}

}  // namespace
