#include "Platform/VXServices/Qt/VXSuperPopoverController.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "Platform/Foundation/NotificationCenter.h"

namespace {

// The panel: rounded body and arrow, the content inset by the arrow and the content insets.
class PopoverWindow : public QWidget {
public:
    PopoverWindow(VXSuperPopoverController& controller, QWidget* owner, std::function<void()> onHide)
        : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), controller_(controller), onHide_(std::move(onHide)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The popover never takes the keyboard (its owner keeps it), so Escape would reach the
        // owner first and close it, a dialog, say, under the popover: while the popover shows,
        // Escape is the popover's.
        if (qApp) qApp->installEventFilter(this);
        // The press being handled when the popover opens may still travel on to the widgets
        // under it: presses count from the next turn of the event loop.
        QTimer::singleShot(0, this, [this] { watchesPresses_ = true; });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A press elsewhere in the window the popover belongs to closes it. A left press goes no
        // further: a second press on the button that opened it closes it instead of opening it
        // again, another button's menu does not open beside it, and the canvas takes no stroke. A
        // right press still brings up what it would. Other windows (a dialog, a submenu of its
        // own) leave it.
        if (event->type() == QEvent::MouseButtonPress && watchesPresses_ && isVisible()) {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && (button == Qt::LeftButton || button == Qt::RightButton) && parentWidget() &&
                widget->window() == parentWidget()->window()) {
                hide();
                return button == Qt::LeftButton;
            }
        }
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && isVisible() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            hide();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

    QRectF bodyRect() const {
        QRectF r(rect());
        const double a = controller_.arrowSize.height();
        return controller_.shownArrowDirection() == VXSuperPopoverController::kArrowUp ? r.adjusted(0, a, 0, 0)
                                                                                       : r.adjusted(0, 0, 0, -a);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body = bodyRect().adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(body, controller_.cornerRadius, controller_.cornerRadius);
        const double cx = controller_.arrowPosition().value_or(width() / 2.0), w = controller_.arrowSize.width() / 2.0;
        QPainterPath arrow;
        if (controller_.shownArrowDirection() == VXSuperPopoverController::kArrowUp) {
            arrow.moveTo(cx - w, body.top() + 1);
            arrow.lineTo(cx, 0);
            arrow.lineTo(cx + w, body.top() + 1);
        } else {
            arrow.moveTo(cx - w, body.bottom() - 1);
            arrow.lineTo(cx, height());
            arrow.lineTo(cx + w, body.bottom() - 1);
        }
        arrow.closeSubpath();
        path = path.united(arrow);
        p.fillPath(path, controller_.backgroundColor);
        if (controller_.borderWidth > 0 && controller_.borderColor.alpha() > 0)
            p.strokePath(path, QPen(controller_.borderColor, controller_.borderWidth));
    }
    void hideEvent(QHideEvent* e) override {
        QWidget::hideEvent(e);
        if (onHide_) onHide_();
    }

private:
    VXSuperPopoverController& controller_;
    std::function<void()> onHide_;
    bool watchesPresses_ = false;
};

}  // namespace

VXSuperPopoverController::VXSuperPopoverController(ns::ViewController* contentViewController, QWidget* ownerWindow)
    : content_(contentViewController), owner_(ownerWindow) {}

VXSuperPopoverController::~VXSuperPopoverController() {
    if (window_) {
        closing_ = true;  // no callbacks from a controller that is going away
        if (content_ && content_->isViewLoaded()) content_->view()->setParent(nullptr);
        delete window_.data();
    }
}

bool VXSuperPopoverController::isShown() const { return window_ && window_->isVisible(); }

void VXSuperPopoverController::presentPopoverFromRect(const QRectF& rect, QWidget* view, QEvent*,
                                                      unsigned preferredArrowDirection, bool) {
    if (!view || !content_ || isShown()) return;
    shownArrow_ = preferredArrowDirection == 16 ? 16 : kArrowUp;
    auto* window = new PopoverWindow(*this, owner_ ? owner_->window() : view->window(), [this] { finishClose(); });
    window_ = window;
    QWidget* content = content_->view();
    content->setParent(window);
    const QSize cs = content->sizeHint().expandedTo(content->minimumSize()).expandedTo(QSize(1, 1));
    const double a = arrowSize.height();
    const int w = int(std::ceil(cs.width() + contentEdgeInsets.left + contentEdgeInsets.right));
    const int h = int(std::ceil(cs.height() + contentEdgeInsets.top + contentEdgeInsets.bottom + a));
    window->resize(w, h);
    const double top = shownArrow_ == kArrowUp ? a : 0;
    content->setGeometry(int(contentEdgeInsets.left), int(top + contentEdgeInsets.top), cs.width(), cs.height());
    content->show();
    if (content->layout()) content->layout()->activate();
    arrowX_.reset();
    if (auto* source = dynamic_cast<VXSuperPopoverControllerDataSource*>(dataSource)) {
        const double half = arrowSize.width() / 2.0 + cornerRadius;
        const double tip = contentEdgeInsets.left + source->selectedItemRectForSuperPopover(*this).x();
        // The arrow stays on the straight part of the panel's edge.
        arrowX_ = w > 2 * half ? std::clamp(tip, half, w - half) : w / 2.0;
    } else if (alignWithFromViewEdge) {
        // The panel starts at the anchor's left edge, so its middle is past a button narrower than
        // the panel: the arrow points at the anchor's middle instead.
        const double half = arrowSize.width() / 2.0 + cornerRadius;
        arrowX_ = w > 2 * half ? std::clamp(rect.width() / 2.0, half, w - half) : w / 2.0;
    }

    const QPoint anchorTop = view->mapToGlobal(rect.topLeft().toPoint());
    const QPoint anchorBottom = view->mapToGlobal(rect.bottomLeft().toPoint());
    double x = alignWithFromViewEdge ? anchorTop.x() : anchorTop.x() + rect.width() / 2.0 - arrowX_.value_or(w / 2.0);
    double y = shownArrow_ == kArrowUp ? anchorBottom.y() + offsetsFromPositionView.top
                                       : anchorTop.y() - h - offsetsFromPositionView.bottom;
    x += popoverOffset.x();
    y += popoverOffset.y();
    const double placedX = x;
    // Inside the owner's window where it fits, so that a narrow window does not leave it hanging
    // past its edge.
    if (const QWidget* frame = owner_ ? owner_->window() : view->window(); frame && w <= frame->width()) {
        const int left = frame->mapToGlobal(QPoint(0, 0)).x();
        x = std::clamp(x, double(left), double(left + frame->width() - w));
    }
    // Inside the screen that shows the anchor: above it when there is no room below (and the
    // other way round), then pushed in from the edges.
    QScreen* screen = QGuiApplication::screenAt(anchorTop);
    if (!screen) screen = view->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (shownArrow_ == kArrowUp && y + h > area.bottom() + 1 && anchorTop.y() - h - offsetsFromPositionView.bottom >= area.top()) {
            shownArrow_ = 16;
            y = anchorTop.y() - h - offsetsFromPositionView.bottom + popoverOffset.y();
            content->move(int(contentEdgeInsets.left), int(contentEdgeInsets.top));
        } else if (shownArrow_ == 16 && y < area.top() && anchorBottom.y() + offsetsFromPositionView.top + h <= area.bottom() + 1) {
            shownArrow_ = kArrowUp;
            y = anchorBottom.y() + offsetsFromPositionView.top + popoverOffset.y();
            content->move(int(contentEdgeInsets.left), int(a + contentEdgeInsets.top));
        }
        x = std::clamp(x, double(area.left()), double(std::max(area.left(), area.right() + 1 - w)));
        y = std::clamp(y, double(area.top()), double(std::max(area.top(), area.bottom() + 1 - h)));
    }
    if (x != placedX) {
        // The arrow stays over the anchor however far the panel was pushed.
        const double half = arrowSize.width() / 2.0 + cornerRadius;
        const double tip = arrowX_.value_or(w / 2.0) + placedX - x;
        arrowX_ = w > 2 * half ? std::clamp(tip, half, w - half) : w / 2.0;
    }
    window->move(int(std::lround(x)), int(std::lround(y)));
    window->setProperty(kVXPopoverWindowProperty, true);
    window->setProperty("popoverControllerIfAvailable", QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    window->show();
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidShow, nullptr);
}

QSizeF VXSuperPopoverController::contentSize() const {
    if (!window_) return {};
    return QSizeF(window_->width(), window_->height() - arrowSize.height());
}

VXSuperPopoverController* VXSuperPopoverController::popoverControllerIfAvailable(QWidget* window) {
    if (!window) return nullptr;
    const QVariant v = window->window()->property("popoverControllerIfAvailable");
    return v.isValid() ? reinterpret_cast<VXSuperPopoverController*>(v.value<quintptr>()) : nullptr;
}

void VXSuperPopoverController::closePopover(const void*) {
    if (!window_) return;
    window_->hide();  // finishClose through the hide
}

void VXSuperPopoverController::forceClosePopover(const void* sender) { closePopover(sender); }

void VXSuperPopoverController::finishClose() {
    if (closing_ || !window_) return;
    closing_ = true;
    if (content_ && content_->isViewLoaded()) {
        content_->view()->hide();
        content_->view()->setParent(nullptr);
    }
    window_->setProperty("popoverControllerIfAvailable", QVariant());
    window_->deleteLater();
    window_ = nullptr;
    closing_ = false;
    // The callback may drop the last reference to this controller.
    const auto callback = closeCallback;
    if (callback) callback();
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, nullptr);
}
