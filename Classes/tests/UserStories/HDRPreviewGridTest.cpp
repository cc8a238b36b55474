/*
 * Checks the grid that previews the brackets of an HDR merge: how cells are sized to the view,
 * when a cell changes from spinner to picture, and how a removal reaches the dialog. A fake dialog
 * supplies the URLs and exposure values and records removals; the controller pulls from it on
 * reload(), so a test changes the fake's data first and reloads afterwards. Thumbnails arrive
 * later through the main run loop, so tests that need one wait for it. A cell is ready once it has
 * both a thumbnail and an exposure value.
 */
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>

#include "Classes/Application/UserStories/HDRMerge/VXHDRPreviewController.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRPreviewItem.h"
#include "Common/TestBundle.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

// The merge dialog's side: a list and an exposure table, and the removals asked for.
class FakeDialog : public VXHDRPreviewControllerDelegate {
public:
    std::vector<ns::URL> urls;
    std::map<std::string, float> evs;
    // Requests are only recorded and urls stays as it was, so the grid's cells remain in place
    // after a delete click.
    std::vector<ns::URL> removed;
    std::vector<ns::URL> urlsForHDRPreviewController(VXHDRPreviewController&) override { return urls; }
    void hdrPreviewControllerRemoveUrl(VXHDRPreviewController&, const ns::URL& url) override { removed.push_back(url); }
    std::optional<float> evForURL(const ns::URL& url) const override {
        const auto it = evs.find(url.path());
        return it == evs.end() ? std::nullopt : std::optional<float>(it->second);
    }
};

class HDRPreviewGrid : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    ns::URL picture(const std::string& name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir_.filePath(QString::fromStdString(name));
        EXPECT_TRUE(image.save(path));
        return ns::URL::fileURLWithPath(path.toStdString());
    }
    // Creates a file that exists but cannot be decoded as a picture, whatever its extension says,
    // so no pixel size can be read from it.
    ns::URL junk(const std::string& name) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path) << "no picture";
        return ns::URL::fileURLWithPath(path);
    }
    // The order matters: the list, the delegate and the view's size are in place before reload(),
    // which asks the delegate for the URLs. The fixture's dialog_ keeps the delegate alive while
    // the grid is used.
    std::shared_ptr<VXHDRPreviewController> grid(const std::vector<ns::URL>& urls, QSize viewSize) {
        dialog_->urls = urls;
        auto c = VXHDRPreviewController::make();
        c->delegate = dialog_;
        c->view()->resize(viewSize);
        c->reload();
        return c;
    }
    // The cast is unchecked: i must be the index of a visible item, and the grid's items must be
    // VXHDRPreviewItem objects.
    static VXHDRPreviewItem* cell(VXHDRPreviewController& c, size_t i) {
        return static_cast<VXHDRPreviewItem*>(c.collectionView()->visibleItems().at(i).data());
    }
    // Runs the main loop so that thumbnail answers can be delivered; blocking the thread instead
    // would hold them back. Two minutes is only the upper limit, as the loop is left once the
    // condition holds.
    static bool waitFor(const std::function<bool()>& condition) {
        return ns::RunLoop::main().runUntil(condition, std::chrono::minutes(2));
    }

    TestBundle bundle_;
    QTemporaryDir dir_;
    std::shared_ptr<FakeDialog> dialog_ = std::make_shared<FakeDialog>();
};

TEST_F(HDRPreviewGrid, CellParametersFitTheSetIntoTheView) {
    struct Case {
        int n, w, h;  // brackets and their pixel size (0: unreadable)
        QSize view;
        int64_t perRow, rows;
        double cellW, cellH, insetX, insetY;
    };
    // In these rows cellH is the picture scaled to cellW plus 23: 256 * 400 / 600 + 23 = 193.6667,
    // and 187 + 23 = 210 for the square fallback. Where the width decides, cells, gaps of 6 and 20
    // more fill the view: 3 * 256 + 2 * 6 + 20 = 800. Where the height decides, it runs backwards:
    // 200 - 20 = 180, and (180 - 23) * 600 / 400 = 235.5. The vertical inset is half of what is
    // left: (600 - 2 * 281 - 6) / 2 = 16.
    const std::vector<Case> cases = {
        {3, 600, 400, {800, 300}, 3, 1, 256, 193.6667, 4, 53.1667},    // the width decides
        {1, 600, 400, {400, 400}, 1, 1, 380, 276.3333, 4, 61.8333},    // one cell, by width
        {1, 600, 400, {800, 200}, 1, 1, 235.5, 180, 276.25, 10},       // one cell, by height
        {4, 600, 400, {800, 600}, 2, 2, 387, 281, 4, 16},              // two rows
        {2, 0, 0, {400, 300}, 2, 1, 187, 210, 4, 45},                  // unreadable: 100 x 100
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        std::vector<ns::URL> urls;
        for (int i = 0; i < c.n; ++i) {
            // The case number is part of the name because the cases share one directory; without
            // it a later case would overwrite pictures of another size under the same path.
            const std::string name = "c" + std::to_string(k) + "_" + std::to_string(i) + ".png";
            urls.push_back(c.w ? picture(name, c.w, c.h) : junk(name));
        }
        ++k;
        auto g = grid(urls, c.view);
        g->updateCellsParams();
        EXPECT_EQ(g->cellsInARow, c.perRow);
        EXPECT_EQ(g->numberOfRows, c.rows);
        // The table is rounded to four decimals, hence the tolerance.
        EXPECT_NEAR(g->cellWidth, c.cellW, 1e-3);
        EXPECT_NEAR(g->cellHeight, c.cellH, 1e-3);
        EXPECT_NEAR(g->cellInsets.width(), c.insetX, 1e-3);
        EXPECT_NEAR(g->cellInsets.height(), c.insetY, 1e-3);
    }
}

TEST_F(HDRPreviewGrid, NothingFitsKeepsThePreviousParameters) {
    auto g = grid({junk("a.png"), junk("b.png")}, {400, 300});
    g->updateCellsParams();
    // Establishes the values to be kept; they are those of the last row in the table above.
    ASSERT_EQ(g->cellsInARow, 2);
    // By the same arithmetic 40 - 20 leaves 20 for a cell, less than the 23 it needs besides its
    // picture.
    g->view()->resize(400, 40);  // no row of any width fits this height
    g->updateCellsParams();
    EXPECT_EQ(g->cellsInARow, 2);
    EXPECT_EQ(g->numberOfRows, 1);
    EXPECT_NEAR(g->cellWidth, 187, 1e-9);
    EXPECT_NEAR(g->cellHeight, 210, 1e-9);
}

TEST_F(HDRPreviewGrid, SpinnerUntilThumbnailAndEvThenLabelsAndDelete) {
    const auto a = picture("a.png", 60, 40), b = picture("b.png", 60, 40);
    auto g = grid({a, b}, {400, 300});
    ASSERT_EQ(g->collectionView()->visibleItems().size(), 2u);
    VXHDRPreviewItem* first = cell(*g, 0);
    EXPECT_TRUE(first->canRemoved);
    // The limit is the same 600 although the picture is only 60 x 40.
    EXPECT_EQ(first->maxSide, 600);
    EXPECT_TRUE(waitFor([&] { return first->hasThumbnail() && cell(*g, 1)->hasThumbnail(); }));
    // The thumbnail alone is not enough: no EV yet.
    EXPECT_TRUE(first->spinner()->isAnimating());
    EXPECT_TRUE(first->evValueLabel()->isHidden());
    EXPECT_TRUE(first->imagePreview()->isHidden());
    // The hover handler is called directly, so no real pointer is involved. Until the cell is
    // ready, hovering must not bring up the delete button.
    first->mouseEntered();
    EXPECT_TRUE(first->deleteButton()->isHidden());

    dialog_->evs = {{a.path(), -1.0f}, {b.path(), 0.0f}};
    // The reload updates the cells in place: first is still used afterwards, and its thumbnail is
    // not waited for again.
    g->reload();
    EXPECT_FALSE(first->spinner()->isAnimating());
    EXPECT_FALSE(first->imagePreview()->isHidden());
    EXPECT_EQ(first->evValueLabel()->text(), "EV -1.0");
    EXPECT_EQ(cell(*g, 1)->evValueLabel()->text(), "EV 0.0");
    EXPECT_EQ(VXHDRPreviewItem::evText(0.54f), "EV +0.5");
    first->mouseEntered();
    ASSERT_EQ(first->deleteButton()->parent(), first);
    EXPECT_FALSE(first->deleteButton()->isHidden());
    EXPECT_EQ(first->deleteButton()->pos(), QPoint(5, 5));
    QTest::mouseClick(first->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(dialog_->removed, std::vector<ns::URL>{a});
    first->mouseExited();
    // On leaving, the button is taken out of the cell, not merely hidden.
    EXPECT_NE(first->deleteButton()->parent(), first);
}

TEST_F(HDRPreviewGrid, OneBracketHasNoDeleteButton) {
    const auto a = picture("one.png", 60, 40);
    dialog_->evs = {{a.path(), 0.0f}};
    auto g = grid({a}, {400, 300});
    VXHDRPreviewItem* only = cell(*g, 0);
    ASSERT_TRUE(waitFor([&] { return only->isReady(); }));
    EXPECT_FALSE(only->canRemoved);
    only->mouseEntered();
    // Searches the cell's children by object name, which shows that no button was added at all,
    // even though the cell is ready and hovered.
    EXPECT_TRUE(only->findChildren<VXButton*>("deleteButton").isEmpty());
}

TEST_F(HDRPreviewGrid, ALateThumbnailForAReusedCellIsIgnored) {
    // The two shapes are mirrored, so the proportions alone tell which picture a thumbnail came
    // from, whatever size it was scaled to.
    const auto wide = picture("wide.png", 80, 20), tall = picture("tall.png", 20, 80);
    VXHDRPreviewItem item;
    item.setUrl(wide);
    item.setUrl(tall);  // reused before the first answer came
    item.setEvNum(1.0f);
    ASSERT_TRUE(waitFor([&] { return item.hasThumbnail(); }));
    // Lets answers that are still queued arrive before the check. Without it the test could end
    // before the late one for wide had its chance to replace the right picture.
    ns::RunLoop::main().runUntilIdle();
    const QSize shown = item.imagePreview()->image().size();
    EXPECT_EQ(shown.width() * 4, shown.height());  // the tall bracket's shape
}

}  // namespace
