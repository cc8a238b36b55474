/*
 * Lays out one row of the list and turns drags over it into moves. Qt's drag events go through
 * draggingUpdated, which checks the data format and shows where the frame would land, and end in
 * performDragOperation, which clears that display and gives the URL with its zone to the delegate.
 * Both read the zone from dragTypeForPosition, so what a drop does depends on its height in the
 * row. The header's enter and leave reports show and hide the delete button.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXCorvaneBracketCellView.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

#include "Classes/Application/UserStories/BatchProcessing/VXCorvaneBatchCollectionView.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchPreviewCell.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/VXServices/VXSLocalization.h"

namespace {
constexpr int kHeaderHeight = 28;

// Changes a copy of the label's palette, so its other colors stay as they were.
void setTextColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}
}  // namespace

VXCorvaneBracketCellView::VXCorvaneBracketCellView(QWidget* parent) : QWidget(parent) {
    setObjectName("VXCorvaneBracketCellView");
    setAcceptDrops(true);
    selectedBackground_ = new VXSView(this);
    selectedBackground_->setBackgroundColor(QColor(0xFD, 0xB8, 0x41, 40));
    selectedBackground_->hide();
    header_ = new VXMouseEnteredTrackinView(this);
    header_->delegate = this;
    nameLabel_ = new QLabel(header_);
    nameLabel_->setObjectName("nameLabel");
    setTextColor(nameLabel_, QColor("#BBBBBB"));
    deleteButton_ = new QPushButton(QString::fromStdString(VXSLocalization::localizedStringForKey("Delete")), header_);
    deleteButton_->setObjectName("deleteButton");
    deleteButton_->setFlat(true);
    deleteButton_->setFixedWidth(0);
    deleteButton_->hide();
    QObject::connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteButtonPressed(); });
    grid_ = new VXCorvaneBatchCollectionView(this);
    above_ = new VXMouseEnteredTrackinView(this);
    above_->setBackgroundColor(QColor("#FDB841"));
    above_->hide();
    below_ = new VXMouseEnteredTrackinView(this);
    below_->setBackgroundColor(QColor("#FDB841"));
    below_->hide();
}

void VXCorvaneBracketCellView::setTitle(const std::string& title) { nameLabel_->setText(QString::fromStdString(title)); }

std::string VXCorvaneBracketCellView::title() const { return nameLabel_->text().toStdString(); }

// The strips overlap the header and the grid by half a zone. In a row 200 high the header runs
// from 5 to 33 and the grid from 33 to 195, while the strips cover 0 to 10 and 190 to 200; they
// are raised so that their neighbors don't cover them.
void VXCorvaneBracketCellView::resizeEvent(QResizeEvent*) {
    selectedBackground_->setGeometry(rect());
    header_->setGeometry(0, kZoneHeight / 2, width(), kHeaderHeight);
    nameLabel_->setGeometry(16, 0, std::max(0, width() - 16 - 87), kHeaderHeight);
    // A fixed width of 0 wins over the 87 given here, so the button stays collapsed until
    // mouseEnteredView widens it.
    deleteButton_->setGeometry(width() - 87, 0, 87, kHeaderHeight);
    grid_->setGeometry(0, kZoneHeight / 2 + kHeaderHeight, width(), height() - kHeaderHeight - kZoneHeight);
    above_->setGeometry(0, 0, width(), kZoneHeight);
    below_->setGeometry(0, height() - kZoneHeight, width(), kZoneHeight);
    above_->raise();
    below_->raise();
}

void VXCorvaneBracketCellView::deleteButtonPressed() {
    if (bracketDeleteBlock) bracketDeleteBlock(grid_->items());
}

// Selects the first frame's file; an empty bracket does nothing.
void VXCorvaneBracketCellView::onRevealInFinder() {
    if (!grid_->items().empty()) ns::Workspace::sharedWorkspace().selectFile(grid_->items().front().path(), "");
}

void VXCorvaneBracketCellView::enterEvent(QEnterEvent*) { setTextColor(nameLabel_, Qt::white); }

void VXCorvaneBracketCellView::leaveEvent(QEvent*) {
    setTextColor(nameLabel_, QColor("#BBBBBB"));
    deleteButton_->hide();
    deleteButton_->setFixedWidth(0);
}

// Moving onto the button, a child of the header, sends the header no leave event, so the button
// stays up to be clicked.
void VXCorvaneBracketCellView::mouseEnteredView(VXMouseEnteredTrackinView& view) {
    if (&view != header_) return;
    deleteButton_->setFixedWidth(87);
    deleteButton_->show();
}

void VXCorvaneBracketCellView::mouseExitedView(VXMouseEnteredTrackinView& view) {
    if (&view != header_) return;
    deleteButton_->hide();
    deleteButton_->setFixedWidth(0);
}

void VXCorvaneBracketCellView::setIsReceivingDrag(bool on) {
    receivingDrag_ = on;
    updateSelection();
}

// Can only clear: while a drag is being received it returns at once, and draggingUpdated decides
// what shows.
void VXCorvaneBracketCellView::updateSelection() {
    if (receivingDrag_) return;
    selectedBackground_->hide();
    above_->hide();
    below_->hide();
}

bool VXCorvaneBracketCellView::shouldAllowDrag(const QMimeData* data) {
    return data && data->hasFormat(kVXBracketCellDragType);
}

int VXCorvaneBracketCellView::dragTypeForPosition(QPointF position) const {
    // The above zone counts on every row, shown or not: a drop at the top of a row starts a
    // bracket before it.
    if (position.y() < kZoneHeight) return DragTypeAbove;
    // In a row 200 high, y = 9 is above, 10 is into and 190 is below. In a row lower than two
    // zones the above test wins where they overlap.
    if (position.y() >= height() - kZoneHeight) return DragTypeBelow;
    return DragTypeInto;
}

bool VXCorvaneBracketCellView::draggingUpdated(const QMimeData* data, QPointF position) {
    const bool accepted = shouldAllowDrag(data);
    receivingDrag_ = accepted;
    const int zone = dragTypeForPosition(position);
    above_->setVisible(accepted && showViewCreateBracketAbove && zone == DragTypeAbove);
    below_->setVisible(accepted && zone == DragTypeBelow);
    // isHidden reads each strip's own flag, while isVisible would also depend on the window being
    // shown. With neither strip up the whole row lights, which includes the top zone of a row
    // without showViewCreateBracketAbove.
    selectedBackground_->setVisible(accepted && above_->isHidden() && below_->isHidden());
    return accepted;
}

// The highlight goes first, so a refused drop clears it as well. The result tells whether the
// format matched; an empty URL is accepted but not passed to the delegate.
bool VXCorvaneBracketCellView::performDragOperation(const QMimeData* data, QPointF position) {
    setIsReceivingDrag(false);
    if (!shouldAllowDrag(data)) return false;
    const int zone = dragTypeForPosition(position);
    const ns::URL url = ns::URL::URLWithString(data->data(kVXBracketCellDragType).toStdString());
    if (delegate && !url.isEmpty()) delegate->itemAtURL(url, *this, zone);
    return true;
}

void VXCorvaneBracketCellView::dragEnterEvent(QDragEnterEvent* event) {
    if (draggingUpdated(event->mimeData(), event->position()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Asks again on each move, so the strips follow the pointer from zone to zone.
void VXCorvaneBracketCellView::dragMoveEvent(QDragMoveEvent* event) {
    if (draggingUpdated(event->mimeData(), event->position()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VXCorvaneBracketCellView::dragLeaveEvent(QDragLeaveEvent*) { setIsReceivingDrag(false); }

void VXCorvaneBracketCellView::dropEvent(QDropEvent* event) {
    if (performDragOperation(event->mimeData(), event->position()))
        event->acceptProposedAction();
    else
        event->ignore();
}
