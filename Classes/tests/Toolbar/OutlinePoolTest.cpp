// The outline's pool of rows: asked for once, handed their indexes again, hidden rows taking no
// room, rows laid over the foot of the one above; and its enclosing scroll area's scrolling
// announced, on a manual clock.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/Qt/VXSOutlineView.h"

namespace {

struct Pool : VXSOutlineViewDataSource, VXSOutlineViewDelegate {
    std::vector<std::unique_ptr<QWidget>> views;
    std::vector<bool> hidden;
    std::size_t asked = 0;
    std::vector<std::size_t> reconfigured;
    explicit Pool(std::size_t n) : hidden(n, false) {
        for (std::size_t i = 0; i < n; ++i) views.push_back(std::make_unique<QWidget>());
    }
    std::size_t index(VXSOutlineItem item) const {
        for (std::size_t i = 0; i < views.size(); ++i)
            if (views[i].get() == item) return i;
        return views.size();
    }
    std::size_t outlineViewNumberOfPreloadChildsForItem(VXSOutlineView&, VXSOutlineItem item) override { return item ? 0 : views.size(); }
    std::size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem) override { return 1; }
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, std::size_t i, VXSOutlineItem) override {
        ++asked;
        return views[i].get();
    }
    void outlineViewReconfigureItem(VXSOutlineView&, VXSOutlineItem item, std::size_t i) override {
        EXPECT_EQ(index(item), i);
        reconfigured.push_back(i);
    }
    QWidget* outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) override { return views[index(item)].get(); }
    double outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem) override { return 30; }
    bool outlineViewIsViewHiddenForItem(VXSOutlineView&, VXSOutlineItem item) override { return hidden[index(item)]; }
    double outlineViewBottomOffsetForItem(VXSOutlineView&, VXSOutlineItem) override { return -10; }
};

TEST(OutlinePool, RowsAreAskedForOnceHiddenOnesTakeNoRoomAndEachLiesOverTheFootOfTheOneAbove) {
    Pool pool(4);
    VXSOutlineView outline;
    outline.dataSource = &pool;
    outline.delegate = &pool;
    outline.resize(200, 10);
    pool.hidden[1] = true;
    outline.reconfigureItems();
    EXPECT_EQ(pool.asked, 4u);
    EXPECT_EQ(pool.reconfigured, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(outline.rectOfRow(0), QRect(0, 0, 200, 30));
    EXPECT_TRUE(pool.views[1]->isHidden());
    EXPECT_EQ(outline.rectOfRow(2), QRect(0, 20, 200, 30));
    EXPECT_EQ(outline.rectOfRow(3), QRect(0, 40, 200, 30));
    // Each overlapping row shades the foot of the shown row above it.
    EXPECT_EQ(outline.shownShadowCount(), 2u);
    // The last row's overlap reaches past the content, not into nothing.
    EXPECT_DOUBLE_EQ(outline.contentHeight(), 70);

    pool.hidden[1] = false;
    outline.reconfigureItems();
    EXPECT_EQ(pool.asked, 4u);
    EXPECT_FALSE(pool.views[1]->isHidden());
    EXPECT_EQ(outline.rectOfRow(3), QRect(0, 60, 200, 30));
    EXPECT_EQ(outline.shownShadowCount(), 3u);
}

TEST(OutlinePool, ScrollingIsAnnouncedWhenItStartsAndOnceItHasSettled) {
    auto clock = std::make_shared<ns::ManualClock>(10.0);
    ns::ScopedClock scoped{clock};
    Pool pool(20);
    QScrollArea area;
    auto* outline = new VXSOutlineView;
    outline->dataSource = &pool;
    outline->delegate = &pool;
    outline->reconfigureItems();
    area.setWidgetResizable(true);
    area.setWidget(outline);
    area.resize(200, 100);
    area.show();
    QApplication::processEvents();
    ASSERT_GE(area.verticalScrollBar()->maximum(), 80);
    outline->setEnclosingScrollArea(&area);
    std::vector<bool> states;
    auto observation = ns::NotificationCenter::defaultCenter().addObserver(
        kVXSOutlineViewDidChangeStateScrollNotification, outline, [&](const ns::Notification& n) {
            states.push_back(ns::find(n.userInfo, "status")->boolValue());
        });
    area.verticalScrollBar()->setValue(40);
    clock->advance(0.2);
    ns::RunLoop::main().runUntilIdle();
    area.verticalScrollBar()->setValue(80);
    EXPECT_EQ(states, std::vector<bool>{true});
    EXPECT_TRUE(outline->isScrolling());
    clock->advance(0.25);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(states, std::vector<bool>{true});
    clock->advance(0.1);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(outline->isScrolling());
}

}  // namespace
