/*
 * Exercises the clone-and-stamp view in its three modes: 0 picks the source point, 1 picks the
 * stamp point and 2 paints. Clicks, cursor positions and notifications go in; the recording
 * delegate, the cursor flags and the state of the second cursor, the shadowpin, show the outcome.
 * The fixture's shadowpin names a program path that does not exist, so most tests look only at the
 * view's own state. The last test starts a real helper process and reads from a file what it was
 * sent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMoveEvent>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/Application/UserStories/Preview/Views/VXCloneAndStampView/VXCloneAndStampView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "Platform/tests/DistributedObjects/RecordingPeer.h"

namespace {

struct CloneRecorder : VXCloneAndStampViewDelegate {
    std::vector<ns::Point> clones, stamps, begins, draws, ends;
    int shown = 0, hidden = 0;
    std::vector<bool> options;
    void viewChooseClonePoint(VXCloneAndStampView*, ns::Point p) override { clones.push_back(p); }
    void viewChooseStampPoint(VXCloneAndStampView*, ns::Point p, double) override { stamps.push_back(p); }
    void viewBeginDrawAtPoint(VXCloneAndStampView*, ns::Point p, double) override { begins.push_back(p); }
    void viewDrawToPoint(VXCloneAndStampView*, ns::Point p, double) override { draws.push_back(p); }
    void viewEndDrawAtPoint(VXCloneAndStampView*, ns::Point p) override { ends.push_back(p); }
    void viewDidShowBrushCursor(VXCloneAndStampView*) override { ++shown; }
    void viewDidHideBrushCursor(VXCloneAndStampView*) override { ++hidden; }
    bool respondsToOptionFlagDidChange() const override { return true; }
    void viewOptionFlagDidChange(VXCloneAndStampView*, bool v) override { options.push_back(v); }
};

struct CloneView : ::testing::Test {
    QWidget window;
    VXCloneAndStampView* view = nullptr;
    std::shared_ptr<CloneRecorder> recorder = std::make_shared<CloneRecorder>();

    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        window.resize(300, 200);
        view = new VXCloneAndStampView(&window);
        view->setGeometry(0, 0, 300, 200);
        view->setShadowpin(std::make_unique<VXShadowpin>("/nonexistent/Shadowpin"));
        view->setCloneDelegate(recorder);
        // Makes the view believe its window is the active one, which a test run cannot count on.
        // The second cursor's visibility would otherwise depend on the desktop's focus.
        view->setWindowKeyOverride(true);
        window.show();
        view->setWorkingRegion(ns::Rect(50, 50, 100, 100));
    }
    void TearDown() override {
        // The view goes first, so that work still queued runs in the loop below while the bundle
        // path is set. A test that has deleted the view itself leaves null here, which delete
        // ignores.
        delete view;
        ns::RunLoop::main().runUntilIdle();
        ns::Bundle::setMainBundlePath({});
    }
    QPoint at(ns::Point p) const { return QPoint(int(p.x), int(view->height() - p.y)); }
};

}  // namespace

TEST_F(CloneView, ClicksPickThePointsOnlyInsideTheRegionAndAltPicksTheSource) {
    QTest::mouseClick(view, Qt::LeftButton, {}, at({20, 20}));  // outside: nothing, not even the position
    EXPECT_TRUE(recorder->clones.empty());
    EXPECT_EQ(view->currentPosition(), (ns::Point{0, 0}));
    QTest::mouseClick(view, Qt::LeftButton, {}, at({60, 70}));
    ASSERT_EQ(recorder->clones.size(), 1u);
    EXPECT_EQ(recorder->clones[0], (ns::Point{60, 70}));
    view->setMode(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, at({100, 100}));
    EXPECT_EQ(recorder->stamps.size(), 1u);
    view->setMode(2);
    QTest::mouseClick(view, Qt::LeftButton, Qt::AltModifier, at({80, 80}));  // Alt: a new source
    EXPECT_EQ(recorder->clones.size(), 2u);
    EXPECT_TRUE(recorder->begins.empty());
    // A stroke keeps reporting when it leaves the region.
    QTest::mousePress(view, Qt::LeftButton, {}, at({100, 100}));
    QTest::mouseMove(view, at({10, 10}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at({10, 10}));
    EXPECT_EQ(recorder->begins.size(), 1u);
    ASSERT_EQ(recorder->draws.size(), 1u);
    EXPECT_EQ(recorder->draws[0], (ns::Point{10, 10}));
    // Every release while stamping ends at its point, the Alt-click's too.
    EXPECT_EQ(recorder->ends.size(), 2u);
}

TEST_F(CloneView, TheBrushCursorReachesOneRadiusPastTheRegion) {
    view->setBrushRadius(10);
    view->setMode(1);
    // The region starts at x = 50 and the radius is 10, so the reach ends at 40: 41 shows the
    // brush, and 39 gives the cursor back.
    view->adjustCursorAtPoint({41, 100});
    EXPECT_TRUE(view->isBrushCursorShown());
    EXPECT_TRUE(view->isCursorRectsDisabled());
    EXPECT_EQ(recorder->shown, 1);
    view->adjustCursorAtPoint({39, 100});
    EXPECT_FALSE(view->isBrushCursorShown());
    EXPECT_FALSE(view->isCursorRectsDisabled());
    EXPECT_EQ(recorder->hidden, 1);
    // Picking the source stops exactly at the edge.
    view->setMode(0);
    view->adjustCursorAtPoint({49, 100});
    EXPECT_FALSE(view->isCursorRectsDisabled());
    // The edge itself counts as inside. The view takes over the cursor here without showing the
    // brush, so the two flags have to be checked apart.
    view->adjustCursorAtPoint({50, 100});
    EXPECT_TRUE(view->isCursorRectsDisabled());
    EXPECT_FALSE(view->isBrushCursorShown());
    // A region wholly outside the view: the bounds serve.
    view->setWorkingRegion(ns::Rect(1000, 1000, 10, 10));
    view->adjustCursorAtPoint({5, 5});
    EXPECT_TRUE(view->isCursorRectsDisabled());
    // Any brush value, even the opacity, makes a fresh cursor.
    view->brushCursor();
    // The cursor is built on demand and then cached, so it has to be fetched once before dropping
    // it can be observed.
    ASSERT_TRUE(view->hasCachedBrushCursor());
    view->setOpacity(40);
    EXPECT_FALSE(view->hasCachedBrushCursor());
}

TEST_F(CloneView, TheSecondCursorHidesForPopoversAltAndAnInactiveWindow) {
    view->setMode(1);
    view->setClonePoint({80, 80});
    view->adjustCursorAtPoint({100, 100});  // the view owns the cursor
    view->adjustShadowpinVisibility();
    EXPECT_FALSE(view->shadowpin().isHidden());
    // While the stamp point is being picked the pin is frozen; in painting mode, further down, it
    // is not.
    EXPECT_TRUE(view->shadowpin().isFrozen());

    view->setOptionPressed(true);
    EXPECT_TRUE(view->shadowpin().isHidden());
    EXPECT_EQ(recorder->options, (std::vector<bool>{true}));
    view->setOptionPressed(false);
    view->adjustCursorAtPoint({100, 100});
    EXPECT_FALSE(view->shadowpin().isHidden());

    // Posted without a sender, so the view reacts to a popover from anywhere, not just one it
    // knows.
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidShow, nullptr);
    view->adjustShadowpinVisibility();
    EXPECT_TRUE(view->shadowpin().isHidden());
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, nullptr);
    view->adjustShadowpinVisibility();
    EXPECT_FALSE(view->shadowpin().isHidden());

    view->setWindowKeyOverride(false);
    view->adjustShadowpinVisibility();
    EXPECT_TRUE(view->shadowpin().isHidden());
    view->setWindowKeyOverride(true);

    // Stamping: the source under the brush outside the region hides it.
    view->setMode(2);
    // The source lies at (-20, -20) from the stamp point, and that offset is added to the current
    // position: 140 gives 120, while 60 gives 40, which is below the region's start at 50.
    view->setStampPoint({100, 100});
    view->setCurrentPosition({140, 140});  // source at (120, 120): inside
    view->adjustCursorAtPoint({140, 140});
    view->adjustShadowpinVisibility();
    EXPECT_FALSE(view->shadowpin().isHidden());
    EXPECT_FALSE(view->shadowpin().isFrozen());
    view->setCurrentPosition({60, 60});  // source at (40, 40): outside
    // No adjust call comes before this: setting the position updates the visibility by itself.
    EXPECT_TRUE(view->shadowpin().isHidden());
}

TEST_F(CloneView, PointsAndAWindowMoveInOneTurnSendOneOffset) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-clone-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    const std::filesystem::path record = dir / "record.txt";
    // The test program is run again as the helper and writes what it receives to the record file.
    // This pin replaces the fixture's, and the wait below is needed because the link is not ready
    // at once.
    view->setShadowpin(std::make_unique<VXShadowpin>(dotest::selfExecutable(),
                                                     std::vector<std::string>{"VX_DO_RECORDING_PEER=" + record.string()}));
    ASSERT_TRUE(dotest::pumpUntil([&] { return view->shadowpin().isLinked(); }));
    view->setMode(2);
    view->setClonePoint({10, 10});
    view->setStampPoint({30, 30});
    // The event is sent without really moving the window. Together with the two points it makes
    // three reasons to send an offset within one turn.
    QMoveEvent moved(QPoint(5, 5), QPoint(0, 0));
    QApplication::sendEvent(&window, &moved);
    ns::RunLoop::main().runUntilIdle(ns::RunLoopCommonModes);
    ns::RunLoop::main().runUntilIdle();
    delete view;  // ends the helper after what was sent
    view = nullptr;
    auto count = [&] {
        std::ifstream in(record);
        int n = 0, terminate = 0;
        for (std::string line; std::getline(in, line);) {
            // Source minus stamp is (-20, -20); the helper receives the y part with its sign
            // turned, hence -20 20.
            n += line == "setOffset: -20 20" ? 1 : 0;
            terminate += line == "terminate" ? 1 : 0;
        }
        return std::make_pair(n, terminate);
    };
    // The helper is another process and writes in its own time. Terminate is the last thing it is
    // sent, so once that is in the file the offset lines are complete.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (count().second == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(count(), std::make_pair(1, 1));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
