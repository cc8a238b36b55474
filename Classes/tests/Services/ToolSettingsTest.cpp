// The clone-and-stamp and free-transform settings: their values, bounds and announcements.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "Classes/Service/Services/VXToolSettings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Classes/tests/support/HeardNotifications.h"

namespace {

using apptest::Heard;

TEST(CloneAndStampSettings, StartAtTheDefaultsAndStepWithinTheirRanges) {
    VXCloneAndStampSettings s;
    EXPECT_EQ(s.brushRadius(), 50);
    EXPECT_EQ(s.softness(), 100);
    EXPECT_EQ(s.opacity(), 100);
    EXPECT_FALSE(s.isEraseMode());
    EXPECT_FALSE(s.isHandMode());
    EXPECT_FALSE(s.isCloneBrushRadiusMin());
    EXPECT_FALSE(s.isCloneBrushRadiusMax());
    EXPECT_TRUE(s.isCloneSoftnessMax());

    Heard heard(&s, {kVXCloneAndStampBrushRadiusDidChange, kVXCloneAndStampSoftnessDidChange,
                     kVXCloneAndStampEraseModeDidChange, kVXCloneAndStampHandModeDidChange, kVXCloneAndStampDidApply});
    s.changeCloneBrushRadiusWithStep(1);
    EXPECT_EQ(s.brushRadius(), 56);
    // Forty steps of 6 are 240, more than the whole range, so each loop must end on a limit
    // whatever radius it starts from.
    for (int i = 0; i < 40; ++i) s.changeCloneBrushRadiusWithStep(1);
    EXPECT_TRUE(s.isCloneBrushRadiusMax());
    for (int i = 0; i < 40; ++i) s.changeCloneBrushRadiusWithStep(-1);
    EXPECT_TRUE(s.isCloneBrushRadiusMin());
    // Steps multiply the increment of 10: 100 - 3 * 10 = 70, and then twenty more go far below 0
    // and are held at the minimum.
    s.changeCloneSoftnessWithStep(-3);
    EXPECT_EQ(s.softness(), 70);
    s.changeCloneSoftnessWithStep(-20);
    EXPECT_TRUE(s.isCloneSoftnessMin());
    // Compared with a snapshot, because the loops above have already posted many radius changes.
    const int radiusChanges = heard[kVXCloneAndStampBrushRadiusDidChange];
    s.setBrushRadius(s.brushRadius());
    EXPECT_EQ(heard[kVXCloneAndStampBrushRadiusDidChange], radiusChanges);

    s.setEraseMode(true);
    s.setEraseMode(true);
    // The temporary hand mode is announced through the same notification as the ordinary one.
    s.setTemporaryHandMode(true);
    s.apply();
    EXPECT_EQ(heard[kVXCloneAndStampEraseModeDidChange], 1);
    EXPECT_EQ(heard[kVXCloneAndStampHandModeDidChange], 1);
    EXPECT_EQ(heard[kVXCloneAndStampDidApply], 1);
    s.resetSettings();
    EXPECT_EQ(s.brushRadius(), 50);
    EXPECT_EQ(s.softness(), 100);
    EXPECT_EQ(s.opacity(), 100);
}

TEST(TransformSettings, AnnounceRealChangesAndTakeTheRatioOnALockChange) {
    VXTransformSettings s;
    Heard heard(&s, {kVXTransformSettingsDidChangeNotification, kVXTransformSettingsLockStatusDidChange});
    // Locked before any size is known: no ratio yet, and none that is not a number.
    s.setLocked(true);
    EXPECT_EQ(s.aspectRatio(), 0);
    s.setLocked(false);
    s.setSize({400, 200});
    s.setSize({400, 200});
    s.setAngle(30);
    s.setAngle(30);
    // One for the size and one for the angle; the repeated values are silent.
    EXPECT_EQ(heard[kVXTransformSettingsDidChangeNotification], 2);
    // A NaN never equals what is stored.
    s.setAngle(std::nan(""));
    s.setAngle(std::nan(""));
    EXPECT_EQ(heard[kVXTransformSettingsDidChangeNotification], 4);
    // The ratio is width over height when the lock changes: 400 / 200 = 2.
    s.setLocked(true);
    EXPECT_EQ(s.aspectRatio(), 2);
    s.setSize({300, 300});
    // Locking again is no change, so the new square size is not picked up and the ratio stays 2.
    // The unlock below is a change and takes 300 / 300 = 1.
    s.setLocked(true);
    EXPECT_EQ(s.aspectRatio(), 2);
    s.setLocked(false);
    EXPECT_EQ(s.aspectRatio(), 1);
    // Lock, unlock, lock, unlock; the repeated lock adds nothing.
    EXPECT_EQ(heard[kVXTransformSettingsLockStatusDidChange], 4);
}

}  // namespace
