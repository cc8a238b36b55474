/*
 * Checks progress shown as sheets over windows, as background bars, through a global counter and
 * in the line view that draws it. VXProgress, the counter, the notification centre, the bundle
 * path and the main run loop are shared by the whole process, so tests close the sheets they open
 * and the fixtures put the path back. Work that is queued or delayed runs only when a test pumps
 * the loop. Where timing matters, a manual clock is advanced first to make the work due, and the
 * loop is pumped afterwards to run it.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QWidget>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXLineProgressView.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXProgressWindow.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

struct NotificationLog {
    // Both lists come before the observations: members are destroyed in reverse order, so the
    // callbacks' targets outlast the observations. The pointers are only compared, never followed.
    std::vector<const void*> starts;
    std::vector<const void*> ends;
    // With nullptr as the object, one observation receives the posts for any window. The callback
    // holds this, so a log must not be copied or moved.
    ns::Observation start = ns::NotificationCenter::defaultCenter().addObserver(
        VXProgressStartProgressForWindow, nullptr, [this](const ns::Notification& n) { starts.push_back(n.object); });
    ns::Observation end = ns::NotificationCenter::defaultCenter().addObserver(
        VXProgressEndProgressForWindow, nullptr, [this](const ns::Notification& n) { ends.push_back(n.object); });
};

// Tests keep it on the stack and never unregister it, relying on a bar leaving the list when it is
// destroyed.
struct RecordingBar : VXProgressBarProtocol {
    double value = 0.0;
    // Counts calls, so a refresh shows even when it repeats the old value.
    int sets = 0, starts = 0, stops = 0;
    double progress() const override { return value; }
    void setProgress(double p) override {
        value = p;
        ++sets;
    }
    void startProgress() override { ++starts; }
    void stopProgress() override { ++stops; }
};

// Qt frees an object passed to deleteLater() when its DeferredDelete event is handled. Sending
// just that type frees such widgets now, without running other posted events.
void dropDeletedWidgets() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ProgressSheets : public ::testing::Test {
protected:
    // Makes the source tree the main bundle, so that resources are found without an installed
    // application.
    void SetUp() override { ns::Bundle::setMainBundlePath(VX_SOURCE_DIR); }
    void TearDown() override {
        // Queued work runs out while the bundle path is still set and the fixture's windows and
        // log still exist.
        ns::RunLoop::main().runUntilIdle();
        ns::Bundle::setMainBundlePath({});
    }
    QWidget window;
    QWidget other;
    NotificationLog log;
};

}  // namespace

TEST_F(ProgressSheets, TwoBeginsShareOneSheetThatTheFirstEndCloses) {
    VXProgress::beginProgressForWindow(&window, "Saving...");
    // Opens nothing and leaves the first title in place. Begins are not counted, so a single end
    // closes the sheet for both.
    VXProgress::beginProgressForWindow(&window, "Rendering...");
    ASSERT_EQ(log.starts.size(), 1u);
    EXPECT_EQ(log.starts[0], &window);
    ASSERT_EQ(VXProgress::sheets().size(), 1u);
    // A QPointer turns null when its object is destroyed, so it can show the deletion later
    // without dangling.
    QPointer<VXProgressWindow> sheet = VXProgress::sheets()[0];
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->titleTextField()->text(), "Saving...");
    EXPECT_TRUE(VXProgress::isProgressActive(&window));

    VXProgress::endProgressForWindow(&window);
    EXPECT_EQ(log.ends, std::vector<const void*>{&window});
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    // The sheet stops being active as soon as the end is called, but the widget itself is freed
    // only with its deferred deletion.
    dropDeletedWidgets();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(VXProgress::windows().empty());
}

TEST_F(ProgressSheets, AnEndWithoutASheetStillPostsTheEnd) {
    VXProgress::endProgressForWindow(&window);
    VXProgress::endProgressForWindow(nullptr);
    EXPECT_EQ(log.ends, (std::vector<const void*>{&window, nullptr}));
    EXPECT_TRUE(log.starts.empty());
    // Unlike an end, a begin without a window is dropped entirely: no sheet and no notification.
    VXProgress::beginProgressForWindow(nullptr, "x");
    EXPECT_FALSE(VXProgress::isProgressActive(nullptr));
    EXPECT_TRUE(log.starts.empty());
}

TEST_F(ProgressSheets, SheetsOverTwoWindowsCloseIndependently) {
    VXProgress::beginProgressForWindow(&window, "a");
    // The two kinds of sheet are kept per window, so ending one must leave the other's lookup and
    // title intact.
    VXProgress::beginProgressWithPercentsForWindow(&other, "b");
    VXProgress::endProgressForWindow(&window);
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    ASSERT_TRUE(VXProgress::isProgressActive(&other));
    ASSERT_NE(VXProgress::progressWindowForWindow(&other), nullptr);
    EXPECT_EQ(VXProgress::progressWindowForWindow(&other)->progressTitle(), std::optional<std::string>("b"));
    EXPECT_EQ(VXProgress::progressWindowForWindow(&window), nullptr);
    VXProgress::endProgressForWindow(&other);
    EXPECT_EQ(log.ends, (std::vector<const void*>{&window, &other}));
    EXPECT_TRUE(VXProgress::windows().empty());
    EXPECT_TRUE(VXProgress::sheets().empty());
}

TEST_F(ProgressSheets, PercentLabelTitleAndFullBar) {
    VXProgress::beginProgressWithPercentsForWindow(&window, "Exporting...");
    VXProgressWithPercentsWindow* sheet = VXProgress::progressWindowForWindow(&window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->percentTextField()->isHidden());
    EXPECT_EQ(sheet->percentTextField()->text(), "0%");
    VXProgress::setProgress(0.456, &window);
    // The label rounds, 45.6 becoming 46, while the bar keeps the exact 0.456.
    EXPECT_EQ(sheet->percentTextField()->text(), "46%");
    EXPECT_DOUBLE_EQ(sheet->lineProgressView()->progress(), 0.456);
    VXProgress::setPercentsHidden(true, &window);
    EXPECT_TRUE(sheet->percentTextField()->isHidden());

    VXProgress::setTitle("Almost there", &window);
    EXPECT_EQ(sheet->titleTextField()->text(), "Almost there");
    VXProgress::setTitle("", &window);
    // An empty title falls back to the default wording and does not blank the label.
    EXPECT_EQ(sheet->titleTextField()->text(), "Loading...");
    VXProgress::setTitle("ignored", &other);  // no sheet there
    EXPECT_FALSE(VXProgress::isProgressActive(&other));
    VXProgress::endProgressForWindow(&window);

    VXProgress::beginProgressForWindow(&window, "Loading image");
    // Fetched again because the earlier end closed the sheet this pointer referred to.
    sheet = VXProgress::progressWindowForWindow(&window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->percentTextField()->isHidden());
    // A begin without percents has no fraction to show, so the bar is full and only the flare
    // moves.
    EXPECT_DOUBLE_EQ(sheet->lineProgressView()->progress(), 1.0);
    // The flare was restarted at once, not after the usual delay.
    ASSERT_NE(sheet->lineProgressView()->hangAnimation(), nullptr);
    EXPECT_EQ(sheet->lineProgressView()->hangAnimation()->state(), QAbstractAnimation::Running);
    VXProgress::endProgressForWindow(&window);
}

TEST_F(ProgressSheets, ASheetStopsTheBackgroundBars) {
    RecordingBar bar;
    VXProgress::registerBackgroundProgressBar(&bar);
    VXProgress::beginBackgroundProgress();
    EXPECT_TRUE(VXProgress::isBackgroundProgressActive());
    EXPECT_EQ(bar.starts, 1);
    VXProgress::setBackgroundProgress(0.4);
    EXPECT_DOUBLE_EQ(bar.value, 0.4);

    VXProgress::beginProgressForWindow(&window, "t");
    // Opening the sheet ends the background run completely: the flag is cleared, the bar is
    // stopped once and its value goes from 0.4 back to 0.
    EXPECT_FALSE(VXProgress::isBackgroundProgressActive());
    EXPECT_EQ(bar.stops, 1);
    EXPECT_DOUBLE_EQ(bar.value, 0.0);
    // No background bars while a sheet is up.
    VXProgress::beginBackgroundProgress();
    EXPECT_FALSE(VXProgress::isBackgroundProgressActive());
    VXProgress::endProgressForWindow(&window);
    VXProgress::beginBackgroundProgress();
    EXPECT_TRUE(VXProgress::isBackgroundProgressActive());
    // The background state would otherwise stay active for the next test.
    VXProgress::endBackgroundProgress();
}

TEST_F(ProgressSheets, AWindowClosedUnderItsSheetLetsTheBackgroundBarsRunAgain) {
    RecordingBar bar;
    VXProgress::registerBackgroundProgressBar(&bar);
    // On the heap, because the test destroys it while its sheet is still up.
    auto* closing = new QWidget;
    VXProgress::beginProgressForWindow(closing, "t");
    // The sheet is a child of this widget and goes with it, with no end call. Its entry has to go
    // too, or the background bars would stay blocked as if a sheet were still open.
    delete closing;
    dropDeletedWidgets();
    VXProgress::beginBackgroundProgress();
    EXPECT_TRUE(VXProgress::isBackgroundProgressActive());
    EXPECT_TRUE(VXProgress::windows().empty());
    // Another window still gets its sheet.
    VXProgress::beginProgressForWindow(&window, "t");
    EXPECT_TRUE(VXProgress::isProgressActive(&window));
    VXProgress::endProgressForWindow(&window);
    VXProgress::endBackgroundProgress();
}

TEST_F(ProgressSheets, ADestroyedBarLeavesTheBackgroundList) {
    auto bar = std::make_unique<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar.get());
    ASSERT_EQ(VXProgress::progressBars().size(), 1u);
    bar.reset();
    EXPECT_TRUE(VXProgress::progressBars().empty());
    // Runs over the emptied list; an entry left behind would be a call through a dangling pointer.
    VXProgress::beginBackgroundProgress();
    VXProgress::endBackgroundProgress();
}

TEST_F(ProgressSheets, TheCounterRefreshesTheBarsPerHundredthOfItsMaximum) {
    RecordingBar bar;
    VXProgress::registerBackgroundProgressBar(&bar);
    // The counter is global, so it has to start from a known value.
    VXProgressReset();
    VXProgressSetMax(1000);
    std::vector<int> refreshedAt;
    for (int call = 1; call <= 9; ++call) {
        const int before = bar.sets;
        VXProgressUpdate(5);
        // The refresh is queued to the main loop, so pumping after each call ties it to the call
        // that caused it.
        ns::RunLoop::main().runUntilIdle();
        if (bar.sets != before) refreshedAt.push_back(call);
    }
    // A hundredth of 1000 is 10, and the advance since the last refresh must exceed it. The counts
    // 5 and 10 pass unseen and 15 refreshes on call 3; then 30 and 45 do so on calls 6 and 9.
    EXPECT_EQ(refreshedAt, (std::vector<int>{3, 6, 9}));
    EXPECT_DOUBLE_EQ(bar.value, 0.045);
    EXPECT_EQ(VXProgressGet(), 45);
    EXPECT_EQ(VXProgressGetMax(), 1000);

    // Other threads may advance it; the refresh still lands on the main thread.
    VXProgressReset();
    std::thread worker([] {
        for (int i = 0; i < 100; ++i) VXProgressUpdate(10);
    });
    // Joined before pumping, so whatever the worker queued is already there when the loop runs.
    worker.join();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(VXProgressGet(), 1000);
    // A lower bound, because the last refresh may trail the count by up to one step of 10: 990 of
    // 1000 still gives 0.99.
    EXPECT_GT(bar.value, 0.98);
    VXProgressReset();
    VXProgressSetMax(0);
    VXProgressUpdate(5);  // no maximum: no refresh, no division by zero
}

TEST_F(ProgressSheets, SimulatedProgressAddsATenthOfWhatIsLeftUntilStopped) {
    auto clock = std::make_shared<ns::ManualClock>();
    // Installed before the simulation starts, so that its delays follow the manual clock.
    ns::ScopedClock scoped(clock);
    RecordingBar bar;
    VXProgress::registerBackgroundProgressBar(&bar);
    VXProgress::prepareForSimulativeBackgroudProgress();
    VXProgress::setSimulativeEndlessBackgroundProgress(0.5, 1.0);
    // The first step is taken at once: a tenth of the way from 0 to the limit of 0.5 is 0.05.
    EXPECT_NEAR(bar.value, 0.05, 1e-12);
    clock->advance(1.0);
    ns::RunLoop::main().runUntilIdle();
    // The next step adds a tenth of what is left, (0.5 - 0.05) / 10 = 0.045. The steps keep
    // shrinking, so the value nears 0.5 without reaching it.
    EXPECT_NEAR(bar.value, 0.05 + 0.045, 1e-12);
    VXProgress::stopSimulativeBackgroundProgress();
    // Two intervals pass after the stop, so both a step already scheduled and one that would
    // follow it would be noticed.
    clock->advance(1.0);
    ns::RunLoop::main().runUntilIdle();
    clock->advance(1.0);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_NEAR(bar.value, 0.095, 1e-12);
}

namespace {

class LineProgress : public ::testing::Test {
protected:
    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        // A width of 200 turns the fractions used below into whole pixels, such as 0.5 into 100.
        view.resize(200, 6);
    }
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
    // The order matters: the view comes last, so it is built under the manual clock and destroyed
    // while that clock is still in place.
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped{clock};
    VXLineProgressView view;
};

// The colour of each pixel of the middle row.
std::vector<QRgb> middleRow(VXLineProgressView& view) {
    // grab() renders the view without showing it. RGB32 pixels carry 0xff in the top byte, and the
    // mask below removes it so they compare with plain colour values.
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> row;
    for (int x = 0; x < image.width(); ++x) row.push_back(image.pixel(x, image.height() / 2) & 0xffffff);
    return row;
}

}  // namespace

TEST_F(LineProgress, FillsFromTheLeftInProportionClamped) {
    const QRgb orange = 0xfdb841, black = 0x000000;
    struct Case {
        double progress;
        int filled;  // pixels of the middle row in the bar's colour
    };
    // Values outside 0 to 1 are clamped, so 1.7 fills all 200 pixels and -0.2 none. NaN needs care
    // of its own, because comparisons with it are false and a plain clamp would let it through; it
    // must count as 0. One view serves all cases, so the bar also has to shrink again.
    for (const Case c : {Case{0.5, 100}, Case{1.7, 200}, Case{-0.2, 0},
                         Case{std::numeric_limits<double>::quiet_NaN(), 0}, Case{0.25, 50}}) {
        view.setProgress(c.progress);
        const std::vector<QRgb> row = middleRow(view);
        ASSERT_EQ(row.size(), 200u);
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(row[x], x < c.filled ? orange : black) << "progress " << c.progress << " pixel " << x;
    }
}

TEST_F(LineProgress, TheFlareStartsTwoSecondsAfterAChangeOverTheFilledPart) {
    ASSERT_GT(view.hangAnimationLayer()->width(), 0) << "the flare image ships with the application";
    view.setProgress(0.5);
    EXPECT_EQ(view.hangBackgroundView()->width(), 100);
    ns::RunLoop::main().runUntilIdle();
    // The clock has not moved, so pumping the loop must not start the flare yet.
    EXPECT_EQ(view.hangAnimation(), nullptr);
    clock->advance(2.0);
    ns::RunLoop::main().runUntilIdle();
    QPointer<QPropertyAnimation> running = view.hangAnimation();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->state(), QAbstractAnimation::Running);
    // In Qt a loop count of -1 repeats without end, whereas the continual mode below uses single
    // passes.
    EXPECT_EQ(running->loopCount(), -1);
    const int w = view.hangAnimationLayer()->width();
    // The flare starts wholly hidden to the left of the filled part and ends just past its right
    // edge at 100, so it crosses the full fill.
    EXPECT_EQ(running->startValue().toPoint().x(), -w);
    EXPECT_EQ(running->endValue().toPoint().x(), 100);
    EXPECT_FALSE(view.hangAnimationKey().isEmpty());

    // The same value again changes nothing.
    view.setProgress(0.5);
    clock->advance(2.0);
    ns::RunLoop::main().runUntilIdle();
    // A restart would have made a new animation once the delay passed; the same pointer shows that
    // none was scheduled.
    EXPECT_EQ(view.hangAnimation(), running.data());

    view.setAnimateOpacity(true);
    // Starts the flare without the two-second delay, as neither the clock nor the loop moves
    // before the check. It comes after the opacity switch so that the new start picks it up.
    view.forceHangAnimation();
    EXPECT_TRUE(view.hangAnimationOpacityKey().startsWith("opacity_"));
    view.stopHangAnimation();
    EXPECT_EQ(view.hangAnimation(), nullptr);
    EXPECT_TRUE(view.hangAnimationLayer()->isHidden());
}

TEST_F(LineProgress, ContinualPassesChainUntilAStopIsSeen) {
    view.setContinual(true);
    view.setProgress(0.3);
    // In continual mode the fraction is ignored and the bar reads as full, whatever value was set.
    EXPECT_DOUBLE_EQ(view.progress(), 1.0);

    view.startProgress();
    QPointer<QPropertyAnimation> pass = view.hangAnimation();
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->loopCount(), 1);
    // Jumping to the end finishes the animation within this call, so the next pass must already
    // exist on the following line, without pumping the loop.
    pass->setCurrentTime(pass->totalDuration());  // the pass ends
    ASSERT_NE(view.hangAnimation(), nullptr);
    EXPECT_NE(view.hangAnimation(), pass.data());
    EXPECT_EQ(view.hangAnimation()->state(), QAbstractAnimation::Running);

    // A stop withdrawn before the pass ends: the passes go on.
    view.stopProgress();
    // In continual mode a stop only sets a flag, and the running pass carries on. The flag is read
    // when the pass ends, so a start before then can still clear it.
    EXPECT_TRUE(view.shouldBeStopped());
    view.startProgress();
    EXPECT_FALSE(view.shouldBeStopped());
    // Read again, because the chain has moved on to a new animation since pass was last set.
    pass = view.hangAnimation();
    pass->setCurrentTime(pass->totalDuration());
    ASSERT_NE(view.hangAnimation(), pass.data());

    // A stop seen at the end of a pass: visible again, no further pass.
    view.show();
    view.stopProgress();
    pass = view.hangAnimation();
    pass->setCurrentTime(pass->totalDuration());
    // The end of the pass uses up the request, so a later start is not cut short by an old stop.
    EXPECT_FALSE(view.shouldBeStopped());
    EXPECT_TRUE(view.isVisible());
    ASSERT_NE(view.hangAnimation(), nullptr);
    // The finished animation stays in place, stopped, because no new pass was made to replace it.
    EXPECT_EQ(view.hangAnimation(), pass.data());
    EXPECT_EQ(view.hangAnimation()->state(), QAbstractAnimation::Stopped);
}

TEST_F(LineProgress, ADeterminateBarHidesWhenStoppedAndShowsWhenStarted) {
    view.show();
    view.setProgress(0.5);
    // Without continual mode there is no pass to wait for, so the stop hides the view at once and
    // the start below shows it again.
    view.stopProgress();
    EXPECT_TRUE(view.isHidden());
    view.startProgress();
    EXPECT_FALSE(view.isHidden());
    // A pending flare start dies with the view.
    view.setProgress(0.7);
}
