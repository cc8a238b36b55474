// The two tools with a control of their own over the canvas: the free-transform frame, whose
// corners are the layer picture's corners on the canvas, and the clone-and-stamp overlay, which
// follows the clone processor's points and the visible region and applies the work as a layer.
#include <QNativeGestureEvent>
#include <numbers>
#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/Preview/Controllers/VXBeginDrawViewController/VXBeginDrawViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/Preview/Views/NSView+Additions/NSView+Extensions.h"
#include "Classes/Application/UserStories/Preview/Views/VXTransformControlView/VXTransformControlView.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/Categories/NSAffineTransform+Addition.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

namespace {

// In the clone and stamp handlers a point at exactly (0, 0) stands for a point that is not set.
// The test is exact, so (0, 0.5) counts as set.
bool isZeroPoint(ns::Point p) { return p.x == 0 && p.y == 0; }
bool isZeroSize(ns::Size s) { return s.width == 0 && s.height == 0; }

// |a − b| in single precision, as the settings show it.
double singlePrecisionDistance(ns::Point a, ns::Point b) {
    const float dx = float(a.x - b.x);
    const float dy = float(a.y - b.y);
    return double(std::sqrt(dx * dx + dy * dy));
}

}  // namespace

// ---- free transform ----

VXTransformControlView* VXPreviewViewController::transformView() {
    // Made on first use as a child of the controller's root view and hidden at once. The size
    // given here is provisional: adjustTransformView later lays the frame over the canvas.
    if (!transformView_) {
        QWidget* root = view();
        transformView_ = new VXTransformControlView(root);
        transformView_->setGeometry(0, 0, root->width(), root->height());
        transformView_->hide();
    }
    return transformView_;
}

// Asks for the current mode, while adjustTransformView accepts the mode being entered and shows
// the frame itself. Without an app state the frame is hidden.
void VXPreviewViewController::validateTransformViewVisibility() {
    auto state = appState();
    transformView()->setVisible(state && state->isCurrentMode({VXModeTransform}));
}

void VXPreviewViewController::configureTransformView() {
    VXTransformControlView* frame = transformView();
    frame->setControlPointColor(Qt::white);
    frame->setControlPointRadius(6);
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // The frame reports its input events here. The weak pointer lets the callback do nothing once
    // the controller is gone, as the frame may call it later.
    frame->setEventCallback([weak](QInputEvent* event) {
        auto self = weak.lock();
        if (!self) return;
        // The event type is checked before the cast, since gestureType() exists for native
        // gestures alone. A smart zoom goes to the canvas; everything else, a null event included,
        // reads the frame's corners again and updates the transform.
        const auto* gesture = event && event->type() == QEvent::NativeGesture ? static_cast<QNativeGestureEvent*>(event) : nullptr;
        if (gesture && gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            if (VXImageView* canvas = self->imageView()) canvas->smartZoom();
            return;
        }
        self->updateTransform();
    });
}

// Places the frame's corners where the layer's picture lies on the canvas. It does nothing until
// the transform mode has been configured, because the picture size and transform used below would
// not be ready.
void VXPreviewViewController::adjustTransformView() {
    auto state = appState();
    if (!state || !state->isToMode({VXModeTransform}) || !transformModeConfigured_) return;
    VXTransformControlView* frame = transformView();
    // Comes before the corners are computed: they are converted into the frame's own coordinates,
    // which depend on where the frame lies.
    if (VXImageView* canvas = imageView()) frame->setGeometry(canvas->geometry());
    frame->show();
    frame->raise();
    const double w = transformImageSize_.width, h = transformImageSize_.height;
    // Three corners are enough, because an affine transform is fixed by three points and the
    // fourth corner follows from them. The picture's origin is its bottom left, so the top corner
    // has y = h.
    frame->adjustParametersForPoints({
        {VXTransformControlView::TopLeft, convertPointFromTransformImageCoordinatesToTransformViewCoordinates({0, h})},
        {VXTransformControlView::BottomLeft, convertPointFromTransformImageCoordinatesToTransformViewCoordinates({0, 0})},
        {VXTransformControlView::BottomRight, convertPointFromTransformImageCoordinatesToTransformViewCoordinates({w, 0})},
    });
}

// Takes a point of the layer's picture through the layer transform to the canvas image, then to
// the canvas view, then to the frame. newTransformPoints goes the other way from the frame to the
// canvas image. Without sizes or a canvas it returns the zero point.
ns::Point VXPreviewViewController::convertPointFromTransformImageCoordinatesToTransformViewCoordinates(ns::Point p) {
    if (isZeroSize(transformImageSize_) || isZeroSize(canvasSize_)) return {};
    ns::AffineTransform t;
    if (affineTransform_)
        t = *affineTransform_;
    else
        t.scaleBy(canvasSize_.width / transformImageSize_.width, canvasSize_.height / transformImageSize_.height);
    VXImageView* canvas = imageView();
    if (!canvas) return {};
    const ns::Point inView = canvas->transformPointFromImageCoordinateSystem(t.transformPoint(p));
    return VXViewExtensions::convertPointFromView(transformView(), inView, canvas);
}

// Returns the frame's corners in canvas image coordinates, in the order top left, bottom left,
// bottom right. updateTransformWithNewPoints pairs them with the picture's corners by position and
// computeTransformedSize indexes them, so the order must not change.
std::vector<ns::Point> VXPreviewViewController::newTransformPoints() {
    VXTransformControlView* frame = transformView();
    VXImageView* canvas = imageView();
    std::vector<ns::Point> points;
    for (ns::Point p : {frame->absoluteTopLeft(), frame->absoluteBottomLeft(), frame->absoluteBottomRight()}) {
        const ns::Point inView = VXViewExtensions::convertPointFromView(canvas, p, frame);
        points.push_back(canvas ? canvas->transformPointToImageCoordinateSystem(inView) : inView);
    }
    return points;
}

// Finds the transform that carries the picture's three corners to the given points, which must
// come in the order of newTransformPoints.
void VXPreviewViewController::updateTransformWithNewPoints(const std::vector<ns::Point>& points) {
    const double w = transformImageSize_.width, h = transformImageSize_.height;
    const ns::AffineTransform t =
        NSAffineTransformAddition::affineTransformForTransformPoints({{0, h}, {0, 0}, {w, 0}}, points);
    // A layer without size, or a frame folded onto a line, has no transform to give; a NaN or
    // infinite one would reach the layer and the render.
    const ns::AffineTransformStruct& m = t.transformStruct();
    for (double v : {m.m11, m.m12, m.m21, m.m22, m.tX, m.tY})
        if (!std::isfinite(v)) {
            VXSLOG("the transform frame gives no transform; the layer keeps its own");
            return;
        }
    // Stored after the check above, so a refused frame leaves the previous transform in place both
    // here and in the layer.
    affineTransform_ = t;
    if (transformLayer_) transformLayer_->setAffineTransform(t);
}

void VXPreviewViewController::updateTransform() { updateTransformWithNewPoints(newTransformPoints()); }

// Measures the frame's sides rather than its bounding box, so rotation does not alter the size.
// With corners (-10, 25), (10, 10) and (40, 50) the width is the distance from (10, 10) to (40,
// 50), which is 50, and the height the distance to (-10, 25), which is 25.
ns::Size VXPreviewViewController::computeTransformedSize() {
    const std::vector<ns::Point> p = newTransformPoints();
    return {singlePrecisionDistance(p[1], p[2]), singlePrecisionDistance(p[1], p[0])};
}

void VXPreviewViewController::updateTransformSettings() {
    auto state = appState();
    if (!state) return;
    state->transformSettings().setSize(computeTransformedSize());
    // The frame gives its angle in radians and the settings take degrees: pi / 2 becomes 90.
    state->transformSettings().setAngle(transformView()->angle() * 180.0 / std::numbers::pi);
}

// ---- clone and stamp ----

VXCloneAndStampView* VXPreviewViewController::cloneAndStampView() {
    if (!cloneAndStampView_) {
        QWidget* root = view();
        cloneAndStampView_ = new VXCloneAndStampView(root);
        cloneAndStampView_->setGeometry(0, 0, root->width(), root->height());
        cloneAndStampView_->hide();
    }
    return cloneAndStampView_;
}

// The processor keeps its points in pixels of the cropped image, the overlay in its own view
// coordinates. The overlay's copy therefore goes stale when the canvas scrolls or zooms, and
// adjustCloneAndStampView converts it anew. Without a canvas the result is the zero point.
ns::Point VXPreviewViewController::clonePointFromCroppedImage(ns::Point pixel) {
    VXImageView* canvas = imageView();
    if (!canvas) return {};
    return VXViewExtensions::convertPointFromView(cloneAndStampView(),
                                                  canvas->transformPointFromCroppedImageCoordinateSystem(pixel), canvas);
}

// The inverse of clonePointFromCroppedImage, used for points that the user picks on the overlay
// before they go to the processor.
ns::Point VXPreviewViewController::croppedImagePointFromCloneView(ns::Point p) {
    VXImageView* canvas = imageView();
    if (!canvas) return {};
    return canvas->transformPointToCroppedImageCoordinateSystem(
        VXViewExtensions::convertPointFromView(canvas, p, cloneAndStampView()));
}

// Passes the point to the processor and leaves the overlay's mark alone; clonePointUpdated sets
// that from the processor's value.
void VXPreviewViewController::viewChooseClonePoint(VXCloneAndStampView*, ns::Point point) {
    if (beginDrawController_) beginDrawController_->view()->hide();
    if (cloneAndStampProcessor_) cloneAndStampProcessor_->setClonePoint(croppedImagePointFromCloneView(point));
}

void VXPreviewViewController::viewChooseStampPoint(VXCloneAndStampView* view, ns::Point point, double pressure) {
    // Set before drawing begins, so that the processor already has the stamp point when the stroke
    // starts.
    if (cloneAndStampProcessor_) cloneAndStampProcessor_->setStampPoint(croppedImagePointFromCloneView(point));
    // Choosing where to stamp stamps there at once.
    viewBeginDrawAtPoint(view, point, pressure);
}

void VXPreviewViewController::viewSmartZoom(VXCloneAndStampView* view) {
    if (view != cloneAndStampView_) return;
    if (VXImageView* canvas = imageView()) canvas->smartZoom();
}

void VXPreviewViewController::validateCloneAndStampViewVisibility() {
    auto state = appState();
    VXCloneAndStampView* overlay = cloneAndStampView();
    if (state && state->isToMode({VXModeClone})) {
        // The overlay takes every click over the canvas: made before the window had its size, it
        // would otherwise cover only the corner the first layout gave it.
        if (VXImageView* canvas = imageView()) overlay->setGeometry(canvas->geometry());
        // In hand mode the overlay is hidden so that the mouse reaches the canvas below.
        overlay->setVisible(!state->cloneAndStampSettings().isHandMode());
        // In Qt isVisible() stays false while a parent is hidden, even after setVisible(true), so
        // the overlay is raised just when it is really on screen.
        if (overlay->isVisible()) overlay->raise();
    } else {
        overlay->hide();
    }
}

void VXPreviewViewController::observeNotificationsFromCloneAndStampSettings(VXCloneAndStampSettings* settings) {
    if (!settings) return;
    // Calling this twice would otherwise register each handler twice, and a single apply would
    // then run twice.
    stopObservingNotificationsFromCloneAndStampSettings(settings);
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    const void* sender = vxIdentity(settings);
    auto observe = [&](const char* name, std::function<void(VXPreviewViewController&, VXCloneAndStampSettings&)> act) {
        // The settings are held by plain pointer, so these observations have to be cleared before
        // that object goes away. The controller is held weakly and may go first.
        cloneSettingsObservations_.push_back(center.addObserver(name, sender, [weak, settings, act](const ns::Notification&) {
            if (auto self = weak.lock()) act(*self, *settings);
        }));
    };
    observe(kVXCloneAndStampBrushRadiusDidChange,
            [](VXPreviewViewController& c, VXCloneAndStampSettings& s) { c.cloneAndStampView()->setBrushRadius(s.brushRadius()); });
    observe(kVXCloneAndStampSoftnessDidChange,
            [](VXPreviewViewController& c, VXCloneAndStampSettings& s) { c.cloneAndStampView()->setSoftness(s.softness()); });
    observe(kVXCloneAndStampOpacityDidChange,
            [](VXPreviewViewController& c, VXCloneAndStampSettings& s) { c.cloneAndStampView()->setOpacity(s.opacity()); });
    observe(kVXBrushControlPresetButtonPressedNotification,
            [](VXPreviewViewController& c, VXCloneAndStampSettings&) { c.cloneAndStampView()->showBrushCursor(); });
    // Registered without the helper because cloneAndStampDidApply takes the notification itself,
    // which the helper does not pass on.
    cloneSettingsObservations_.push_back(center.addObserver(kVXCloneAndStampDidApply, sender, [weak](const ns::Notification& n) {
        if (auto self = weak.lock()) self->cloneAndStampDidApply(n);
    }));
    observe(kVXCloneAndStampEraseModeDidChange, [](VXPreviewViewController& c, VXCloneAndStampSettings& s) {
        c.cloneAndStampView()->setEraseMode(s.isEraseMode());
        // The overlay and the processor each keep an erase mode of their own and must be switched
        // together, or the cursor would disagree with what a stroke does.
        if (c.cloneAndStampProcessor_) c.cloneAndStampProcessor_->setEraseMode(s.isEraseMode());
    });
    observe(kVXCloneAndStampHandModeDidChange, [](VXPreviewViewController& c, VXCloneAndStampSettings& s) {
        c.validateCloneAndStampViewVisibility();
        if (VXImageView* canvas = c.imageView()) {
            // Outside hand mode the overlay lies over the canvas, so the canvas is told to ignore
            // cursor invalidation. The flag is set before resetCursorRects so that the reset
            // already works with the new value.
            canvas->setIgnoresInvalidateCursor(!s.isHandMode());
            canvas->resetCursorRects();
        }
        if (c.cloneAndStampProcessor_) c.cloneAndStampProcessor_->cancelPreview();
    });
}

void VXPreviewViewController::stopObservingNotificationsFromCloneAndStampSettings(VXCloneAndStampSettings* settings) {
    // Clears the whole list whichever settings are passed; the pointer is checked only for null.
    if (settings) cloneSettingsObservations_.clear();
}

// Brings the overlay and the processor in line with the visible region. The geometry goes first,
// since the working region and both points are converted into the overlay's coordinates. Without a
// processor the overlay still gets its geometry, region and brush values.
void VXPreviewViewController::adjustCloneAndStampView() {
    VXCloneAndStampView* overlay = cloneAndStampView();
    VXImageView* canvas = imageView();
    if (canvas) overlay->setGeometry(canvas->geometry());
    if (canvas) overlay->setWorkingRegion(VXViewExtensions::convertRectFromView(overlay, canvas->frameForImageVisiblePart(), canvas));
    if (auto state = appState()) {
        overlay->setBrushRadius(state->cloneAndStampSettings().brushRadius());
        overlay->setSoftness(state->cloneAndStampSettings().softness());
    }
    if (!cloneAndStampProcessor_ || !canvas) return;
    overlay->setClonePoint(clonePointFromCroppedImage(cloneAndStampProcessor_->clonePoint()));
    overlay->setStampPoint(clonePointFromCroppedImage(cloneAndStampProcessor_->stampPoint()));
    // Region and size must both be set before updateResult, so that the result is made for what
    // the canvas shows now.
    cloneAndStampProcessor_->setRoi(canvas->croppedImageRegion());
    cloneAndStampProcessor_->setSize(canvas->croppedImageSize());
    cloneAndStampProcessor_->updateResult();
}

// The overlay's mode follows the points: 0 while no clone point is set, 1 once there is one, 2
// once there is a stamp point or drawing has begun. The zero point from the processor means that
// the clone point was cleared.
void VXPreviewViewController::clonePointUpdated(const ns::Notification&) {
    if (!cloneAndStampProcessor_) return;
    VXCloneAndStampView* overlay = cloneAndStampView();
    const ns::Point p = cloneAndStampProcessor_->clonePoint();
    if (isZeroPoint(p)) {
        overlay->setClonePoint({});
        overlay->setMode(0);
    } else {
        overlay->setClonePoint(clonePointFromCroppedImage(p));
        overlay->setMode(1);
    }
}

void VXPreviewViewController::stampPointUpdated(const ns::Notification& notification) {
    // The sender is compared by identity, so notifications from another clone processor do not
    // move this overlay.
    if (!cloneAndStampProcessor_ || notification.object != vxIdentity(cloneAndStampProcessor_.get())) return;
    VXCloneAndStampView* overlay = cloneAndStampView();
    const ns::Point p = cloneAndStampProcessor_->stampPoint();
    if (isZeroPoint(p)) {
        overlay->setStampPoint({});
        // Losing the stamp point goes back to mode 1 rather than 0: the clone point stays and a
        // new stamp point can be chosen.
        overlay->setMode(1);
    } else {
        overlay->setStampPoint(clonePointFromCroppedImage(p));
        overlay->setMode(2);
    }
}

void VXPreviewViewController::cloneHistoryUpdated(const ns::Notification& notification) {
    if (!cloneAndStampProcessor_ || notification.object != vxIdentity(cloneAndStampProcessor_.get())) return;
    // The overlay is reset when the history change leaves both points at zero. With a clone point
    // of (120, 80) and no stamp point nothing happens here.
    if (!isZeroPoint(cloneAndStampProcessor_->clonePoint()) || !isZeroPoint(cloneAndStampProcessor_->stampPoint())) return;
    VXCloneAndStampView* overlay = cloneAndStampView();
    overlay->setClonePoint({});
    overlay->setStampPoint({});
    overlay->setMode(0);
}

// Switches to mode 2 without looking at the points, because a stroke has already begun.
void VXPreviewViewController::beginDrawInCloneAndStamp(const ns::Notification& notification) {
    if (!cloneAndStampProcessor_ || notification.object != vxIdentity(cloneAndStampProcessor_.get())) return;
    cloneAndStampView()->setMode(2);
}

// Turns the clone work into a layer above the active one and then leaves the tool. Without enough
// changes there is nothing to build, so the transition is released at once and no progress sheet
// appears.
void VXPreviewViewController::cloneAndStampDidApply(const ns::Notification&) {
    auto state = appState();
    if (!cloneAndStampProcessor_ || !cloneAndStampProcessor_->enoughChangesForApply()) {
        if (state) state->transitRelease(vxTransitLabel());
        return;
    }
    QWidget* window = view() ? view()->window() : nullptr;
    VXProgress::beginProgressForWindow(window, VXSLocalization::localizedStringForKey("Processing..."));
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    // The layer arrives in a completion, and the window may be destroyed before that. QPointer
    // then becomes null instead of dangling.
    QPointer<QWidget> sheetWindow = window;
    cloneAndStampProcessor_->createResultingLayerWithCompletion([weak, sheetWindow](const std::shared_ptr<VXIPLayer>& layer) {
        auto self = weak.lock();
        if (!self) return;
        const auto editor = self->editor();
        auto state = self->appState();
        // Done before historyManager() is asked for below, and also when no layer came, so the
        // alternate history does not outlast the clone work.
        if (editor) editor.setAlternateHistoryManager(nullptr);
        const auto& processor = self->workingProcessor_;
        // A result without a layer adds nothing and must not leave an apply step over nothing;
        // the sheet and the transition still end.
        if (layer && processor) {
            if (editor)
                if (auto history = editor.historyManager())
                    history->registerHistoryWithActionName("Clone And Stamp: Apply");
            const auto layers = processor->layers();
            const auto at = std::find(layers.begin(), layers.end(), processor->activeLayer());
            // The new layer goes directly after the active one: with layers A, B, C and B active,
            // B is at 0-based position 1 and the index is 2, between B and C. If the active layer
            // is not in the list, the index is 3 and the layer goes to the end.
            const std::size_t index = at == layers.end() ? layers.size() : std::size_t(at - layers.begin()) + 1;
            processor->addLayer(layer, index);
            layer->setName(VXSLocalization::localizedStringForKey("Clone & Stamp"));
            const auto& crop = processor->cropDescription();
            // Applied just when a crop really changes the picture; with no crop or an identity
            // crop the layer keeps its default texture scaling.
            if (crop && !crop->isIdentity()) layer->setTextureScaleMode(1, true, false);
            // Comes after addLayer, so that the active layer is one the processor already holds.
            processor->setActiveLayer(layer);
        } else {
            VXSLOG("the clone work brought no layer; nothing was applied");
        }
        VXProgress::endProgressForWindow(sheetWindow);
        // Released on both paths, with or without a layer, and after the sheet has ended.
        if (state) state->transitRelease(vxTransitLabel());
    });
}
