// Pointer, pen and key input of the canvas: what each mode does on press, drag and release,
// space-bar hand mode, and the cursor during drags.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <cmath>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXCropSide/VXCropSide.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"

namespace {

// Half-open: a point on the left or bottom edge is in, one on the right or top edge is out.
bool inside(const ns::Rect& r, ns::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// Offsets of -100 at the left or bottom edge, 0 at the centre, 100 at the right or top edge.
ns::Point vignetteOffset(ns::Point p, ns::Size size) {
    // An empty picture gives (0, 0), the centre. A click at x = 300 in a picture 400 wide gives
    // 300 * 200 / 400 - 100 = 50.
    if (!(size.width > 0 && size.height > 0)) return {};
    return {p.x * 200 / size.width - 100, p.y * 200 / size.height - 100};
}

}  // namespace

void VXImageView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        rightMouseDown(e);
        return;
    }
    if (e->button() == Qt::LeftButton && e->type() == QEvent::MouseButtonPress) clickCount_ = 1;
    VXSMouseEventTrackingView::mousePressEvent(e);
}

// By now the first press of the pair has been released with a count of 1, so in idle or hand mode
// an unmoved first click has already run smartZoom. The count of 2 makes leftMouseUp turn to the
// delegate's double-click handler instead.
void VXImageView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt reports the second press of a double click as its own event.
    if (e->button() == Qt::LeftButton) clickCount_ = 2;
    VXSMouseEventTrackingView::mousePressEvent(e);
}

void VXImageView::tabletEvent(QTabletEvent* e) {
    const QEvent::Type type = e->type() == QEvent::TabletPress     ? QEvent::MouseButtonPress
                              : e->type() == QEvent::TabletRelease ? QEvent::MouseButtonRelease
                                                                   : QEvent::MouseMove;
    if (type == QEvent::MouseMove && !tabletDown_) {
        e->ignore();  // hovering pens move the pointer as a mouse would
        return;
    }
    QMouseEvent mouse(type, e->position(), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
    // The pressure travels beside the mouse event in this field. It has to be set before the
    // handlers run, because a press in draw mode draws its first point at once.
    eventPressure_ = float(e->pressure());
    if (type == QEvent::MouseButtonPress) {
        tabletDown_ = true;
        mousePressEvent(&mouse);
    } else if (type == QEvent::MouseButtonRelease) {
        tabletDown_ = false;
        mouseReleaseEvent(&mouse);
    } else {
        VXSMouseEventTrackingView::mouseMoveEvent(&mouse);
    }
    // Back to 1.0, which leftMouseDragged takes to mean a mouse; otherwise the next mouse stroke
    // would use the pen's last pressure. Accepting the event keeps Qt from sending a mouse event
    // for the same pen action.
    eventPressure_ = 1.0f;
    e->accept();
}

void VXImageView::leftMouseDown(QMouseEvent* e) {
    const auto d = imageViewDelegate();
    if (d && d->isImageViewPassMouseEvent(this)) return;
    // Qt reports the Control key of macOS as Meta, so a Control-click there takes the right
    // button's road.
    if (e->modifiers() & Qt::MetaModifier) {
        rightMouseDown(e);
        return;
    }
    const ns::Point p = convertFromWidget(e->position());
    // Kept in widget coordinates, where y runs down; leftMouseDragged takes its deltas from this,
    // and panByDrag subtracts the y part.
    lastDragPosition_ = e->position();
    movedSinceDown_ = false;
    if (mode_ == VXImageViewModeCrop) {
        // Start and previous location begin as the same point, in the rotating layer's
        // coordinates, and the rotation and rectangle are saved as they are before the drag
        // changes them.
        const ns::Point q = rotatingLayer_->convertPointFromLayer(p, layer_.get());
        cropLayer_->setStartDragLocation(q);
        cropLayer_->setPrevDragLocation(q);
        cropLayer_->saveRotationAndRelativeRect();
        setDragging(true);
        validateCursorForLeftMouseDragged(e);
        return;
    }
    if (mode_ == VXImageViewModeVignetteCenter) {
        // The delegate gets the click measured twice, against the cropped picture and against the
        // whole one; the two differ as soon as there is a crop.
        const ns::Point c = transformPointToCroppedImageCoordinateSystem(p);
        const ns::Point i = transformPointToImageCoordinateSystem(p);
        if (d)
            d->imageViewDidVignetteClick(this, vignetteOffset(c, croppedImageLayer_->oBounds().size),
                                         vignetteOffset(i, originalImageLayer_->oBounds().size));
        return;
    }
    if (!navigationEnabled_) return;
    if ((mode_ == VXImageViewModeIdle || mode_ == VXImageViewModeHand) && !dragging_ &&
        croppedImageLayer_->isImageMoveable()) {
        setDragging(true);
        validateCursorForLeftMouseDragged(e);
        if (syncView_) {
            syncView_->dragging_ = true;
            syncView_->invalidateCursorRects();
        }
        return;
    }
    if (mode_ == VXImageViewModeDraw) {
        const ns::Point q = rotatingLayer_->convertPointFromLayer(p, layer_.get());
        // A press outside the action area starts no stroke: dragging_ stays false, and
        // leftMouseDragged then draws nothing.
        if (!inside(currentActionRect(), q)) return;
        setDragging(true);
        if (d) d->imageViewDidBeginDrawing(this);
        leftMouseDragged(e);  // the press is the stroke's first point
    }
}

void VXImageView::leftMouseDragged(QMouseEvent* e) {
    validateCursorForLeftMouseDragged(e);
    const auto d = imageViewDelegate();
    if (d && d->isImageViewPassMouseEvent(this)) return;
    const ns::Point p = convertFromWidget(e->position());
    const QPointF delta = e->position() - lastDragPosition_;
    lastDragPosition_ = e->position();
    // An event at the same spot does not count as movement, so a jittery press can still end as a
    // click.
    if (delta.manhattanLength() > 0) movedSinceDown_ = true;
    if (mode_ == VXImageViewModeCrop) {
        // The crop layer proposes a description and the delegate decides. Without a delegate, or
        // when it answers no, nothing is applied and the frame stays where it is.
        const auto D = cropLayer_->dragForLocation(p, originalImageLayer_.get());
        if (D && d && d->imageViewDidModifyCropDescription(this, D)) {
            cropLayer_->applyCurrentDescription();
            performCropValidationsAndDisplay();
            regionDidChange();
            validateCursorForLeftMouseDragged(e);
        }
    } else {
        if (!navigationEnabled_) return;
        if (mode_ == VXImageViewModeHand || (mode_ == VXImageViewModeIdle && dragging_)) {
            panByDrag(delta.x(), delta.y());
        } else if (mode_ == VXImageViewModeDraw && dragging_) {
            const float t = eventPressure_;
            // A mouse, or a pen without pressure: the trackpad's last pressure, softened.
            const bool sensitive = t != 1.0f;
            // With pressure_ at 0.25 a mouse draws at 0.5, while a pen at 0.25 is passed on as
            // 0.25. A pen at exactly 1.0 takes the mouse's branch.
            const double pressure = sensitive ? double(t) : std::sqrt(pressure_);
            if (d) d->imageViewDidDrawAtRelatedPoint(this, relativePointForEvent(e), pressure, sensitive);
        }
        invalidateCursorRects();
    }
    // Updated last, so that dragForLocation above still finds the previous event's point in the
    // layer.
    cropLayer_->setPrevDragLocation(rotatingLayer_->convertPointFromLayer(p, layer_.get()));
}

void VXImageView::leftMouseUp(QMouseEvent* e) {
    const auto d = imageViewDelegate();
    if (mode_ == VXImageViewModeCrop) {
        setDragging(false);
        cropLayer_->setIsAdjustingRotation(false);
        cropLayer_->saveRotationAndRelativeRect();
        invalidateCursorRects();
        return;
    }
    if (mode_ == VXImageViewModePipette) {
        // The colour is picked on release, not on press. The point is not limited to the picture,
        // so the delegate can receive one outside it.
        if (d) d->imageViewDidPipetClickAtPoint(this, transformPointToImageCoordinateSystem(convertFromWidget(e->position())));
        return;
    }
    if (!navigationEnabled_) return;
    if (mode_ == VXImageViewModeDraw) {
        if (d) d->imageViewDidEndDrawing(this);
        setDragging(false);
        invalidateCursorRects();
    } else if (dragging_) {
        // The drag has to end before the cursor is worked out again, because cursorForCurrentState
        // returns the cached drag cursor while dragging_ is set.
        setDragging(false);
        invalidateCursorRects();
        if (syncView_) {
            syncView_->setDragging(false);
            syncView_->invalidateCursorRects();
        }
        bool refresh = false;
        if (mode_ == VXImageViewModeIdle) {
            refresh = true;
        } else if (mode_ == VXImageViewModeHand && !moveEnabledBySpacebar_) {
            // This is also how a space-bar hand mode ends when the key came up in mid-drag: keyUp
            // then merely clears the flag and leaves the mode to this branch.
            setMode(lastMode_);  // the drag ends hand mode
            refresh = true;
        } else if (mode_ == VXImageViewModeHand) {
            refresh = lastMode_ == VXImageViewModeIdle || lastMode_ == VXImageViewModeDraw;
        }
        // panByDrag takes the preview layer off at the first move. If it is still attached,
        // nothing moved and the render on show still fits.
        if (refresh && !(previewLayer_ && isAttached(previewLayer_.get()))) {
            regionDidChange();
            if (syncView_ && !sendingSyncEvents_) syncView_->regionDidChange();
        }
    }
    // A press and release without movement is a click; the end of a pan is not.
    if (clickCount_ == 1 && !movedSinceDown_ && (mode_ == VXImageViewModeIdle || mode_ == VXImageViewModeHand))
        smartZoom();
    else if (clickCount_ == 2 && d && d->respondsToDidEventDoubleClick())
        d->imageViewDidEventDoubleClick(this, e);
}

void VXImageView::rightMouseDown(QMouseEvent* e) {
    if (mode_ == VXImageViewModeCrop) return;
    const bool in = inside(frameForImageVisiblePart(), convertFromWidget(e->position()));
    if (const auto d = imageViewDelegate()) d->imageViewDidReceiveRightClickInsidePreview(this, e, in);
}

bool VXImageView::isEventSpaceBar(const QKeyEvent* e, bool* mouseInside) const {
    // A key event carries no position, so the pointer's global place is compared with the view's
    // global rectangle.
    if (mouseInside) *mouseInside = QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos());
    return e && e->text() == QStringLiteral(" ");
}

void VXImageView::keyDown(QKeyEvent* e) {
    bool mouseInside = false;
    const bool space = isEventSpaceBar(e, &mouseInside);
    const auto d = imageViewDelegate();
    if (space && mouseInside && navigationEnabled_ && d && d->imageViewShouldNavigateWithSpaceBar(this)) {
        // When hand mode is already on, the key is swallowed and the flag left alone, so that
        // letting go of the space bar does not end a hand mode that was entered some other way.
        if (mode_ != VXImageViewModeHand) {
            d->imageViewDidEventSpaceBar(this, e);
            moveEnabledBySpacebar_ = true;
            if (syncView_) syncView_->moveEnabledBySpacebar_ = true;
            setMode(VXImageViewModeHand);
        }
        e->accept();
        return;
    }
    VXSMouseEventTrackingView::keyPressEvent(e);
}

void VXImageView::keyUp(QKeyEvent* e) {
    const bool space = isEventSpaceBar(e, nullptr);
    if (!dragging_) {
        if (space && moveEnabledBySpacebar_ && navigationEnabled_) {
            if (const auto d = imageViewDelegate()) d->imageViewDidEventSpaceBar(this, e);
            moveEnabledBySpacebar_ = false;
            if (syncView_) syncView_->moveEnabledBySpacebar_ = false;
            // Relies on lastMode_ still naming the mode from before the hand; setMode overwrites
            // it on every real change.
            setMode(lastMode_);
            regionDidChange();
        }
        VXSMouseEventTrackingView::keyReleaseEvent(e);
        return;
    }
    if (space && moveEnabledBySpacebar_) {
        // The hand mode ends with the drag.
        moveEnabledBySpacebar_ = false;
        if (syncView_) syncView_->moveEnabledBySpacebar_ = false;
        e->accept();
        return;
    }
    VXSMouseEventTrackingView::keyReleaseEvent(e);
}

void VXImageView::keyPressEvent(QKeyEvent* e) { keyDown(e); }

void VXImageView::keyReleaseEvent(QKeyEvent* e) {
    // A held key repeats as release and press pairs; only the real release counts.
    if (e->isAutoRepeat() && isEventSpaceBar(e, nullptr)) {
        e->accept();
        return;
    }
    keyUp(e);
}

void VXImageView::validateCursorForLeftMouseDragged(QMouseEvent* e) {
    const ns::Point p = convertFromWidget(e->position());
    if (inside(frameForOverlayerWithCursorSizeCorrection(), p)) {
        const QCursor c = cursorForCurrentState();
        // Picture cursors all share one shape value, so the pixmap's key is compared too;
        // setCursor is skipped when neither differs.
        if (cursor().shape() != c.shape() || c.pixmap().cacheKey() != cursor().pixmap().cacheKey()) setCursor(c);
    } else if (cursor().shape() != Qt::ArrowCursor) {
        setCursor(Qt::ArrowCursor);
    }
}
