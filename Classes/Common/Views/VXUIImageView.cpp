#include "Classes/Common/Views/VXUIImageView.h"

#include <QMouseEvent>
#include <QPixmap>

VXUIImageView::VXUIImageView(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    commonInit();
}

void VXUIImageView::setImage(const QImage& image) {
    image_ = image;
    setPixmap(QPixmap::fromImage(image));
    updateGeometry();
}

void VXUIImageView::setImageResizesView(bool v) {
    if (v == imageResizesView_) return;
    imageResizesView_ = v;
    updateGeometry();
}

QSize VXUIImageView::intrinsicContentSize() const {
    return imageResizesView_ ? image_.size() : QLabel::sizeHint();
}

// A label ignores clicks, so they travel on to the view behind; accepting drops them here.
void VXUIImageView::mousePressEvent(QMouseEvent* event) {
    if (passesTouchesThrough_)
        QLabel::mousePressEvent(event);
    else
        event->accept();
}
void VXUIImageView::mouseMoveEvent(QMouseEvent* event) {
    if (passesTouchesThrough_)
        QLabel::mouseMoveEvent(event);
    else
        event->accept();
}
void VXUIImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (passesTouchesThrough_)
        QLabel::mouseReleaseEvent(event);
    else
        event->accept();
}
