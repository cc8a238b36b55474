/*
 * Checks the history popover against a fake history: which level a row shows, how it is coloured,
 * and what clicks and mouse moves do. Rows run from the newest level down, so row r of n shows
 * level n - 1 - r. A click sends a mark to the reaction object and asks the history for a level;
 * the history changes it and posts a notification, on which the popover reloads its rows. The
 * fixture's open() fills the history before it creates the popover, and show() is needed in
 * addition where layout, scrolling or mouse tracking matters.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Topbar/Controllers/HistoryPopover/VXHistoryPopoverController.h"
#include "Classes/Common/VXHistoryPopoverMainModelProtocol.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Common/Views/VXBackgroundView.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

namespace {

// A history with fixed names; a level change is taken at once and announced as the manager does.
struct FakeHistory : VXHistoryManager {
    std::vector<std::string> names;  // names[k] is the action of level k
    uint64_t current = 0;
    std::vector<uint64_t> requested;
    uint64_t levelsOfHistory() const override { return names.size(); }
    uint64_t currentLevelOfHistory() const override { return current; }
    std::optional<std::string> actionNameOfLevel(uint64_t level) const override {
        return level < names.size() ? std::optional<std::string>(names[level]) : std::nullopt;
    }
    // Level 1 alone has a value, so a test can tell a row with one from a row without.
    std::optional<ns::Value> additionalInfoOfLevel(uint64_t level) const override {
        return level == 1 ? std::optional<ns::Value>(ns::Value("+0.7 EV")) : std::nullopt;
    }
    void setCurrentLevelOfHistory(uint64_t level) override {
        // Recorded before the check below, so requests that the history ignores are visible to the
        // tests too.
        requested.push_back(level);
        if (level == current || level >= names.size()) return;
        // The level is stored before the notification goes out, because observers read it back
        // while handling the post. Asking for the current level or one past the end posts nothing.
        current = level;
        ns::NotificationCenter::defaultCenter().post(VXHistoryCurrentLevelDidChangeNotification, this);
    }
};

struct Reaction : VXUIReactionProtocol {
    std::vector<int64_t> marks;
    bool reactionMark(int64_t m) override {
        marks.push_back(m);
        return true;
    }
};

struct Document : VXMainModelProtocol, VXHistoryPopoverMainModelProtocol {
    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
    std::shared_ptr<Reaction> react = std::make_shared<Reaction>();
    // Hands out a plain pointer; the history member remains the owner, so the document has to
    // outlive those who use it.
    VXHistoryManagerProtocol* currentHistoryManager() override { return history.get(); }
    std::shared_ptr<VXUIReactionProtocol> reaction() override { return react; }
};

struct HistoryPopoverTest : ::testing::Test {
    std::shared_ptr<Document> doc = std::make_shared<Document>();
    std::shared_ptr<VXHistoryPopoverController> popover;

    // Names and level are written directly, without a notification, so they must be in place
    // before the popover is created and reads them.
    void open(std::vector<std::string> names, uint64_t current) {
        doc->history->names = std::move(names);
        doc->history->current = current;
        popover = VXHistoryPopoverController::create(doc);
        popover->view();
    }
    void show() {
        popover->view()->resize(260, 200);
        popover->view()->show();
        // Lets pending layout and show events run, so that sizes, scroll range and row positions
        // are settled when a test reads them.
        QApplication::processEvents();
    }
    std::shared_ptr<VXHistoryPopoverCellController> row(uint64_t r) { return popover->cellControllerForRow(r); }
    QPoint centreOf(uint64_t r) { return row(r)->view()->mapToGlobal(row(r)->view()->rect().center()); }
    // Sends a move without buttons to the popover's view and leaves the real cursor alone.
    // sendEvent() delivers it before returning, so the highlight can be checked right after.
    void moveMouse(const QPoint& global) {
        QWidget* target = popover->view();
        QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    // Releases the popover while the document and its history still exist.
    void TearDown() override { popover.reset(); }
};

// Reads the colour from the label's palette, so nothing has to be painted or shown for it.
QColor textColour(QLabel* l) { return l->palette().color(QPalette::WindowText); }

}  // namespace

TEST_F(HistoryPopoverTest, NewestFirstWithUndoneRowsDimmedAndTheCurrentChecked) {
    // Level 2 is current, so levels 3 and 4 count as undone and are dimmed. Level 1 has an empty
    // name, which has to appear as a single space.
    open({"Open", "", "Exposure", "Contrast", "Crop"}, 2);
    ASSERT_EQ(popover->numberOfRowsInTableView(), 5u);
    EXPECT_EQ(popover->shownRowCount(), 5u);
    EXPECT_DOUBLE_EQ(popover->tableViewHeightOfRow(3), 19);
    const struct {
        uint64_t level;
        bool dimmed, selected;
        const char* name;
    } rows[] = {{4, true, false, "Crop"}, {3, true, false, "Contrast"}, {2, false, true, "Exposure"},
                {1, false, false, " "},   {0, false, false, "Open"}};
    for (uint64_t r = 0; r < 5; ++r) {
        auto cell = row(r);
        ASSERT_TRUE(cell) << r;
        EXPECT_EQ(cell->level(), rows[r].level) << r;
        EXPECT_EQ(cell->dimmed(), rows[r].dimmed) << r;
        EXPECT_EQ(cell->selected(), rows[r].selected) << r;
        EXPECT_EQ(cell->lblName()->text().toStdString(), rows[r].name) << r;
        EXPECT_EQ(!cell->selectedCheck()->isHidden(), rows[r].selected) << r;
        EXPECT_EQ(textColour(cell->lblName()),
                  rows[r].dimmed ? QColor(0xA1, 0xA1, 0xA1) : QColor(Qt::white))
            << r;
        // Alpha 0 means that no row paints a background, the current one included; a fill belongs
        // to the highlight under the mouse.
        EXPECT_EQ(cell->viewBackground()->backgroundColor().alpha(), 0) << r;
    }
    // Row 3 shows level 5 - 1 - 3 = 1, the one with a value. Row 0 has none and gets a space, as
    // an empty name does.
    EXPECT_EQ(row(3)->lblValue()->text().toStdString(), "+0.7 EV");
    EXPECT_EQ(row(0)->lblValue()->text().toStdString(), " ");
}

// The popover draws its dark background behind the content: the table lets it through under
// and between the rows, and the button reads light on dark.
TEST_F(HistoryPopoverTest, TheContentLetsThePopoversDarkBackgroundThrough) {
    open({"Open", "Exposure"}, 1);
    // Paints its colour itself, as the popover does; the palette stays the platform's light one.
    struct PopoverWindow : QWidget {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x1E, 0x1E, 0x1E)); }
    } popoverWindow;
    // setParent() moves the view to (0, 0) of the window, so positions in the view can be used as
    // positions in the grabbed picture.
    popover->view()->setParent(&popoverWindow);
    popoverWindow.resize(260, 240);
    popover->view()->resize(260, 240);
    const QImage shot = popoverWindow.grab().toImage();
    // Integer brightness from 0 to 255, with weights that add up to 1000: white gives 255 and the
    // window's 0x1E grey gives 30.
    const auto luminance = [](QRgb p) { return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000; };
    // Below the two rows: the popover's colour.
    const QRect table = popover->tableView()->geometry();
    EXPECT_EQ(QColor(shot.pixel(table.center().x(), table.bottom() - 10)), QColor(0x1E, 0x1E, 0x1E));
    // The row's text is lighter than what is behind it.
    const QRect name(row(0)->lblName()->mapTo(&popoverWindow, QPoint(0, 0)), row(0)->lblName()->size());
    // The brightest pixel is enough: it belongs to the text if the area behind it is dark, and no
    // particular glyph shape is assumed.
    int brightest = 0;
    for (int y = name.top(); y <= name.bottom(); ++y)
        for (int x = name.left(); x <= name.right(); ++x) brightest = std::max(brightest, luminance(shot.pixel(x, y)));
    EXPECT_GT(brightest, 150);
    // The button: a dark face with light text.
    QAbstractButton* back = popover->refreshButton();
    const QRect face(back->mapTo(&popoverWindow, QPoint(0, 0)), back->size());
    // Pixels between the two limits, such as the smoothed edges of letters, count as neither. The
    // text must be there (more than 10 light pixels), and dark ones must outnumber it more than
    // three to one, which a light button would fail.
    int light = 0, dim = 0;
    for (int y = face.top() + 2; y < face.bottom() - 1; ++y)
        for (int x = face.left() + 10; x < face.right() - 10; ++x) {
            const int l = luminance(shot.pixel(x, y));
            light += l > 150;
            dim += l < 90;
        }
    EXPECT_GT(light, 10);
    EXPECT_GT(dim, light * 3);
}

TEST_F(HistoryPopoverTest, ClickingARowChoosesItsLevelAndTheTableFollows) {
    open({"Open", "Exposure", "Contrast", "Crop", "Vignette"}, 2);
    // Holding the old controller also keeps its address from being reused, so the later comparison
    // cannot match a new object by chance.
    const auto cellBefore = row(1);
    row(1)->clickButton()->click();  // level 3
    EXPECT_EQ(doc->react->marks, std::vector<int64_t>{137});
    EXPECT_EQ(doc->history->requested, std::vector<uint64_t>{3});
    // The change notification reloaded the rows, which kept their controllers.
    EXPECT_EQ(row(1), cellBefore);
    // No events are processed after the click, so the reload has to happen within it, by way of
    // the notification. Level 3 turns from undone to current, level 2 loses its check, and level 4
    // stays undone.
    EXPECT_TRUE(row(1)->selected());
    EXPECT_FALSE(row(1)->dimmed());
    EXPECT_FALSE(row(2)->selected());
    EXPECT_TRUE(row(0)->dimmed());

    // The current row sends no command; the history is still asked and ignores it.
    row(1)->clickButton()->click();
    EXPECT_EQ(doc->react->marks, std::vector<int64_t>{137});
    EXPECT_EQ(doc->history->requested, (std::vector<uint64_t>{3, 3}));
}

TEST_F(HistoryPopoverTest, RefreshReturnsToTheFirstLevelAndScrollsToTheBottom) {
    std::vector<std::string> names;
    // Forty rows of height 19 need 760, far more than the 200 that show() gives the view.
    for (int i = 0; i < 40; ++i) names.push_back("Step " + std::to_string(i));
    open(names, 39);
    show();
    QScrollBar* bar = popover->tableView()->verticalScrollBar();
    // Without a scroll range, 0 would equal the maximum and the check for the bottom would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);  // the current level is the top row
    popover->refreshButton()->click();
    EXPECT_EQ(doc->react->marks, std::vector<int64_t>{138});
    EXPECT_EQ(doc->history->current, 0u);
    EXPECT_EQ(bar->value(), bar->maximum());
    // With 40 levels the first one, level 0, is in row 40 - 1 - 0 = 39, the last.
    EXPECT_TRUE(row(39)->selected());
}

TEST_F(HistoryPopoverTest, OneHighlightedRowFollowsTheMouseWhileShown) {
    open({"Open", "Exposure", "Contrast", "Crop", "Vignette"}, 2);
    EXPECT_FALSE(popover->isMonitoringMouse());
    show();
    ASSERT_TRUE(popover->isMonitoringMouse());

    // Row 1 is level 3, above the current 2, so it is dimmed and its text has to change for the
    // highlight.
    moveMouse(centreOf(1));
    EXPECT_TRUE(row(1)->isHighlighted());
    // A dimmed row under the mouse: white text on the blue highlight.
    EXPECT_EQ(textColour(row(1)->lblName()), QColor(Qt::white));
    EXPECT_EQ(row(1)->viewBackground()->backgroundColor(), QColor(0x02, 0x62, 0xCC));

    moveMouse(centreOf(3));
    EXPECT_TRUE(row(3)->isHighlighted());
    EXPECT_FALSE(row(1)->isHighlighted());
    // Losing the highlight restores the colour the row's state calls for, here the grey of an
    // undone level.
    EXPECT_EQ(textColour(row(1)->lblName()), QColor(0xA1, 0xA1, 0xA1));

    // A point above and to the left of the table lies over no row, so the last highlight has to go
    // without another taking its place.
    moveMouse(popover->tableView()->viewport()->mapToGlobal(QPoint(-50, -50)));
    for (uint64_t r = 0; r < 5; ++r) EXPECT_FALSE(row(r)->isHighlighted()) << r;

    // Hiding the view is enough to end the mouse monitoring; the popover itself still exists.
    popover->view()->hide();
    EXPECT_FALSE(popover->isMonitoringMouse());
}

TEST_F(HistoryPopoverTest, LongNamesCarryTheirTextAsToolTip) {
    const std::string longName(300, 'x');
    open({"Open", longName}, 1);
    show();
    // Reloads the rows once more now that the view is shown and the labels have their real widths.
    popover->historyManagerDidChangeState();
    // Passing through a short name makes the long one a real change of text, so the tool tip is
    // worked out again at the present width. Row 1 holds "Open", which fits and therefore gets
    // none.
    row(0)->setName("Exposure");
    row(0)->setName(longName);
    EXPECT_EQ(row(0)->lblName()->toolTip().toStdString(), longName);
    EXPECT_TRUE(row(1)->lblName()->toolTip().isEmpty());
}

TEST(HistoryPopoverOfTheDocument, ListsTheDocumentsOwnHistory) {
    auto document = std::make_shared<VXDocument>();
    auto history = std::make_shared<FakeHistory>();
    history->names = {"Open", "Exposure", "Crop: Apply"};
    // The history is handed to a real VXDocument before the popover is created from it, so the
    // three rows show that the popover finds it through the document's own protocols.
    document->setHistoryManager(history);
    auto popover = VXHistoryPopoverController::create(document);
    popover->view();
    EXPECT_EQ(popover->numberOfRowsInTableView(), 3u);
}
