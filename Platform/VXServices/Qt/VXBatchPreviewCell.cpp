/*
 * Draws one thumbnail cell and turns mouse input into selection and delete requests. A left press
 * followed by a release inside the cell flips the selection and then reports it through
 * selectionChanged, while setSelected called by program only repaints. The delete button appears
 * while the pointer is over the cell and passes the current image URL to deleteCallback; the cell
 * does not remove itself.
 */
#include "Platform/VXServices/Qt/VXBatchPreviewCell.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "Platform/VXServices/Qt/VXSSpinner.h"

VXBatchPreviewCell::VXBatchPreviewCell(QWidget* parent) : QWidget(parent) {
    imagePreview_ = new QLabel(this);
    imagePreview_->setAlignment(Qt::AlignCenter);
    // The label covers nearly the whole cell, so without this it would be the target of clicks
    // meant for the cell.
    imagePreview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_ = new VXSSpinner(this);
    spinner_->hide();
    deleteButton_ = new QPushButton(QStringLiteral("✕"), this);
    deleteButton_->setObjectName("deleteButton");
    deleteButton_->setFixedSize(18, 18);
    deleteButton_->setFlat(true);
    deleteButton_->hide();
    QObject::connect(deleteButton_, &QPushButton::clicked, this, [this] {
        if (deleteCallback) deleteCallback(imageURL_);
    });
}

void VXBatchPreviewCell::setImageURL(const ns::URL& url) {
    imageURL_ = url;
    setToolTip(QString::fromStdString(url.lastPathComponent()));
}

void VXBatchPreviewCell::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void VXBatchPreviewCell::hideSpinner() {
    spinner_->stopAnimation();
    spinner_->hide();
}

// Clears the picture, selection and delete button only. The image URL, the callbacks and the
// spinner keep their state, so whoever refills the cell sets those.
void VXBatchPreviewCell::prepareForReuse() {
    imagePreview_->clear();
    setSelected(false);
    deleteButton_->hide();
}

void VXBatchPreviewCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x2A, 0x2F, 0x35));
    if (selected_) {
        p.setPen(QPen(QColor("#FDB841"), 2));
        // The pen is 2 wide and centred on the line; insetting by 1 keeps the whole frame inside
        // the cell.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void VXBatchPreviewCell::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void VXBatchPreviewCell::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    pressed_ = false;
    setSelected(!selected_);
    if (selectionChanged) selectionChanged(*this, selected_);
}

void VXBatchPreviewCell::enterEvent(QEnterEvent*) { deleteButton_->show(); }

void VXBatchPreviewCell::leaveEvent(QEvent*) { deleteButton_->hide(); }

void VXBatchPreviewCell::resizeEvent(QResizeEvent*) {
    imagePreview_->setGeometry(rect().adjusted(3, 3, -3, -3));
    // Centres a 24 by 24 box: in a cell 100 wide it starts at 50 - 12 = 38.
    spinner_->setGeometry(QRect(QPoint(width() / 2 - 12, height() / 2 - 12), QSize(24, 24)));
    deleteButton_->move(width() - deleteButton_->width() - 2, 2);
}
