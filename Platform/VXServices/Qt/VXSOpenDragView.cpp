#include "Platform/VXServices/Qt/VXSOpenDragView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

VXSOpenDragView::VXSOpenDragView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

std::vector<ns::URL> VXSOpenDragView::fileURLsOf(const QMimeData* data) {
    std::vector<ns::URL> urls;
    if (!data || !data->hasUrls()) return urls;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            urls.push_back(ns::URL::fileURLWithPath(url.toLocalFile().toStdString()));
    return urls;
}

int VXSOpenDragView::validate(const QMimeData* data) {
    const auto urls = fileURLsOf(data);
    if (urls.empty() || !delegate_) return kDragOperationNone;
    return delegate_->openDragViewValidateURLs(this, urls);
}

void VXSOpenDragView::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    update();
}

int VXSOpenDragView::draggingEntered(const QMimeData* data) {
    const int operation = validate(data);
    setHighlighted(operation == kDragOperationCopy);
    return operation;
}

bool VXSOpenDragView::performDragOperation(const QMimeData* data) {
    setHighlighted(false);
    // A drop is judged on its own, also one that arrives without an accepted enter.
    if (validate(data) != kDragOperationCopy) return false;
    delegate_->openDragViewDidReceiveURLs(this, fileURLsOf(data));
    return true;
}

void VXSOpenDragView::dragEnterEvent(QDragEnterEvent* event) {
    if (draggingEntered(event->mimeData()) == kDragOperationCopy) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void VXSOpenDragView::dragMoveEvent(QDragMoveEvent* event) {
    if (highlighted_) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void VXSOpenDragView::dragLeaveEvent(QDragLeaveEvent* event) {
    setHighlighted(false);
    event->accept();
}

void VXSOpenDragView::dropEvent(QDropEvent* event) {
    if (performDragOperation(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void VXSOpenDragView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPen pen(highlighted_ ? QColor(120, 190, 255) : QColor(255, 255, 255, 70), highlighted_ ? 2.0 : 1.5);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(highlighted_ ? QColor(44, 58, 72) : QColor(36, 36, 38));
    p.drawRoundedRect(frame, 10, 10);
}
