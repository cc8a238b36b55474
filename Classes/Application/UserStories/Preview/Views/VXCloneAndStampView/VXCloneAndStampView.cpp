/*
 * Turns pointer, keyboard, tablet and window events into clone-tool calls on the delegate, and
 * keeps two indicators in step: the cursor over the view and a second marker at the clone source.
 * Points are held with y running up from the bottom edge and flipped when they meet Qt. Mode 0
 * picks a clone point, mode 1 a stamp point, and mode 2 draws. The adjust methods recompute
 * everything from current state, so setters store a value and then call them. The cursor is
 * adjusted before the marker wherever the marker depends on it, through cursorRectsDisabled_. In
 * the extension build the view paints the source itself.
 */
#include "Classes/Application/UserStories/Preview/Views/VXCloneAndStampView/VXCloneAndStampView.h"

#include "Platform/AppKit/Qt/Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPixmap>
#include <QTabletEvent>

#include <QPainter>
#include <cmath>

#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/VXBuildVariant.h"
#include "VXSharedClasses/VXAExtensionPopover.h"
#include "Classes/Common/Views/VXArrowCursorView/VXCustomCursorProtocol.h"
#include "Classes/Common/Views/VXBundleImage.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/Qt/VXSuperPopoverController.h"
#include "Classes/Common/Views/VXApplicationEventMonitor.h"

namespace {

// The lower edges belong to the rectangle and the upper ones do not: for 0 to 100, 0 is inside and
// 100 is outside. A NaN coordinate is never inside.
bool inside(const ns::Rect& r, ns::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// Written as a negation so that a NaN size counts as empty too.
bool isEmpty(const ns::Rect& r) { return !(r.size.width > 0 && r.size.height > 0); }

ns::Rect intersection(const ns::Rect& a, const ns::Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that merely touch share no area and give the empty rectangle.
    if (x1 <= x0 || y1 <= y0) return {};
    return ns::Rect(x0, y0, x1 - x0, y1 - y0);
}

bool same(ns::Point a, ns::Point b) { return a.x == b.x && a.y == b.y; }

}  // namespace

VXCloneAndStampView::VXCloneAndStampView(QWidget* parent) : VXSMouseEventTrackingView(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto& center = ns::NotificationCenter::defaultCenter();
    // A token for the view's lifetime: the callbacks hold it weakly and do nothing once the
    // destructor has dropped it.
    std::weak_ptr<bool> alive = alive_;
    observations_.push_back(center.addObserver(kVXSuperPopoverDidShow, nullptr, [this, alive](const ns::Notification&) {
        if (!alive.expired()) setPopoverShown(true);
    }));
    observations_.push_back(center.addObserver(kVXSuperPopoverDidClose, nullptr, [this, alive](const ns::Notification&) {
        if (!alive.expired()) setPopoverShown(false);
    }));
    // The second cursor goes when the application starts to end, not when its windows do: the
    // end first waits for background work, and the marker would stay on the screen meanwhile.
    observations_.push_back(
        center.addObserver(ns::NSApplicationWillTerminateNotification, nullptr, [this, alive](const ns::Notification&) {
            if (alive.expired()) return;
            // Set before the marker goes, so that a later shadowpin() call makes the link without
            // a helper.
            applicationEnds_ = true;
            shadowpin_.reset();
        }));
}

VXCloneAndStampView::~VXCloneAndStampView() {
    // Dropped first, so a callback that still arrives during the teardown returns at once. The
    // pending offset, the window's event filter and the disabled cursor rectangles are then
    // undone, since they reach outside this object.
    alive_.reset();
    monitor_.reset();
    observations_.clear();
    if (offsetPerform_) ns::RunLoop::main().cancelPerform(offsetPerform_);
    if (observedWindow_) observedWindow_->removeEventFilter(this);
    setCursorRectsDisabled(false);
}

// --- Properties ---------------------------------------------------------------------------------

void VXCloneAndStampView::setMode(int32_t m) {
    if (m == mode_) return;
    mode_ = m;
    // Has to precede the marker update, which reads the cursorRectsDisabled_ value that this call
    // may change.
    adjustCursor();
    adjustShadowpinVisibility();
#if !VX_PHOTO_EXTENSION
    // In mode 1 the marker belongs at the clone point itself, whereas in mode 2 it moves with the
    // pointer.
    shadowpin().setFrozen(m == 1);
#endif
}

void VXCloneAndStampView::setEraseMode(bool v) {
    if (v == eraseMode_) return;
    eraseMode_ = v;
    // The cursor image is cached, so a change to anything it is drawn from must drop it before
    // adjustCursor asks for it again.
    brushCursor_.reset();
    adjustCursor();
}

void VXCloneAndStampView::setAdjustMode(bool v) {
    if (v == adjustMode_) return;
    adjustMode_ = v;
    brushCursor_.reset();
    adjustCursor();
}

void VXCloneAndStampView::setForceHideShadowpin(bool v) {
    if (v == forceHideShadowpin_) return;
    forceHideShadowpin_ = v;
    adjustShadowpinVisibility();
}

void VXCloneAndStampView::setOptionPressed(bool v) {
    if (v == optionPressed_) return;
    optionPressed_ = v;
    adjustCursor();
    adjustShadowpinVisibility();
    // Told last, when the cursor and the marker already reflect the new key state.
    const auto d = cloneDelegate();
    if (d && d->respondsToOptionFlagDidChange()) d->viewOptionFlagDidChange(this, v);
}

void VXCloneAndStampView::setCursorRectsDisabled(bool v) {
    if (v == cursorRectsDisabled_) return;
    cursorRectsDisabled_ = v;
    VXSetWindowCursorRectsDisabled(window(), v);
}

void VXCloneAndStampView::setBrushRadius(double r) {
    if (r == brushRadius_) return;
    brushRadius_ = r;
    brushCursor_.reset();
    // Goes through the full pointer update, so the delegate also hears the position again while
    // the brush is showing, even though the pointer has not moved.
    updateCursorAndNotify();
}

void VXCloneAndStampView::setSoftness(double s) {
    if (s == softness_) return;
    softness_ = s;
    brushCursor_.reset();
    adjustCursor();
}

void VXCloneAndStampView::setOpacity(double o) {
    if (o == opacity_) return;
    opacity_ = o;
    brushCursor_.reset();
    adjustCursor();
}

const QCursor& VXCloneAndStampView::brushCursor() {
    if (!brushCursor_)
        brushCursor_ = VXBrushCursor::brushCursorWithDiameter(brushRadius_ * 2, softness_, eraseMode_, adjustMode_);
    return *brushCursor_;
}

const QImage& VXCloneAndStampView::selectClonePointCursorImage() const {
    static const QImage image = VXBundleImage::imageNamed("clon_cursor");
    return image;
}

const QCursor& VXCloneAndStampView::selectClonePointCursor() {
    if (!selectClonePointCursor_) {
        const QImage& image = selectClonePointCursorImage();
        // Falls back to a cross when the image cannot be loaded; otherwise the hot spot is the
        // middle of the image.
        selectClonePointCursor_ = image.isNull() ? QCursor(Qt::CrossCursor)
                                                 : QCursor(QPixmap::fromImage(image), image.width() / 2, image.height() / 2);
    }
    return *selectClonePointCursor_;
}

void VXCloneAndStampView::setWorkingRegion(const ns::Rect& r) {
    if (r == workingRegion_) return;
    workingRegion_ = r;
    adjustCursor();
}

void VXCloneAndStampView::setClonePoint(ns::Point p) {
    if (same(p, clonePoint_)) return;
    clonePoint_ = p;
    if (mode_ == 1 || mode_ == 2) adjustShadowpinVisibility();
#if !VX_PHOTO_EXTENSION
    shadowpin().setFrozenPosition(convertPointToScreen(p));
#endif
    adjustShadowpinOffset();
}

void VXCloneAndStampView::setStampPoint(ns::Point p) {
    if (same(p, stampPoint_)) return;
    stampPoint_ = p;
    if (mode_ == 2) adjustShadowpinVisibility();
    adjustShadowpinOffset();
}

void VXCloneAndStampView::setCurrentPosition(ns::Point p) {
    if (same(p, currentPosition_)) return;
#if VX_PHOTO_EXTENSION
    if (mode_ == 2) {
        // Both the old and the new place of the drawn source need repainting, and the old one can
        // only be worked out before currentPosition_ changes.
        updateAtPoint(currentPosition_);  // where the source was drawn
        updateAtPoint(p);
    }
#endif
    currentPosition_ = p;
    if (mode_ == 2) adjustShadowpinVisibility();
}

VXShadowpin& VXCloneAndStampView::shadowpin() {
    // Once the application ends, a link that starts no helper only keeps the values.
    if (!shadowpin_) shadowpin_ = applicationEnds_ ? std::make_unique<VXShadowpin>(std::string()) : std::make_unique<VXShadowpin>();
    return *shadowpin_;
}

// --- Geometry -----------------------------------------------------------------------------------

ns::Point VXCloneAndStampView::convertPointToScreen(ns::Point p) const {
    if (!window() || !window()->windowHandle()) return {};
    const QPointF g = mapToGlobal(QPointF(p.x, height() - p.y));
    return {g.x(), g.y()};
}

bool VXCloneAndStampView::hitsThisView(ns::Point p) const {
    QWidget* w = window();
    if (!w) return false;
    // childAt never returns the widget it is called on, so a view that is its own window tests its
    // rectangle instead.
    if (w == this) return rect().contains(QPointF(p.x, height() - p.y).toPoint());
    const QPoint inWindow = mapTo(w, QPointF(p.x, height() - p.y).toPoint());
    // Asks which widget is on top at that point, so a spot covered by another widget in the same
    // window does not count as a hit.
    return w->childAt(inWindow) == this;
}

bool VXCloneAndStampView::isWindowKey() const {
    // An override, when set, replaces the real activation state of the window.
    if (keyOverride_) return *keyOverride_;
    return window() && window()->isActiveWindow();
}

// --- Cursor ---------------------------------------------------------------------------------

void VXCloneAndStampView::adjustCursor() {
    if (mouseOverPopover_ || !visibleWithAncestors() || !isWindowKey()) {
        // A NaN point fails the finite check, so the call takes the path with no cursor. That
        // resets the cursor and tells the delegate that the brush has gone, if it was showing.
        adjustCursorAtPoint({std::nan(""), std::nan("")});
        return;
    }
    adjustCursorAtPoint(mouseLocation());
}

void VXCloneAndStampView::adjustCursorAtPoint(ns::Point P) {
    std::optional<QCursor> chosen;
    bool brush = false;
    if (!mouseOverPopover_ && std::isfinite(P.x) && hitsThisView(P)) {
        const ns::Rect bounds(0, 0, width(), height());
        ns::Rect R = intersection(workingRegion_, bounds);
        // A working region that is empty or lies wholly outside the view lets the cursor appear
        // over the entire view.
        if (isEmpty(R)) R = bounds;
        if ((mode_ == 1 || mode_ == 2) && optionPressed_) {
            if (inside(R, P)) chosen = selectClonePointCursor();
        } else if (mode_ == 1 || mode_ == 2) {
            const double r = brushRadius_;
            // The brush stays visible while its circle can still reach the region: with radius 10
            // and a region from 0 to 100, the pointer is accepted from -10 up to 110. The clone
            // point cursor has no such margin.
            const ns::Rect grown(R.minX() - r, R.minY() - r, R.size.width + 2 * r, R.size.height + 2 * r);
            if (inside(grown, P)) {
                chosen = brushCursor();
                brush = true;
            }
        } else if (mode_ == 0) {
            if (inside(R, P)) chosen = selectClonePointCursor();
        }
    }
    if (chosen) setCursor(*chosen);
    else unsetCursor();
    // The flag follows whether this view supplies the cursor. The marker is shown only while it is
    // set, so a change re-evaluates the marker at once.
    if (cursorRectsDisabled_ != chosen.has_value()) {
        setCursorRectsDisabled(chosen.has_value());
        adjustShadowpinVisibility();
    }
    // The delegate hears only about transitions, not about every mouse move; the new state is
    // stored before the call.
    if (brush != brushCursorShown_) {
        brushCursorShown_ = brush;
        if (const auto d = cloneDelegate()) brush ? d->viewDidShowBrushCursor(this) : d->viewDidHideBrushCursor(this);
    }
}

void VXCloneAndStampView::showBrushCursor() { setCursor(brushCursor()); }

// --- Second cursor ------------------------------------------------------------------------------

// --- Clone source drawn in the view (the extension) ----------------------------------------------

std::optional<ns::Rect> VXCloneAndStampView::cloneSourceImageRect() const {
    const QImage& image = selectClonePointCursorImage();
    if (optionPressed_ || image.isNull() || (mode_ != 1 && mode_ != 2)) return std::nullopt;
    // In mode 2 the source keeps its distance from the stamp point. With clone point (100, 100),
    // stamp point (150, 100) and pointer (160, 120), the centre is (110, 120).
    const ns::Point centre = mode_ == 1 ? clonePoint_
                                        : ns::Point{currentPosition_.x + clonePoint_.x - stampPoint_.x,
                                                    currentPosition_.y + clonePoint_.y - stampPoint_.y};
    if (mode_ == 2 && !inside(workingRegion_, centre)) return std::nullopt;
    const float w = float(image.width()), h = float(image.height());
    return ns::Rect(std::round(float(centre.x) - w / 2), std::round(float(centre.y) - h / 2), w, h);
}

QRect VXCloneAndStampView::widgetRect(const ns::Rect& r) const {
    // QRect wants the top edge measured downwards: in a view 300 high, a rectangle reaching up to
    // y 130 starts at 170.
    return QRect(int(r.minX()), int(std::lround(height() - r.maxY())), int(r.size.width), int(r.size.height));
}

// Uses the same offset and rounding as cloneSourceImageRect in mode 2, so the invalidated area
// matches the drawn image exactly.
void VXCloneAndStampView::updateAtPoint(ns::Point p) {
    const QImage& image = selectClonePointCursorImage();
    const float w = float(image.width()), h = float(image.height());
    const ns::Rect r(std::round(float(clonePoint_.x + p.x - stampPoint_.x) - w / 2),
                     std::round(float(clonePoint_.y + p.y - stampPoint_.y) - h / 2), w, h);
    update(widgetRect(r));
}

void VXCloneAndStampView::paintEvent(QPaintEvent* event) {
#if VX_PHOTO_EXTENSION
    if (const auto r = cloneSourceImageRect()) {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(widgetRect(*r).topLeft(), selectClonePointCursorImage());
    }
#endif
    VXSMouseEventTrackingView::paintEvent(event);
}

void VXCloneAndStampView::adjustShadowpinVisibility() {
#if VX_PHOTO_EXTENSION
    // No second cursor: the source is drawn here.
    update();
    return;
#endif
    // The window, key and popover state is settled first; only then is the marker's own position
    // checked, which must hit this view and lie inside the working region.
    bool show = isWindowKey() && visibleWithAncestors() && !optionPressed_ && !popoverShown_ && !forceHideShadowpin_ &&
                (mode_ == 1 || mode_ == 2) && cursorRectsDisabled_;
    if (show) {
        const ns::Point T = mode_ == 1 ? clonePoint_
                                       : ns::Point{currentPosition_.x + clonePoint_.x - stampPoint_.x,
                                                   currentPosition_.y + clonePoint_.y - stampPoint_.y};
        show = hitsThisView(T) && inside(workingRegion_, T);
    }
    // Hiding a marker that was never shown needs no helper: the link (and its process) is made
    // only when there is something to show.
    if (!show && !shadowpin_) return;
    shadowpin().setHidden(!show);
}

void VXCloneAndStampView::adjustShadowpinOffset() {
#if VX_PHOTO_EXTENSION
    return;
#endif
    // Several changes in one turn of the run loop send one offset.
    auto& loop = ns::RunLoop::main();
    // Each change replaces the pending call, so the one that finally runs reads the latest points.
    if (offsetPerform_) loop.cancelPerform(offsetPerform_);
    std::weak_ptr<bool> alive = alive_;
    offsetPerform_ = loop.perform(
        [this, alive] {
            if (alive.expired()) return;
            // Cleared before the work, because this request is spent and must not be cancelled
            // later.
            offsetPerform_ = 0;
            adjustShadowpinOffsetImpl();
        },
        0.0, {ns::RunLoopCommonModes});
}

void VXCloneAndStampView::adjustShadowpinOffsetImpl() {
    const ns::Point c = convertPointToScreen(clonePoint_), s = convertPointToScreen(stampPoint_);
    // With y running down on the screen, a clone point at (100, 100) and a stamp point at (150,
    // 80) in the view give the offset (-50, -20). If there is no native window both points are
    // zero, and so is the offset.
    shadowpin().setOffset({c.x - s.x, c.y - s.y});
}

// --- Monitor and window -------------------------------------------------------------------------

void VXCloneAndStampView::adjustEventsMonitor() {
    // Outside this state the monitor is destroyed, so a hidden view or an inactive window does not
    // react to events elsewhere in the application.
    if (visibleWithAncestors() && isWindowKey()) {
        if (!monitor_)
            // Mouse moves and modifier changes anywhere in the application.
            monitor_ = std::make_unique<VXApplicationEventMonitor>(this, [this](QEvent* e) {
                if (e->type() == QEvent::MouseMove) {
                    updateCursorAndNotify();
                } else if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
                    const int key = static_cast<QKeyEvent*>(e)->key();
                    if (key == Qt::Key_Alt || key == Qt::Key_AltGr)
                        setOptionPressed(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
                }
            });
    } else {
        monitor_.reset();
    }
}

// The order matters. Popover detection sets what adjustCursor reads, and adjustCursor decides
// brushCursorShown_, without which the delegate is not told of the movement.
void VXCloneAndStampView::updateCursorAndNotify() {
    const ns::Point p = mouseLocation();
    setCurrentPosition(p);
    detectPopoverPresence();
    adjustCursor();
    notifyDelegateOfMouseMovement(p);
}

void VXCloneAndStampView::notifyDelegateOfMouseMovement(ns::Point p) {
    if (!brushCursorShown_) return;
    const auto d = cloneDelegate();
    if (d && d->respondsToMoveToPoint()) d->viewMoveToPoint(this, p);
}

void VXCloneAndStampView::detectPopoverPresence() {
    // Cleared first, so closing the popover or finding no visible one leaves no stale answer. The
    // first visible popover window settles the result.
    mouseOverPopover_ = false;
    if (!popoverShown_) return;
#if VX_PHOTO_EXTENSION
    // The system popover's window: the one a platform popover shows its content in.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!dynamic_cast<VXAExtensionPopover*>(w) || !w->isVisible()) continue;
        mouseOverPopover_ = w->frameGeometry().contains(QCursor::pos());
        return;
    }
    return;
#endif
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->property(kVXPopoverWindowProperty).toBool() || !w->isVisible()) continue;
        mouseOverPopover_ = w->frameGeometry().contains(QCursor::pos());
        return;
    }
}

void VXCloneAndStampView::observeWindow() {
    QWidget* w = window();
    if (w == observedWindow_) return;
    // The filter moves from the old window to the new one, so activation and move events are taken
    // from a single window.
    if (observedWindow_) observedWindow_->removeEventFilter(this);
    observedWindow_ = w;
    if (w && w != this) w->installEventFilter(this);
}

void VXCloneAndStampView::windowDidBecomeKey() {
    adjustShadowpinVisibility();
    adjustCursor();
    adjustEventsMonitor();
}

void VXCloneAndStampView::windowDidResignKey() {
    // The key may be released while another window is active, when the monitor is no longer there
    // to notice, so the option state is ended here.
    setOptionPressed(false);
    adjustShadowpinVisibility();
    adjustCursor();
    adjustEventsMonitor();
}

void VXCloneAndStampView::windowDidMove() {
#if VX_PHOTO_EXTENSION
    return;  // nothing follows the window on the screen
#endif
    // The clone point has not changed within the view, but its screen position has, so it must be
    // sent again.
    shadowpin().setFrozenPosition(convertPointToScreen(clonePoint_));
    adjustShadowpinOffset();
    adjustShadowpinVisibility();
}

bool VXCloneAndStampView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == observedWindow_) {
        switch (e->type()) {
            case QEvent::WindowActivate: windowDidBecomeKey(); break;
            case QEvent::WindowDeactivate: windowDidResignKey(); break;
            case QEvent::Move: windowDidMove(); break;
            default: break;
        }
    }
    // Only observes; the window goes on to process its own events.
    return false;
}

bool VXCloneAndStampView::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::ParentAboutToChange:
            // At this moment window() is still the old window, so its cursor rectangles are
            // restored before the view leaves it.
            setCursorRectsDisabled(false);
            break;
        case QEvent::NativeGesture: {
            auto* g = static_cast<QNativeGestureEvent*>(e);
            const auto d = cloneDelegate();
            if (d && g->gestureType() == Qt::ZoomNativeGesture && d->respondsToMagnifyWithEvent())
                d->magnifyWithEvent(g->value(), g->modifiers());
            else if (d && g->gestureType() == Qt::SmartZoomNativeGesture && d->respondsToSmartZoom())
                d->viewSmartZoom(this);
            // Native gestures end here, whether or not the delegate wanted them, and never reach
            // the base class.
            return true;
        }
        default:
            break;
    }
    // The base class handles the event first; the updates below then work from the resulting
    // parent and visibility.
    const bool handled = VXSMouseEventTrackingView::event(e);
    switch (e->type()) {
        case QEvent::ParentChange:
            observeWindow();
            break;
        case QEvent::Show:
            observeWindow();
            adjustShadowpinVisibility();
            adjustEventsMonitor();
            break;
        case QEvent::Hide:
            adjustEventsMonitor();
            // Clears cursorRectsDisabled_ for the hidden view before the marker is evaluated.
            adjustCursor();
            adjustShadowpinVisibility();
            break;
        default:
            break;
    }
    return handled;
}

// --- Mouse ----------------------------------------------------------------------------------

void VXCloneAndStampView::tabletEvent(QTabletEvent* e) {
    const QEvent::Type type = e->type() == QEvent::TabletPress     ? QEvent::MouseButtonPress
                              : e->type() == QEvent::TabletRelease ? QEvent::MouseButtonRelease
                                                                   : QEvent::MouseMove;
    // A pen moving without having been pressed is left to Qt, which then delivers it as an
    // ordinary mouse move.
    if (type == QEvent::MouseMove && !tabletDown_) {
        e->ignore();
        return;
    }
    QMouseEvent mouse(type, e->position(), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
    // The pressure travels through this member because a mouse event made here does not carry it.
    // It holds for the one handler call below and then returns to 1, the value an ordinary mouse
    // press uses.
    eventPressure_ = float(e->pressure());
    // Set before the handler runs: a press or move leaves it true, and a release makes it false.
    tabletDown_ = type != QEvent::MouseButtonRelease;
    if (type == QEvent::MouseButtonPress)
        mousePressEvent(&mouse);
    else if (type == QEvent::MouseButtonRelease)
        mouseReleaseEvent(&mouse);
    else
        mouseMoveEvent(&mouse);
    eventPressure_ = 1.0f;
    e->accept();
}

void VXCloneAndStampView::leftMouseDown(QMouseEvent* e) {
    const ns::Point p = eventPoint(e);
    // A press outside the region is dropped entirely, without a delegate call or a position
    // change.
    if (!inside(workingRegion_, p)) return;
    const double pressure = double(eventPressure_);
    const auto d = cloneDelegate();
    // The event's own modifiers count as well, so a press with Alt held works even if the monitor
    // has not yet updated optionPressed_.
    const bool option = optionPressed_ || (e->modifiers() & Qt::AltModifier);
    if (d) {
        // The option key wins over the mode, so a new clone point can be picked while stamping or
        // drawing.
        if (option || mode_ == 0)
            d->viewChooseClonePoint(this, p);
        else if (mode_ == 1)
            d->viewChooseStampPoint(this, p, pressure);
        else if (mode_ == 2)
            d->viewBeginDrawAtPoint(this, p, pressure);
    }
    // Runs after the delegate, so the marker is placed from the clone and stamp points as the
    // delegate leaves them.
    setCurrentPosition(p);
}

void VXCloneAndStampView::leftMouseDragged(QMouseEvent* e) {
    const ns::Point p = eventPoint(e);
    setCurrentPosition(p);
    // No region check here: a stroke dragged beyond the working region keeps reaching the
    // delegate.
    if (mode_ == 2)
        if (const auto d = cloneDelegate()) d->viewDrawToPoint(this, p, double(eventPressure_));
    adjustCursor();
}

void VXCloneAndStampView::leftMouseUp(QMouseEvent* e) {
    if (mode_ == 2) {
        // Sent wherever the button is released, inside the region or not, so that a stroke ending
        // outside it is still closed.
        if (const auto d = cloneDelegate()) d->viewEndDrawAtPoint(this, eventPoint(e));
    } else if (mode_ == 1) {
        adjustShadowpinVisibility();
    }
}
