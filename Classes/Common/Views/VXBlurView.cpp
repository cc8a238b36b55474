#include "Classes/Common/Views/VXBlurView.h"

#include <QLabel>
#include <QPainter>

#include "Classes/Common/VXPlatformAdditions.h"
#include "Classes/Common/Views/NSView+VXConstraints.h"
#include "Platform/VXServices/Qt/NSBezierPath+VXRoundedCorners.h"

namespace {

// The window system here blurs nothing behind a window: the dark vibrant material is drawn as
// its translucent tint, masked to the corners it is given.
class VisualEffectView : public QWidget {
public:
    // Mouse events pass through to the panel underneath.
    explicit VisualEffectView(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    unsigned mask = VXRoundedCorners::All;
    double radius = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The radius and mask are pushed in by VXBlurView::paintEvent; until then the radius is 0.
        // An alpha of 200 out of 255 lets roughly a fifth of the background through.
        p.fillPath(VXRoundedCorners::bezierPathWithRectUnflipped(QRectF(rect()), radius, mask), QColor(30, 30, 30, 200));
    }
};

}  // namespace

VXBlurView::VXBlurView(QWidget* parent) : QWidget(parent) {}

void VXBlurView::setBackgroundColor(const QColor& c) {
    if (c == backgroundColor_) return;
    backgroundColor_ = c;
    update();
}
void VXBlurView::setBorderColor(const QColor& c) {
    if (c == borderColor_) return;
    borderColor_ = c;
    update();
}
void VXBlurView::setRoundedCorners(unsigned mask) {
    if (mask == roundedCorners_) return;
    roundedCorners_ = mask;
    update();
}

// No window system here blurs what lies behind a window, and the tint alone leaves a panel over
// the canvas see-through and hard to read: callers draw their opaque fallback instead.
bool VXBlurView::supportBlurredBackground() { return false; }

// The view is created without a parent, so whoever places it in a widget tree gives it an owner.
// If that owner deletes it, the QPointer becomes null and the next call makes a new one.
QWidget* VXBlurView::blurredView() {
    if (!blurred_) blurred_ = new VisualEffectView;
    return blurred_;
}

void VXBlurView::setBlurEnabled(bool enabled) {
    if (enabled == blurEnabled_) return;
    blurEnabled_ = enabled;
    if (!enabled || !supportBlurredBackground()) {
        // Detaching hides the view but does not delete it, so it can be attached again later.
        if (blurred_) blurred_->setParent(nullptr);
        return;
    }
    QWidget* blur = blurredView();
    blur->setParent(this);
    blur->show();
    VXViewConstraints::addSuperviewSizedConstraints(blur);
    if (QLabel* border = borderImageView()) {
        border->setParent(this);
        border->show();
        VXViewConstraints::addSuperviewSizedConstraints(border);
    }
}

// The old label leaves the panel at once, while deleteLater puts off its destruction until control
// is back in the event loop. The new label has no parent: the caller must adopt and show it, as
// setBlurEnabled and resizeEvent do.
QLabel* VXBlurView::borderImageView() {
    if (border_) {
        border_->setParent(nullptr);
        border_->deleteLater();
        border_ = nullptr;
    }
    if (!borderColor_.isValid()) return nullptr;
    auto* view = new QLabel;
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An image with a zero side is null and cannot be painted on, so each side is at least 1: a
    // 0x40 panel gives a 1x40 picture. New image memory is uninitialised, hence the transparent
    // fill.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the image is converted to a pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(borderColor_, 1);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawPath(VXRoundedCorners::bezierPathWithRect(QRectF(image.rect()), 15, roundedCorners_));
    }
    view->setPixmap(QPixmap::fromImage(image));
    border_ = view;
    return view;
}

void VXBlurView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QLabel* border = borderImageView()) {
        border->setParent(this);
        border->show();
        VXViewConstraints::addSuperviewSizedConstraints(border);
    }
}

void VXBlurView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (backgroundColor_.isValid())
        p.fillPath(VXRoundedCorners::bezierPathWithRect(QRectF(rect()), 10, roundedCorners_), backgroundColor_);
    if (auto* blur = dynamic_cast<VisualEffectView*>(blurred_.data())) {
        // The blur view counts its corner bits from the other vertical end, so the two pairs swap:
        // mask 1 becomes 4, and 15 stays 15. The cast gives null until blurredView has been
        // called, and this step is then skipped.
        blur->mask = blurMaskForMask(roundedCorners_);
        blur->radius = 10;
        blur->update();
    }
    p.restore();
}
