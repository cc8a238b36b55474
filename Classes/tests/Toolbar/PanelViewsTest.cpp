// The services framework's tab bar and row outline the panels are built of.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "Platform/VXServices/Qt/VXSOutlineView.h"
#include "Platform/VXServices/Qt/VXSSegmentedControl.h"

namespace {

TEST(SegmentedControl, AClickOnAnotherSegmentSelectsItAndSendsTheAction) {
    VXSSegmentedControl bar;
    bar.setSegmentTitles({"One", "Two", "Three"});
    bar.resize(300, 22);
    bar.setSelectedSegment(0);
    int sent = 0;
    bar.action = [&](VXSSegmentedControl& s) {
        ++sent;
        EXPECT_EQ(s.selectedSegment(), 2);
    };
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.segmentRect(2).center().toPoint());
    EXPECT_EQ(bar.selectedSegment(), 2);
    EXPECT_EQ(sent, 1);
    // The selected one again, or a selection by program: no action.
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.segmentRect(2).center().toPoint());
    bar.setSelectedSegment(1);
    EXPECT_EQ(sent, 1);
    bar.setSelectedSegment(7);
    EXPECT_EQ(bar.selectedSegment(), -1);
    // Fewer titles drop a selection past them.
    bar.setSelectedSegment(2);
    bar.setSegmentTitles({"One"});
    EXPECT_EQ(bar.selectedSegment(), -1);
}

// Rows of given heights; the views are the source's.
struct Rows : VXSOutlineViewDataSource, VXSOutlineViewDelegate {
    std::vector<double> heights;
    std::vector<std::unique_ptr<QWidget>> views;
    std::size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, VXSOutlineItem item) override { return item ? 0 : heights.size(); }
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, std::size_t i, VXSOutlineItem) override { return views[i].get(); }
    QWidget* outlineViewViewForItem(VXSOutlineView&, VXSOutlineItem item) override {
        for (auto& v : views)
            if (v.get() == item) return v.get();
        return nullptr;
    }
    double outlineViewHeightOfRowByItem(VXSOutlineView&, VXSOutlineItem item) override {
        for (std::size_t i = 0; i < views.size(); ++i)
            if (views[i].get() == item) return heights[i];
        return 0;
    }
    void set(std::vector<double> h) {
        heights = std::move(h);
        views.clear();
        for (std::size_t i = 0; i < heights.size(); ++i) views.push_back(std::make_unique<QWidget>());
    }
};

TEST(OutlineView, RowsStackFromTheTopAndLeaveWhenNoLongerAskedFor) {
    Rows rows;
    rows.set({20, 9, -3, 35});
    VXSOutlineView outline;
    outline.dataSource = &rows;
    outline.delegate = &rows;
    outline.resize(240, 100);
    outline.show();
    outline.reloadData();
    ASSERT_EQ(outline.numberOfRows(), 4u);
    EXPECT_EQ(outline.rectOfRow(0), QRect(0, 0, 240, 20));
    EXPECT_EQ(outline.rectOfRow(1), QRect(0, 20, 240, 9));
    EXPECT_EQ(outline.rectOfRow(2).height(), 0);  // a height below zero counts as none
    EXPECT_EQ(outline.rectOfRow(3), QRect(0, 29, 240, 35));
    EXPECT_EQ(outline.contentHeight(), 64);
    EXPECT_EQ(rows.views[3]->geometry(), QRect(0, 29, 240, 35));
    EXPECT_EQ(rows.views[0]->parentWidget(), &outline);
    // A resize lays the rows out again at the new width.
    outline.resize(180, 100);
    EXPECT_EQ(rows.views[0]->width(), 180);
    // Views no longer listed are taken out; the source still owns them.
    QWidget* old = rows.views[1].get();
    std::vector<std::unique_ptr<QWidget>> keep;
    keep.swap(rows.views);
    rows.set({12});
    outline.reloadData();
    EXPECT_EQ(outline.numberOfRows(), 1u);
    EXPECT_EQ(old->parentWidget(), nullptr);
    EXPECT_EQ(outline.contentHeight(), 12);
}

}  // namespace
