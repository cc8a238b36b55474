/*
 * Shows a document's history as a scrolling column of fixed-height rows and turns a row click into
 * a level change on the document's history manager. Rows run from the newest level down, so a
 * row's index and its level add up to the level count minus one. The manager is looked up through
 * the document at each use, and its two level notifications lead back to reloadData, which
 * rewrites the rows in place. While the root widget is shown, an application-wide event filter
 * hands mouse positions to the hover check.
 */
#include "Classes/Application/UserStories/Topbar/Controllers/HistoryPopover/VXHistoryPopoverController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Classes/Common/VXHistoryPopoverMainModelProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/VXServices/Qt/VXSScroller.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

namespace {


// Runs a handler for events of one type on the watched object (or, watching the application,
// on every object), and passes every event on unchanged.
class EventHook : public QObject {
public:
    EventHook(std::function<void(QEvent*)> handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        handler_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> handler_;
};

}  // namespace

std::shared_ptr<VXHistoryPopoverController> VXHistoryPopoverController::create(
    const std::shared_ptr<VXMainModelProtocol>& document) {
    // The handlers built in loadView rest on weak_from_this, which stays empty until a shared_ptr
    // owns the object, so the controller has to be made shared before its view can load.
    auto controller = std::make_shared<VXHistoryPopoverController>();
    controller->initWithMainModel(document);
    return controller;
}

VXHistoryPopoverController::VXHistoryPopoverController() : VXViewController("VXHistoryPopoverController") {}

// The mouse monitor has no QObject parent, so it must be taken down here if the controller goes
// while the popover still shows.
VXHistoryPopoverController::~VXHistoryPopoverController() { viewDidDisappear(); }

VXHistoryPopoverMainModelProtocol* VXHistoryPopoverController::document() const {
    // Null both for a missing document and for one of another kind. The shared pointer is a
    // temporary, so the result is good only while someone else owns the document.
    return dynamic_cast<VXHistoryPopoverMainModelProtocol*>(mainModel().get());
}

VXHistoryManagerProtocol* VXHistoryPopoverController::history() const {
    auto* d = document();
    return d ? d->currentHistoryManager() : nullptr;
}

namespace {
// Fits a function on the controller to a signal with any arguments: they are dropped, and the call
// is skipped once the controller is gone.
template <class F>
auto weakly(const std::weak_ptr<VXViewController>& weak, F f) {
    return [weak, f](auto&&...) {
        if (auto self = std::static_pointer_cast<VXHistoryPopoverController>(weak.lock())) f(*self);
    };
}
}  // namespace

void VXHistoryPopoverController::loadView() {
    // The widgets may outlive the controller inside their window; they reach it weakly.
    const std::weak_ptr<VXViewController> weak = weak_from_this();
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 4, 0, 4);
    tableView_ = new QScrollArea(root);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setWidgetResizable(true);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setMinimumSize(260, 200);
    // The rows' white and grey text is written on the popover's own dark background, which the
    // table lets through: the style's light window colour would fill it otherwise.
    tableView_->setAttribute(Qt::WA_TranslucentBackground);
    tableView_->viewport()->setAutoFillBackground(false);
    rowsContainer_ = new QWidget;
    rows_ = new QVBoxLayout(rowsContainer_);
    rows_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays behind the rows, which reloadData inserts by index in front of it; a short
    // list therefore keeps to the top instead of spreading out.
    rows_->addStretch(1);
    tableView_->setWidget(rowsContainer_);
    rowsContainer_->setAutoFillBackground(false);  // setWidget turns it on
    QObject::connect(tableView_->verticalScrollBar(), &QScrollBar::valueChanged, root,
                     weakly(weak, [](VXHistoryPopoverController& c) { c.boundsDidChange(); }));
    column->addWidget(tableView_, 1);
    refreshButton_ = new QPushButton(QString::fromStdString(VXSLocalization::localizedStringForKey("Back to Original")),
                                     root);
    refreshButton_->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(255, 255, 255, 0.1); border: 1px solid rgba(255, 255, 255, 0.2);"
        " border-radius: 4px; padding: 3px 12px; margin: 0 8px; }"
        " QPushButton:pressed { background: rgba(255, 255, 255, 0.2); }"));
    QObject::connect(refreshButton_, &QPushButton::clicked, root,
                     weakly(weak, [](VXHistoryPopoverController& c) { c.btnRefreshPressed(); }));
    column->addWidget(refreshButton_);
    // Parented to the widget it watches, the hook goes when that widget goes. Show and Hide of the
    // root are what start and stop the mouse monitor.
    root->installEventFilter(new EventHook(
        [weak](QEvent* e) {
            auto self = std::static_pointer_cast<VXHistoryPopoverController>(weak.lock());
            if (!self) return;
            if (e->type() == QEvent::Show) self->viewDidAppear();
            if (e->type() == QEvent::Hide) self->viewDidDisappear();
        },
        root));
    setView(root);
}

void VXHistoryPopoverController::viewDidLoad() {
    rows_->setSpacing(0);
    configTableView();
    auto* h = history();
    if (!h) return;
    // Limits the observers to this manager, so that a level change in another document does not
    // reload this list.
    const void* sender = vxIdentity(h);
    auto weak = weak_from_this();
    auto reload = [weak](const ns::Notification&) {
        if (auto self = std::static_pointer_cast<VXHistoryPopoverController>(weak.lock())) self->historyManagerDidChangeState();
    };
    auto& center = ns::NotificationCenter::defaultCenter();
    currentLevelObservation_ = center.addObserver(VXHistoryCurrentLevelDidChangeNotification, sender, reload);
    savedLevelObservation_ = center.addObserver(VXHistoryLastSavedLevelDidChangeNotification, sender, reload);
}

void VXHistoryPopoverController::viewDidAppear() {
    // A repeated Show must not install a second filter: only one pointer is kept, and the first
    // would stay on the application.
    if (eventMonitor_) return;
    auto weak = weak_from_this();
    eventMonitor_ = new EventHook(
        [weak](QEvent* e) {
            // The filter sees the application's events of every type, and the cast below holds
            // only for mouse events.
            if (e->type() != QEvent::MouseMove) return;
            if (auto self = std::static_pointer_cast<VXHistoryPopoverController>(weak.lock()))
                self->adjustmentLayerCellSelectionHandler(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        },
        nullptr);
    qApp->installEventFilter(eventMonitor_);
}

void VXHistoryPopoverController::viewDidDisappear() {
    if (!eventMonitor_) return;
    qApp->removeEventFilter(eventMonitor_);
    delete eventMonitor_;
    // Null means no monitor, so a Hide followed by the destructor takes it down once.
    eventMonitor_ = nullptr;
}

void VXHistoryPopoverController::configTableView() {
    auto* scroller = new VXSScroller(Qt::Vertical);
    scroller->setCornerRadius(5);
    scroller->setKnobColor(QColor(61, 65, 69));
    scroller->setScrollerWidth(4);
    scroller->setKnobSlotWidth(4);
    tableView_->setVerticalScrollBar(scroller);
    VXSScroller::setScrollerInsets(tableView_, VXEdgeInsets{0, 0, 0, -3});
    reloadData();
    // Brings the current level into view: with 5 levels and level 1 current, 5 - 1 - 1 gives row
    // 3. The comparison keeps the unsigned subtraction from wrapping.
    if (auto* h = history(); h && shownRows_ > h->currentLevelOfHistory())
        scrollRowToVisible(shownRows_ - h->currentLevelOfHistory() - 1);
}

uint64_t VXHistoryPopoverController::numberOfRowsInTableView() const {
    auto* h = history();
    return h ? h->levelsOfHistory() : 0;
}

QWidget* VXHistoryPopoverController::tableViewViewForRow(uint64_t row) {
    // Controllers are kept by row, not by level: when the count changes, the same controller
    // stands for another level, so each property is written again below.
    auto& cell = cellControlers_[row];
    if (!cell) cell = std::make_shared<VXHistoryPopoverCellController>();
    auto* h = history();
    const uint64_t n = h ? h->levelsOfHistory() : 0;
    const uint64_t current = h ? h->currentLevelOfHistory() : 0;
    // The row must be below the level count, or this unsigned value wraps. With 4 levels, row 0 is
    // level 3 and row 3 is level 0.
    const uint64_t level = n - row - 1;
    cell->setLevel(level);
    cell->setName(h ? h->actionNameOfLevel(level).value_or(std::string()) : std::string());
    std::string info;
    if (h)
        if (const auto v = h->additionalInfoOfLevel(level)) info = v->stringValue();
    cell->setValue(info);
    cell->setSelected(level == current);
    // Levels above the current one are undone steps. With level 2 current out of 4, level 3 is
    // dimmed, level 2 is checked, and 1 and 0 are plain.
    cell->setDimmed(current < level);
    // The cell holds its delegate weakly, so controller and cells do not keep each other alive.
    cell->delegate = std::dynamic_pointer_cast<VXHistoryPopoverCellDelegate>(shared_from_this());
    return cell->view();
}

void VXHistoryPopoverController::reloadData() {
    // Null before the view is loaded and again after its widgets are destroyed; there is nothing
    // to fill then.
    if (!rows_) return;
    const uint64_t n = numberOfRowsInTableView();
    for (uint64_t r = 0; r < n; ++r) {
        QWidget* v = tableViewViewForRow(r);
        // A view new to the layout has index -1 and is inserted; one already in its place is not
        // moved.
        if (rows_->indexOf(v) != int(r)) {
            rows_->removeWidget(v);
            rows_->insertWidget(int(r), v);
        }
        v->setFixedHeight(int(kRowHeight));
        // A row hidden by an earlier, shorter reload has to be shown again.
        v->show();
    }
    // Rows beyond the count keep their controllers but leave the table.
    for (auto& [row, cell] : cellControlers_)
        if (row >= n && cell->isViewLoaded()) {
            rows_->removeWidget(cell->view());
            cell->view()->hide();
        }
    shownRows_ = n;
    rowsContainer_->adjustSize();
}

void VXHistoryPopoverController::scrollRowToVisible(uint64_t row) {
    if (!tableView_ || row >= shownRows_) return;
    if (auto cell = cellControllerForRow(row)) tableView_->ensureWidgetVisible(cell->view(), 0, 0);
}

std::shared_ptr<VXHistoryPopoverCellController> VXHistoryPopoverController::cellControllerForRow(uint64_t row) const {
    const auto it = cellControlers_.find(row);
    return it == cellControlers_.end() ? nullptr : it->second;
}

void VXHistoryPopoverController::didSelectCellWithLevel(uint64_t level) {
    auto* d = document();
    auto* h = history();
    if (!h) return;
    // Picking the level that is already current sends no mark. A history implies a document, so d
    // needs no check of its own.
    if (level != h->currentLevelOfHistory())
        if (auto reaction = d->reaction()) reaction->reactionMark(VXUIIdHistorySelectLevel);
    h->setCurrentLevelOfHistory(level);
}

void VXHistoryPopoverController::btnRefreshPressed() {
    auto* d = document();
    auto* h = history();
    if (!h) return;
    if (auto reaction = d->reaction()) reaction->reactionMark(VXUIIdHistoryRefresh);
    h->setCurrentLevelOfHistory(0);
    // Level 0 is always on the last row.
    if (shownRows_) scrollRowToVisible(shownRows_ - 1);
}

void VXHistoryPopoverController::adjustmentLayerCellSelectionHandler(const QPoint& globalMouse) {
    if (!tableView_ || !rowsContainer_) return;
    QWidget* viewport = tableView_->viewport();
    const QPoint inTable = viewport->mapFromGlobal(globalMouse);
    if (!viewport->rect().contains(inTable)) {
        // No user info goes along, which tells the rows that none of them is under the mouse.
        ns::NotificationCenter::defaultCenter().post(kVXHistoryPopoverCellMouseInsideNotification, view()->window());
        return;
    }
    QWidget* hit = rowsContainer_->childAt(rowsContainer_->mapFromGlobal(globalMouse));
    auto* button = qobject_cast<QAbstractButton*>(hit);
    // Over a gap or the empty space below the rows nothing is posted, so the last highlight stays.
    if (!button) return;
    // A row's button is a direct child of the row's view, which is how the hit leads back to its
    // controller.
    QWidget* row = button->parentWidget();
    for (const auto& [r, cell] : cellControlers_)
        if (cell->isViewLoaded() && cell->view() == row) {
            cell->mouseEntered(globalMouse);
            return;
        }
}
