/*
 * Shows the edited picture as a tree of layers: a root that fills the view, a layer in it that
 * carries the orientation, and inside that the whole picture, the cropped picture, the sharp
 * preview and the masks. Zooming and panning change the cropped picture's transform and position;
 * a changed region drops the preview and tells the delegate, which can then supply a new render
 * through updatePreviewWithImage. The tree is painted by the widget itself or by an OpenGL
 * surface. A linked view can be kept at the same place and zoom, with one of the pair marked as
 * the sender.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <utility>
#include <cmath>
#include <numbers>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer/VXTransformableIPLayer.h"
#include "Classes/Common/Categories/NSCursor+BrushCursor.h"
#include "Classes/Common/Categories/NSCursor+ImageSizePopup.h"
#include "Classes/Common/VXImagePrepareCGImageOperation.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXArrowCursorView/VXCustomCursorProtocol.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

namespace {

constexpr double kAnimationDuration = 0.2;

// Touching edges count as contained, so a rectangle contains itself; containsPoint below leaves
// out the right and top edges.
bool contains(const ns::Rect& outer, const ns::Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

bool containsPoint(const ns::Rect& r, ns::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

ns::Point centre(const ns::Rect& r) { return {r.midX(), r.midY()}; }

// Maps EXIF orientation values to transforms in y-up space, where a negative angle turns
// clockwise: 6 is a quarter turn clockwise. Values 5 to 8 include a quarter turn and go together
// with the swapped bounds in layoutRotatingLayer. Unknown values leave the picture upright.
ns::Transform3D orientationTransform(uint64_t o) {
    using T = ns::Transform3D;
    const T flip = T::makeScale(1, -1, 1);
    switch (o) {
        case 2: return T::makeScale(-1, 1, 1);
        case 3: return T::makeScale(-1, -1, 1);
        case 4: return flip;
        case 5: return flip.rotated(std::numbers::pi / 2);
        case 6: return T::makeRotation(-std::numbers::pi / 2);
        case 7: return flip.rotated(-std::numbers::pi / 2);
        case 8: return T::makeRotation(std::numbers::pi / 2);
        default: return T::identity();
    }
}

// Before the layers are composited, those marked for display redraw first.
void displayTree(ns::Layer& layer) {
    layer.displayIfNeeded();
    for (const auto& s : layer.sublayers()) displayTree(*s);
}

}  // namespace

// The OpenGL road: a surface that paints the whole tree (the GL preview natively, at its place),
// so that nothing drawn above the preview is covered. Mouse input passes through to the view.
class VXImageView::GLSurface final : public QOpenGLWidget {
public:
    explicit GLSurface(VXImageView* view) : QOpenGLWidget(view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintGL() override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        // Layers are laid out with y up while QPainter counts down, so the origin moves to the
        // bottom edge and the axis is turned over.
        p.translate(0, height());
        p.scale(1, -1);
        displayTree(*view_->layer_);
        view_->layer_->render(p);
        p.end();
        // Each frame asks for one more while an animation is left, about every 16 ms, so the
        // redrawing stops by itself when the last one ends.
        if (!view_->croppedImageLayer_->animationKeys().empty()) {
            QPointer<GLSurface> self(this);
            QTimer::singleShot(16, this, [self] {
                if (self) self->update();
            });
        }
    }

private:
    VXImageView* view_;
};

class VXImageView::PreviewDelegate final : public VXPreviewLayerDelegate {
public:
    explicit PreviewDelegate(VXImageView* view) : view_(view) {}
    bool previewLayerShoulApplyMagnificationFilterNearest(const void* layer) override {
        return view_ && view_->previewLayerShoulApplyMagnificationFilterNearest(layer);
    }
    // Turns null when the view is destroyed; the question above is then answered with false.
    QPointer<VXImageView> view_;
};

// Mouse moves anywhere in the application while crop mode lasts; every event passes on unchanged.
class VXImageView::CropMonitor final : public QObject {
public:
    explicit CropMonitor(VXImageView* view) : view_(view) { qApp->installEventFilter(this); }
    ~CropMonitor() override {
        // The monitor can outlive the application object during shutdown, and qApp is null then.
        if (qApp) qApp->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // Moves only: with a button held it is a drag, and the side being dragged must stay.
        if (event->type() == QEvent::MouseMove && view_ && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
            view_->cropMonitorMouseMoved(static_cast<QMouseEvent*>(event)->globalPosition());
        return false;
    }

private:
    QPointer<VXImageView> view_;
};

// Moves the anchor without moving the picture: the position shifts by the transformed distance
// between the old and the new anchor. A layer 200 by 100 at scale 2, centred on (100, 100), covers
// (-100, 0) to (300, 200); setting the anchor to (0, 0) gives the position (-100, 0), the same
// corner.
void SetAnchorPointAdjustingPosition(ns::Layer& layer, double x, double y) {
    const ns::Size s = layer.bounds().size;
    const ns::Point a = layer.anchorPoint();
    const ns::Point now = layer.transform().applyAffine({s.width * x, s.height * y});
    const ns::Point old = layer.transform().applyAffine({s.width * a.x, s.height * a.y});
    const ns::Point p = layer.position();
    layer.setPosition({p.x - old.x + now.x, p.y - old.y + now.y});
    layer.setAnchorPoint({x, y});
}

VXImageView::VXImageView(QWidget* parent) : VXSMouseEventTrackingView(parent) {}

// Construction has two steps: the constructor builds no image layers, and most methods need them,
// so a view should be created through here.
VXImageView* VXImageView::initWithUseOpenGLFlag(bool useOpenGL, QWidget* parent) {
    auto* view = new VXImageView(parent);
    view->commonInitUseOpenGL(useOpenGL);
    return view;
}

bool VXImageView::canUseOpenGL() {
    // The platform Qt runs on decides, not the environment: offscreen makes GL contexts over GLX
    // whenever DISPLAY is set, yet cannot show a QOpenGLWidget, whose first flush then crashes.
    const QString platform = QGuiApplication::platformName();
    if (platform != "xcb" && !platform.startsWith("wayland") && !platform.startsWith("eglfs")) return false;
    // A real context is made and bound as a trial; both objects are gone again on return.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    return context.create() && context.makeCurrent(&surface);
}

// Builds the layer tree. The order matters: the rotating layer is laid out before the image layers
// join it, the cropped picture is added after the whole one and so lies above it, and the preview,
// compare and mask layers stay unattached until there is something to show in them.
void VXImageView::commonInitUseOpenGL(bool g) {
    navigationEnabled_ = true;
    cropLayer_ = std::make_shared<VXCropLayer>();
    layer_->setAnchorPoint({0, 0});
    layer_->setBounds(ns::Rect(0, 0, width(), height()));
    layer_->setContentsScale(backingScaleFactor());
    orientation_ = 1;
    rotatingLayer_ = std::make_shared<ns::Layer>();
    layer_->addSublayer(rotatingLayer_);
    layoutRotatingLayer();
    originalImageLayer_ = std::make_shared<VXOriginalImageLayer>();
    rotatingLayer_->addSublayer(originalImageLayer_);
    cropLayer_->setOriginalImageLayer(originalImageLayer_);
    croppedImageLayer_ = std::make_shared<VXCroppedImageLayer>();
    validateZoomInAvailability();
    // minScale asks croppedImageLayer_ for its fit scale, so this cannot run before that layer
    // exists.
    validateZoomOutAvailability();
    useOpenGL_ = g;
    if (g) {
        auto gl = std::make_shared<VXPreviewGLLayer>();
        previewDelegate_ = std::make_shared<PreviewDelegate>(this);
        gl->setPreviewDelegate(previewDelegate_);
        // A plain pointer to the same object that previewLayer_ owns; the two have to be set and
        // cleared together.
        previewProtocol_ = gl.get();
        previewLayer_ = gl;
        // Without a context the same tree paints on the raster road, the texture's floats with it.
        if (canUseOpenGL()) {
            // From here on this pointer, not useOpenGL_, decides who paints: requestRepaint,
            // paintEvent and resizeEvent all test it.
            glSurface_ = new GLSurface(this);
            glSurface_->setGeometry(rect());
        }
    } else {
        auto raster = std::make_shared<VXPreviewLayer>();
        previewProtocol_ = raster.get();
        previewLayer_ = raster;
    }
    quickCompareLayer_ = std::make_shared<VXPreviewLayer>();
    maskPreviewLayer_ = std::make_shared<VXPreviewLayer>();
    lowResMaskPreviewLayer_ = std::make_shared<VXPreviewLayer>();
    for (ns::Layer* l : {static_cast<ns::Layer*>(croppedImageLayer_.get()), static_cast<ns::Layer*>(originalImageLayer_.get()),
                         previewLayer_.get(), static_cast<ns::Layer*>(quickCompareLayer_.get())}) {
        l->setShadowColor(QColor::fromRgbF(0, 0, 0, 1));
        l->setShadowOpacity(1.0);
    }
    addShadow(*previewLayer_, 0);
    addShadow(*quickCompareLayer_, 0);
    layer_->setMasksToBounds(true);
    rotatingLayer_->addSublayer(croppedImageLayer_);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    observations_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
        VXCursorDidChangeNotification, nullptr, [this](const ns::Notification&) { invalidateCursorRects(); }));
    pressure_ = 1.0;
    // Any change in the tree leads to a repaint request. The handler captures the view and is
    // removed again in the destructor.
    layer_->setChangeHandler([this] { requestRepaint(); });
    profileWatch_ = std::make_unique<ns::ScreenProfileWatch>(this, [this] { displayProfileDidChange(); });
    displayProfile_ = profileWatch_->profile();
    // Everything that follows the display's scale starts from the window's.
    viewDidChangeBackingProperties();
}

// Everything that could call back into the view goes first: the profile watch, the crop monitor,
// the notifications and the layers' change handler. The layers are released after that.
VXImageView::~VXImageView() {
    *alive_ = false;
    profileWatch_.reset();
    removeCropMonitor();
    observations_.clear();
    layer_->setChangeHandler({});
    if (auto* gl = dynamic_cast<VXPreviewGLLayer*>(previewLayer_.get()); gl && glSurface_) {
        // The texture belongs to the surface's context.
        glSurface_->makeCurrent();
        previewLayer_->removeFromSuperlayer();
        // Cleared before the layer it points into is released.
        previewProtocol_ = nullptr;
        previewLayer_.reset();
        glSurface_->doneCurrent();
    }
}

// Wraps an engine image for the display's current colour profile. Pictures already handed to
// layers keep the old conversion, so displayProfileDidChange has to hand them over again.
std::shared_ptr<VXCanvasImage> VXImageView::canvas(const VXImageRef& image) const {
    return VXCanvasImage::withEngineImage(image, displayProfile_);
}

void VXImageView::setImageViewDelegate(const std::shared_ptr<VXImageViewDelegate>& d) {
    delegate_ = d;
    setDelegate(d);
}

double VXImageView::viewContentsScale() const {
    const double s = layer_->contentsScale();
    return s > 0 ? s : 1.0;
}

double VXImageView::backingScaleFactor() const {
    // A scale set by hand wins over the widget's, and a change of screen is then ignored as well.
    if (backingScaleOverride_) return *backingScaleOverride_;
    const double r = devicePixelRatioF();
    return r > 0 ? r : 1.0;
}

void VXImageView::setBackingScaleFactor(double scale) {
    // Written this way round so that NaN is refused along with zero and negative values.
    if (!(scale > 0)) return;
    backingScaleOverride_ = scale;
    viewDidChangeBackingProperties();
}

void VXImageView::requestRepaint() {
    if (glSurface_)
        glSurface_->update();
    else
        update();
}

// --- Images in --------------------------------------------------------------------------------

void VXImageView::setPreviewImage(const VXImageRef& image, const ns::Rect& changedRect) {
    updatePreviewWithImage(image, changedRect);
}

// An empty rectangle stands for the whole picture and replaces previewImage_. A partial update
// leaves it alone and counts only while a whole preview is held: after a region change has cleared
// it, late parts of the old render end at the test below.
void VXImageView::updatePreviewWithImage(const VXImageRef& image, const ns::Rect& r) {
    if (r == ns::Rect()) previewImage_ = image;
    if (!previewImage_) {
        hidePreviewLayer();
        return;
    }
    setPreviewLayerImage(image, r);
    // A whole preview that arrives during a pan waits, detached, until the pan ends.
    if (r == ns::Rect() && (!dragging_ || mode_ == VXImageViewModeDraw) && !isAttached(transformBackground_.get()))
        showPreviewLayer();
}

void VXImageView::setPreviewLayerImage(const VXImageRef& image, const ns::Rect& inRect) {
    if (!previewProtocol_) return;
    previewProtocol_->updateWithImage(canvas(image), inRect);
}

void VXImageView::setProcessedNotCroppedLowResImage(const VXImageRef& image) {
    // While the layer is hidden the picture is merely stored; setMode draws the layer from it when
    // crop mode begins.
    processedNotCropedLowResImage_ = image;
    if (!originalImageLayer_->isHidden())
        originalImageLayer_->setContents(image ? canvas(image)->CGImage() : QImage());
}

void VXImageView::setProcessedCroppedLowRes(const VXImageRef& image, bool afterTransform) {
    // The transform layers come off in the same call that sets the new cropped picture, so the
    // untransformed picture does not show in between.
    if (afterTransform && transformBackground_) {
        transformBackground_->removeFromSuperlayer();
        transformBackground_.reset();
        transformMaskLayer_.reset();
        transformedLayer_.reset();
    }
    croppedImageLayer_->setContents(image ? canvas(image)->CGImage() : QImage());
    croppedPreview_ = image;
}

void VXImageView::setQuickCompareImage(const VXImageRef& image) {
    if (image == quickCompareImage_) return;
    quickCompareImage_ = image;
    adjustPreviewLayerGeometry(*quickCompareLayer_);
    reloadQuickCompareLayer();
}

// Prepares the compare picture on an operation and brings it to the layer on the main queue. Since
// other pictures may be set meanwhile, the result carries its image and is dropped when that is no
// longer the current one.
void VXImageView::reloadQuickCompareLayer() {
    if (!quickCompareImage_) return;
    const VXImageRef image = quickCompareImage_;
    auto op = VXImagePrepareCGImageOperation::operationWithImages({image});
    std::weak_ptr<ns::Operation> weakOp = op;
    std::weak_ptr<bool> alive = alive_;
    QPointer<VXImageView> self(this);
    // Copied now, because the completion block runs away from the main thread and must not read
    // the view's field.
    const ns::DisplayProfileRef display = displayProfile_;
    op->setCompletionBlock([weakOp, alive, self, image, display] {
        const auto operation = weakOp.lock();
        if (!operation || operation->isCancelled()) return;
        // The raster too is made here, away from the main thread.
        auto prepared = VXCanvasImage::withEngineImage(image, display);
        // Called for its effect: the conversion happens once, on first use, so doing it here
        // spares the main thread the work later.
        prepared->CGImage();
        ns::MainQueue::async([alive, self, image, prepared] {
            // The view may be gone by now, or a newer compare picture may have been set; showing
            // this one would then bring back a stale picture.
            if (alive.expired() || !self || self->quickCompareImage_ != image) return;
            self->quickCompareLayer_->updateWithImage(prepared, ns::Rect());
            self->showQuickCompareLayer();
        }, ns::MainQueue::RunInline);
    });
    VXImagePrepareCGImageOperation::performQueuedOperation(op);
}

void VXImageView::setCompareVisible(bool v) {
    if (v == compareVisible_) return;
    // Stored before the layers change, because showQuickCompareLayer refuses while this is false.
    compareVisible_ = v;
    if (mode_ != VXImageViewModeCrop) {
        if (v) {
            hidePreviewLayer();
            showQuickCompareLayer();
        } else {
            hideQuickCompareLayer();
            showPreviewLayer();
        }
        return;
    }
    const auto d = imageViewDelegate();
    const VXImageRef unedited = d ? d->originalPreviewImageForImageView(this) : nullptr;
    // In crop mode the comparison swaps the contents of the whole-picture layer, since the
    // preview-type layers are not shown there. Without an unedited picture the contents stay as
    // they are, though the flag has changed.
    if (!unedited) return;
    const VXImageRef shown = v ? unedited : processedNotCropedLowResImage_;
    originalImageLayer_->setContents(shown ? canvas(shown)->CGImage() : QImage());
}

void VXImageView::setMaskPreview(const VXImageRef& image, const ns::Rect& changedRect) {
    maskPreview_ = image;
    maskPreviewLayer_->updateWithImage(canvas(image), changedRect);
    validateMaskPreviewLayerVisibility();
}

void VXImageView::updateLowResMaskPreviewWithImage(const VXImageRef& image, const ns::Rect& inRect) {
    // A whole mask replaces the stored one and may change size, so the geometry and visibility are
    // worked out again; a partial update goes straight to the layer.
    if (inRect == ns::Rect()) {
        lowResMaskPreview_ = image;
        adjustLowResMaskPreviewLayerGeometry();
        validateLowResMaskPreviewLayerVisibility();
    }
    lowResMaskPreviewLayer_->updateWithImage(canvas(image), inRect);
}

void VXImageView::setShowMask(bool show) {
    if (show == showMask_) return;
    showMask_ = show;
    validateMaskPreviewLayerVisibility();
}

// --- Visibility --------------------------------------------------------------------------------

bool VXImageView::isAttached(const ns::Layer* layer) const { return layer && layer->superlayer() != nullptr; }

// Puts the layer above the pictures but below the mask preview when that is attached, so that the
// mask stays on top.
void VXImageView::attachAboveImages(const std::shared_ptr<ns::Layer>& layer) {
    if (isAttached(maskPreviewLayer_.get()) && maskPreviewLayer_->superlayer() == rotatingLayer_)
        rotatingLayer_->insertSublayerBelow(layer, maskPreviewLayer_.get());
    else
        rotatingLayer_->addSublayer(layer);
}

void VXImageView::validateCroppedImageLayer() {
    // The cropped picture is hidden while a layer above takes its place, and in crop mode, where
    // the whole picture is shown. The low-resolution mask is its sublayer and is hidden with it.
    const bool hide = isAttached(previewLayer_.get()) || isAttached(quickCompareLayer_.get()) || mode_ == VXImageViewModeCrop;
    croppedImageLayer_->setHidden(hide);
}

void VXImageView::showPreviewLayerForceAdjustGeometry(bool force) {
    if (!previewLayer_) return;
    // A still render cannot follow a moving picture, so it is kept away during animations;
    // animationDidStop tries again afterwards.
    if (croppedImageLayer_->isAnimating() || mode_ == VXImageViewModeCrop || !previewImage_) {
        hidePreviewLayer();
        return;
    }
    if (!isAttached(previewLayer_.get())) {
        // Geometry comes before the shadow path, which is taken from the layer's bounds.
        adjustPreviewLayerGeometry(*previewLayer_);
        attachAboveImages(previewLayer_);
        addShadowPath(*previewLayer_);
    } else if (force) {
        adjustPreviewLayerGeometry(*previewLayer_);
    }
    validateCroppedImageLayer();
}

void VXImageView::hidePreviewLayer() {
    if (previewLayer_ && isAttached(previewLayer_.get())) previewLayer_->removeFromSuperlayer();
    validateCroppedImageLayer();
}

bool VXImageView::previewLayerHidden() const { return previewLayer_ && !isAttached(previewLayer_.get()); }

void VXImageView::showQuickCompareLayer() {
    // Takes the layer off again when any condition fails, so callers can use this as a plain
    // refresh after a change of state.
    if (croppedImageLayer_->isAnimating() || mode_ == VXImageViewModeCrop || !quickCompareImage_ || !compareVisible_) {
        hideQuickCompareLayer();
        return;
    }
    if (!isAttached(quickCompareLayer_.get())) {
        adjustPreviewLayerGeometry(*quickCompareLayer_);
        attachAboveImages(quickCompareLayer_);
        addShadowPath(*quickCompareLayer_);
    }
    validateCroppedImageLayer();
}

void VXImageView::hideQuickCompareLayer() {
    if (isAttached(quickCompareLayer_.get())) quickCompareLayer_->removeFromSuperlayer();
    validateCroppedImageLayer();
}

void VXImageView::validateMaskPreviewLayerVisibility() {
    const bool hidden = !showMask_ || croppedImageLayer_->isAnimating() || !maskPreview_;
    maskPreviewLayer_->setHidden(hidden);
    if (!hidden) {
        if (!isAttached(maskPreviewLayer_.get())) rotatingLayer_->addSublayer(maskPreviewLayer_);
        adjustPreviewLayerGeometry(*maskPreviewLayer_);
    }
    // Comes last because the coarse mask is hidden exactly when the fine one has just been found
    // visible.
    validateLowResMaskPreviewLayerVisibility();
}

// The coarse mask stands in while the fine one is away. It hangs inside the cropped picture's
// layer and so moves and scales with it, which is why a running animation does not hide it here.
void VXImageView::validateLowResMaskPreviewLayerVisibility() {
    const bool fineShown = isAttached(maskPreviewLayer_.get()) && !maskPreviewLayer_->isHidden();
    const bool hidden = !showMask_ || fineShown || !lowResMaskPreview_;
    lowResMaskPreviewLayer_->setHidden(hidden);
    if (!hidden && !isAttached(lowResMaskPreviewLayer_.get())) croppedImageLayer_->addSublayer(lowResMaskPreviewLayer_);
}

void VXImageView::hideMaskPreviewLayer() {
    maskPreviewLayer_->setHidden(true);
}

void VXImageView::drawTiles(ns::Layer& layer, QPainter& painter) {
    const double c = layer.contentsScale(), m = layer.transform().m11();
    // The product is the number of device pixels per layer unit. Below 1 the picture shrinks and
    // is smoothed; from 1 up its pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m * c < 1);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    const ns::Rect clip = box.isEmpty() ? layer.bounds() : ns::Rect(box.x(), box.y(), box.width(), box.height());
    // The delegate is asked for device pixels, not points: a clip 100 wide at a contents scale of
    // 2 asks for 200.
    const ns::Size pixels{std::round(clip.size.width * c), std::round(clip.size.height * c)};
    auto* restricted = dynamic_cast<VXRestrictedBoundsLayer*>(&layer);
    // A restricted layer shows part of a larger picture, so the clip is moved into that picture's
    // own coordinates before the delegate is asked.
    const ns::Rect source = restricted ? restricted->convertRectToOriginal(clip) : clip;
    const bool original = &layer == originalImageLayer_.get();
    VXImageRef image;
    if (original && processedNotCropedLowResImage_) {
        image = processedNotCropedLowResImage_;
    } else if (const auto d = imageViewDelegate()) {
        image = d->imageViewTileForRect(this, source, pixels, original);
    }
    if (!image) return;
    const QImage raster = canvas(image)->CGImage();
    if (raster.isNull()) return;
    painter.save();
    // The painter runs y-up here while a QImage's rows start at the top, so the drawing is turned
    // over within the clip.
    painter.translate(clip.origin.x, clip.origin.y + clip.size.height);
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, clip.size.width, clip.size.height), raster);
    painter.restore();
}

void VXImageView::redrawFromTiles(VXTiledLayer& layer) {
    // A 36-MP compare picture costs seconds of colour conversion on the main thread, and the
    // hidden canvas shows none of it.
    if (hiddenOnPurpose()) {
        // The old picture goes now: contents found on showing can only have come since.
        layer.setContents(QImage());
        // Each layer waits in the list once, however many redraws were asked for.
        if (std::find(tileRedrawsWhileHidden_.begin(), tileRedrawsWhileHidden_.end(), &layer) == tileRedrawsWhileHidden_.end())
            tileRedrawsWhileHidden_.push_back(&layer);
        return;
    }
    // The delegate is set just for this one display call, which draws at once through drawTiles,
    // and is removed right after.
    layer.setDrawDelegate([this](VXTiledLayer& l, QPainter& p) { drawTiles(l, p); });
    layer.setNeedsDisplay();
    layer.display();
    layer.setDrawDelegate({});
}

bool VXImageView::hiddenOnPurpose() const {
    // Only a hide() of the view or of a container inside the window counts: a window not yet
    // shown (a test's, a document's before its first show) still draws at once.
    for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    return false;
}

void VXImageView::redrawTilesPutOffWhileHidden() {
    // The list is emptied first, because redrawFromTiles puts a layer back on it if the view is
    // still hidden.
    const auto waiting = std::exchange(tileRedrawsWhileHidden_, {});
    // The waiting pointers are compared with the current layers before use, and a layer that
    // received contents in the meantime keeps them.
    for (VXTiledLayer* layer : waiting)
        if ((layer == croppedImageLayer_.get() || layer == originalImageLayer_.get()) && layer->contents().isNull())
            redrawFromTiles(*layer);
}

void VXImageView::syncRedrawOriginalImageLayer() {
    redrawFromTiles(*originalImageLayer_);
}

void VXImageView::validateCroppedImageLayerContents() {
    // Without a stored cropped picture the contents are asked from the delegate by tiles; with
    // one, that picture is converted again.
    if (!croppedPreview_) {
        redrawFromTiles(*croppedImageLayer_);
        return;
    }
    croppedImageLayer_->setContents(QImage());
    croppedImageLayer_->setContents(canvas(croppedPreview_)->CGImage());
}

void VXImageView::performCropValidationsAndDisplay() {
    originalImageLayer_->validatePositioningWithCropLayer(*cropLayer_);
    // The preview renders the cropped picture and would cover the whole picture that crop mode
    // shows.
    hidePreviewLayer();
    cropLayer_->setNeedsDisplay();
    cropLayer_->display();
}

// --- Geometry of the preview-type layers and shadows ----------------------------------------

void VXImageView::adjustPreviewLayerGeometry(ns::Layer& L) {
    const ns::Size V = croppedImageLayer_->visibleSize();
    const ns::Rect O = croppedImageLayer_->overlayerFrame();
    // Nothing visible: nothing to lay a render over.
    if (!(V.width > 0 && V.height > 0)) return;
    // Points on screen per pixel of the visible part. For 800 by 600 pixels shown in 400 by 300
    // points both ratios are 0.5 and the frame is set directly; for 600 by 450 points they are
    // 0.75, and the layer keeps bounds of 800 by 600 and is scaled down.
    const double rw = O.size.width / V.width, rh = O.size.height / V.height;
    if (rw == 0.5 && rh == 0.5) {
        // Reset before the frame is set, since a layer's frame is derived through its transform.
        L.setTransform(ns::Transform3D::identity());
        L.setContentsScale(croppedImageLayer_->contentsScale());
        L.setFrame(O);
    } else {
        L.setBounds(ns::Rect(0, 0, V.width, V.height));
        L.setPosition(centre(O));
        L.setTransform(ns::Transform3D::makeScale(rw, rh, 1));
        L.setContentsScale(1);
    }
}

void VXImageView::adjustLowResMaskPreviewLayerGeometry() {
    if (!lowResMaskPreview_) return;
    const ns::Rect mb(0, 0, double(lowResMaskPreview_->imageWidth()), double(lowResMaskPreview_->imageHeight()));
    if (!(mb.size.width > 0 && mb.size.height > 0)) return;
    const ns::Rect cb = croppedImageLayer_->bounds();
    auto& L = *lowResMaskPreviewLayer_;
    L.setBounds(mb);
    const ns::Point a = L.anchorPoint();
    // Places the anchor at the same fraction of the cropped layer, so that the scaled mask covers
    // that layer whatever its anchor. A mask 200 wide in a layer 800 wide is scaled by 4.
    L.setPosition({a.x * cb.size.width + cb.origin.x, a.y * cb.size.height + cb.origin.y});
    L.setTransform(ns::Transform3D::makeScale(cb.size.width / mb.size.width, cb.size.height / mb.size.height, 1));
}

void VXImageView::addShadow(ns::Layer& L, int k) {
    double r = 4;
    // The preview and compare layers get a radius of 4 as it stands. The picture layers are scaled
    // by their own transform, so the radius is divided by the scale first: at 0.5 it is 8. A zero
    // or infinite scale falls back to 4.
    if (&L != previewLayer_.get() && &L != quickCompareLayer_.get()) {
        const double m = croppedImageLayer_->transform().m11();
        r = m != 0 && std::isfinite(m) ? 4 / m : 4;
    }
    static const ns::Point directions[4] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    // Wraps any index into 0 to 3, negative ones too: -1 gives 3.
    const ns::Point d = directions[((k % 4) + 4) % 4];
    // Converting the direction and the origin and taking the difference leaves a pure vector, so
    // the shadow falls the same way on screen however the rotating layer is turned.
    const ns::Point cd = rotatingLayer_->convertPointFromLayer(d, layer_.get());
    const ns::Point co = rotatingLayer_->convertPointFromLayer({0, 0}, layer_.get());
    L.setShadowRadius(r);
    L.setShadowOffset({r * (cd.x - co.x), r * (cd.y - co.y)});
}

void VXImageView::updateShadow() {
    // The view itself never turns here, so the shadow keeps the direction of index 0.
    const int k = 0;
    for (ns::Layer* l : {static_cast<ns::Layer*>(originalImageLayer_.get()), static_cast<ns::Layer*>(croppedImageLayer_.get()),
                         previewLayer_.get(), static_cast<ns::Layer*>(quickCompareLayer_.get())})
        if (l) addShadow(*l, k);
}

void VXImageView::addShadowPath(ns::Layer& L) {
    L.setShadowPath(L.bounds());
}

bool VXImageView::previewLayerShoulApplyMagnificationFilterNearest(const void*) const { return imageScale_ > 1; }

// --- Configuration ----------------------------------------------------------------------------

void VXImageView::configureForOriginalImageWithSize(ns::Size S) {
    // No size means no picture: the cropped preview is forgotten and the layers keep their
    // geometry.
    if (S.width == 0 && S.height == 0) {
        croppedPreview_.reset();
        return;
    }
    croppedImageLayer_->resetPreviuosParameters();
    previewImage_.reset();
    originalImageLayer_->setOBounds(ns::Rect(0, 0, S.width, S.height));
    originalImageLayer_->setOTransform(ns::Transform3D::identity());
    originalImageLayer_->setPosition(centre(rotatingLayer_->bounds()));
    const bool hidden = mode_ != VXImageViewModeCrop;
    originalImageLayer_->setHidden(hidden);
    // Nothing is kept for a hidden layer; entering crop mode draws it again.
    if (hidden) originalImageLayer_->setContents(QImage());
    addShadowPath(*originalImageLayer_);
}

void VXImageView::configureForPreview(const VXImageRef& P, ns::Size S) {
    croppedImageLayer_->setOBounds(ns::Rect(0, 0, S.width, S.height));
    croppedImageLayer_->setPosition(centre(rotatingLayer_->bounds()));
    croppedImageLayer_->setContents(P ? canvas(P)->CGImage() : QImage());
    croppedPreview_ = P;
    croppedImageLayer_->resetPreviuosParameters();
    // Fits after the size is set, because the fit scale depends on it. The shadow path follows,
    // since it is taken from the layer's bounds.
    fitWithoutAnimation();
    addShadowPath(*croppedImageLayer_);
}

// With preserve set, the zoom, position and size stay and the contents alone are renewed, which
// suits a new state of the same picture. Without it the picture is placed afresh and fitted. A
// null image changes nothing.
void VXImageView::configureForImage(const VXImageRef& I, ns::Size S, const VXImageRef& P,
                                    const std::shared_ptr<VXTCropDescription>& C, bool display, bool preserve) {
    if (!I) return;
    setCropDescription(C);
    if (!preserve) croppedImageLayer_->resetPreviuosParameters();
    previewImage_.reset();
    croppedPreview_.reset();
    if (!preserve) {
        setCroppedOTransform(ns::Transform3D::identity());
        croppedImageLayer_->setOBounds(ns::Rect(0, 0, S.width, S.height));
        croppedImageLayer_->setPosition(centre(rotatingLayer_->bounds()));
        fitWithoutAnimation();
    }
    if (P) {
        croppedImageLayer_->setContents(canvas(P)->CGImage());
        croppedPreview_ = P;
    } else if (display || croppedImageLayer_->contents().isNull()) {
        // Asking for tiles can be slow, so without a ready preview it happens just when the caller
        // wants it or when the layer has nothing to show.
        redrawFromTiles(*croppedImageLayer_);
    }
    addShadowPath(*croppedImageLayer_);
    // The smallest zoom step is the fit scale of this picture, so the cached steps are dropped and
    // both zoom flags checked.
    adjustAvailableScales();
}

// Leaves the old mode and enters the new one. Crop mode is the one with real set-up: it swaps the
// cropped picture for the whole one, adds the crop layer, watches the mouse and turns navigation
// off, and leaving it undoes all that.
void VXImageView::setMode(VXImageViewMode m) {
    if (m == mode_) {
        invalidateCursorRects();
        return;
    }
    setDragging(false);
    // Kept so that a passing hand mode can return to where it came from; leftMouseUp and keyUp
    // read it.
    lastMode_ = mode_;
    if (mode_ == VXImageViewModeCrop) {
        // Set before fitting, because region changes are ignored while the mode is still crop.
        mode_ = m;
        fitWithoutAnimation();
        navigationEnabled_ = true;
        cropLayer_->removeFromSuperlayer();
        croppedImageLayer_->setHidden(false);
        originalImageLayer_->setHidden(true);
        removeCropMonitor();
    } else if (m == VXImageViewModeCrop) {
        mode_ = m;
        navigationEnabled_ = false;
        cropLayer_->setAnchorPoint({0, 0});
        cropLayer_->setFrame(rotatingLayer_->bounds());
        rotatingLayer_->addSublayer(cropLayer_);
        originalImageLayer_->setHidden(false);
        // The layer receives no pictures while hidden, so it is drawn now, before the crop frame
        // is placed over it.
        syncRedrawOriginalImageLayer();
        performCropValidationsAndDisplay();
        croppedImageLayer_->setHidden(true);
        installCropMonitor();
    }
    if (const auto d = imageViewDelegate()) d->imageViewDidChangePipetMode(this, m == VXImageViewModePipette);
    if (m == VXImageViewModeIdle || m == VXImageViewModeDraw) navigationEnabled_ = true;
    if (m == VXImageViewModeOverlay) navigationEnabled_ = false;
    // The linked view's field is written directly, so it gets neither the crop set-up nor a change
    // of its lastMode_, and its delegate is not told.
    if (syncView_) syncView_->mode_ = m;
    mode_ = m;
    invalidateCursorRects();
    if (syncView_) syncView_->invalidateCursorRects();
}

// Wraps the layer in an adapter for the general overload below; a null layer stays null.
void VXImageView::beginTransformModeForLayer(const std::shared_ptr<VXIPLayer>& layer, const VXImageRef& preview,
                                             const VXImageRef& background, const VXImageRef& mask) {
    beginTransformModeForLayer(layer ? std::make_shared<VXTransformableIPLayer>(layer) : nullptr, preview, background,
                               mask);
}

// Stacks a background and the transformed layer's picture inside the cropped picture, so both
// follow its zoom and position. While the background is attached, updatePreviewWithImage does not
// bring the preview back, which would cover them.
void VXImageView::beginTransformModeForLayer(const std::shared_ptr<VXTransformableLayerProtocol>& layer,
                                             const VXImageRef& preview, const VXImageRef& background,
                                             const VXImageRef& mask) {
    hidePreviewLayer();
    if (transformBackground_) transformBackground_->removeFromSuperlayer();
    transformedLayer_ = layer;
    transformBackground_ = std::make_shared<VXRestrictedBoundsLayer>();
    // Its blends need a raster backdrop whatever the view paints on.
    transformBackground_->setShouldRasterize(true);
    transformBackground_->setOBounds(croppedImageLayer_->oBounds());
    transformBackground_->setAnchorPoint({0, 0});
    transformBackground_->setFrame(croppedImageLayer_->bounds());
    croppedImageLayer_->addSublayer(transformBackground_);
    transformBackground_->setContents(background ? canvas(background)->CGImage() : QImage());
    transformMaskLayer_ = VXTransformedImageMaskLayer::initWithImageLayer(layer, mask ? canvas(mask) : nullptr,
                                                                          preview ? canvas(preview) : nullptr);
    transformMaskLayer_->setAnchorPoint({0, 0});
    transformMaskLayer_->setOBounds(transformBackground_->oBounds());
    transformMaskLayer_->setFrame(transformBackground_->bounds());
    transformBackground_->addSublayer(transformMaskLayer_);
}

void VXImageView::endTransformMode() {
    // The background stays until the new cropped picture arrives (setProcessedCroppedLowRes).
}

// --- Zoom -------------------------------------------------------------------------------------

const std::vector<double>& VXImageView::predefinedScales() {
    static const std::vector<double> scales{0.25, 0.5, 1, 2, 3, 6, 12, 24, 30};
    return scales;
}

const std::vector<double>& VXImageView::getAvailableScales() {
    if (!availableScales_) {
        // The fit scale becomes the first step just when it lies below 0.25: a fit of 0.1 gives
        // 0.1, 0.25, 0.5 and so on, while a fit of 0.6 leaves 0.25 as the minimum. NaN fails the
        // comparison and adds nothing.
        const double fit = croppedImageLayer_->fitToContainerScale();
        std::vector<double> scales;
        // A view too small for its margins has no fit scale worth a step.
        if (fit < predefinedScales().front() && fit > 0) scales.push_back(fit);
        scales.insert(scales.end(), predefinedScales().begin(), predefinedScales().end());
        availableScales_ = std::move(scales);
    }
    return *availableScales_;
}

double VXImageView::minScale() { return getAvailableScales().front(); }

// Has to run when the picture or the view changes size, since the steps are cached and the lowest
// may be the fit scale.
void VXImageView::adjustAvailableScales() {
    availableScales_.reset();
    validateZoomOutAvailability();
    validateZoomInAvailability();
}

void VXImageView::validateZoomInAvailability() {
    const bool v = imageScale_ < maxScale();
    if (v == isZoomInAvailable_) return;
    // Stored before anyone is told, so that observers who ask back read the new value.
    isZoomInAvailable_ = v;
    if (zoomAvailabilityObserver_) zoomAvailabilityObserver_();
    didChangeValueForKey("isZoomInAvailable");
}

void VXImageView::validateZoomOutAvailability() {
    const bool v = imageScale_ > minScale();
    if (v == isZoomOutAvailable_) return;
    isZoomOutAvailable_ = v;
    if (zoomAvailabilityObserver_) zoomAvailabilityObserver_();
    didChangeValueForKey("isZoomOutAvailable");
}

void VXImageView::validateImageScale() {
    // The scale counts device pixels per picture pixel: at a contents scale of 2 and a layer scale
    // of 0.5 it is 1, which is shown as actual size.
    setImageScale(croppedImageLayer_->contentsScale() * croppedImageLayer_->oTransform().m11());
}

void VXImageView::setImageScale(double s) {
    if (s == imageScale_) return;
    imageScale_ = s;
    validateZoomInAvailability();
    validateZoomOutAvailability();
    // After the availabilities, so that whoever hears of the new scale reads them as they are.
    didChangeValueForKey("imageScale");
    if (const auto d = imageViewDelegate(); d && d->respondsToDidChangeImageScale()) d->imageViewDidChangeImageScale(this, s);
}

void VXImageView::setIsFit(bool fit) {
    if (fit == isFit_) return;
    isFit_ = fit;
    didChangeValueForKey("isFit");
}

uint64_t VXImageView::addKeyPathObserver(KeyPathObserver observer) {
    keyPathObservers_.emplace_back(++nextKeyPathObserver_, std::move(observer));
    return nextKeyPathObserver_;
}

void VXImageView::removeKeyPathObserver(uint64_t token) {
    std::erase_if(keyPathObservers_, [token](const auto& entry) { return entry.first == token; });
}

void VXImageView::didChangeValueForKey(const std::string& keyPath) {
    // An observer may remove itself while it is told.
    const auto observers = keyPathObservers_;
    for (const auto& [token, observer] : observers)
        if (observer) observer(this, keyPath);
}

void VXImageView::setCroppedOTransform(const ns::Transform3D& t) {
    const ns::Transform3D before = croppedImageLayer_->transform();
    croppedImageLayer_->setOTransform(t);
    // Compares what the layer ended up with, not what it was given, so that a transform without
    // effect tells nobody.
    if (croppedImageLayer_->transform() == before) return;
    // What follows a transform change is not mirrored.
    const bool sending = sendingSyncEvents_;
    sendingSyncEvents_ = false;
    validateImageScale();
    sendingSyncEvents_ = sending;
}

void VXImageView::zoomIn() {
    becomeSendingSyncView();
    const double s = imageScale_;
    const auto& scales = getAvailableScales();
    double target = s;
    // A scale below the lowest step goes to that step, and one at or above the highest goes to the
    // highest.
    if (scales.front() > s) {
        target = scales.front();
    } else if (!(scales.back() > s)) {
        target = scales.back();
    } else {
        // The margin of 0.01 keeps a scale that is nearly on a step from being sent to that step:
        // from 0.995 the next one is 2, not 1.
        for (double v : scales)
            if (v > s + 0.01) {
                target = v;
                break;
            }
    }
    // The method takes a factor, not a target: from 0.5 to 1 it gets 2. A scale of zero cannot be
    // divided by and leaves the factor at 1.
    scale(s > 0 ? target / s : 1.0, true, true);
}

void VXImageView::zoomOut() {
    becomeSendingSyncView();
    const double s = imageScale_;
    const auto& scales = getAvailableScales();
    double target = s;
    if (s > scales.back()) {
        target = scales.back();
    } else if (!(s > scales.front())) {
        target = scales.front();
    } else {
        // Walks down from the largest step with the same margin as zoomIn: from 1.005 the next one
        // is 0.5, not 1.
        for (auto it = scales.rbegin(); it != scales.rend(); ++it)
            if (*it < s - 0.01) {
                target = *it;
                break;
            }
    }
    scale(s > 0 ? target / s : 1.0, true, true);
}

void VXImageView::zoomToPercentage(double p) {
    becomeSendingSyncView();
    // At a scale of 0.5, asking for 200 percent gives 2 / 0.5, a factor of 4. The limits are
    // applied in scale().
    scale(imageScale_ > 0 ? p / 100 / imageScale_ : 1.0, true, true);
}

// Zooms by a factor about a chosen anchor. The delegate hears of the coming change when the zoom
// is animated; the end is reported by animationDidStop then, and directly from here otherwise.
void VXImageView::scale(double f, bool animated, bool centred) {
    const double cs = viewContentsScale();
    if (animated)
        if (const auto d = imageViewDelegate()) d->imageViewWillChangeZoom(this);
    // The anchor is the point that stays still while the scale changes, so it has to be settled
    // before the transform.
    updateAnchorPointForZoomingShouldBeInCenter(centred);
    ns::Transform3D T =
        ns::Transform3D::concat(ns::Transform3D::makeScale(cs * f, cs * f, 1), croppedImageLayer_->oTransform());
    // T is in device pixels per picture pixel, the unit of the zoom limits. With a contents scale
    // of 2, a layer scale of 0.5 and f = 2, m11 is 2; setTransform later divides by the contents
    // scale and gives the layer 1.
    if (minScale() > T.m11())
        T = ns::Transform3D::makeScale(minScale(), minScale(), 1);
    else if (T.m11() > maxScale())
        T = ns::Transform3D::makeScale(maxScale(), maxScale(), 1);
    setIsFit(false);
    if (sendingSyncEvents_ && syncView_) syncView_->setIsFit(false);
    const int kind = animated ? 2 : 0;
    // Starts from the transform on screen at this moment, so a zoom that interrupts another goes
    // on without a jump.
    setTransform(T, kind, croppedImageLayer_->presentationTransform());
    // The position is calculated after the new transform is in place, because the allowed position
    // depends on the scaled size.
    setPosition(croppedImageLayer_->calculatedPosition(), kind, croppedImageLayer_->position());
    if (!animated)
        if (const auto d = imageViewDelegate()) d->imageViewDidEndAnimation(this);
    if (previewProtocol_) previewProtocol_->updateMagnificationFilter();
}

// Picks the point that a zoom holds still: the one under the mouse if it lies on the picture and
// in the view, and otherwise the centre of the visible part. The anchor is a fraction of the
// picture, so (200, 50) in 800 by 200 gives (0.25, 0.25).
void VXImageView::updateAnchorPointForZoomingShouldBeInCenter(bool centred) {
    const ns::Point m = mouseLocation();
    const ns::Point inLayer = croppedImageLayer_->convertPointFromLayer(m, layer_.get());
    const ns::Point p = croppedImageLayer_->convertPointToOriginal(inLayer);
    const ns::Rect B = croppedImageLayer_->oBounds();
    const ns::Point inRotating = rotatingLayer_->convertPointFromLayer(m, layer_.get());
    ns::Point anchor;
    if (!centred && containsPoint(B, p) && containsPoint(rotatingLayer_->bounds(), inRotating) && B.size.width > 0 &&
        B.size.height > 0)
        anchor = {p.x / B.size.width, p.y / B.size.height};
    else
        anchor = croppedImageLayer_->anchorPointForVisibleCenter();
    const ns::Point a = croppedImageLayer_->anchorPoint();
    if ((B.size.width != 0 || B.size.height != 0) && (anchor.x != a.x || anchor.y != a.y))
        SetAnchorPointAdjustingPosition(*croppedImageLayer_, anchor.x, anchor.y);
    sendSyncEvent();
}

void VXImageView::fitToContainerAnimated(bool animated) {
    // Set even when there is no picture or no room yet; adjustGeometryForNewBounds then fits once
    // the view gets a real size.
    setIsFit(true);
    const ns::Rect B = croppedImageLayer_->oBounds();
    if (B.size.width == 0 && B.size.height == 0) return;
    SetAnchorPointAdjustingPosition(*croppedImageLayer_, 0.5, 0.5);
    sendSyncEvent();
    const double fit = croppedImageLayer_->fitToContainerScale();
    // A view smaller than its margins (not laid out yet, say) has no fit scale: the picture
    // stays as it is, and fits when the view gets its size. Only an unknown scale takes the
    // largest.
    if (!std::isnan(fit) && !(fit > 0)) return;
    const double s = std::isnan(fit) ? maxScale() : std::min(fit, maxScale());
    const int kind = animated ? 1 : 0;
    // Position and transform animate with the same linear timing, so the picture moves and scales
    // as one.
    setPosition(centre(rotatingLayer_->bounds()), kind, croppedImageLayer_->position());
    setTransform(ns::Transform3D::makeScale(s, s, 1), kind, croppedImageLayer_->transform());
}

void VXImageView::fitToScreenAnimated(bool animated) {
    // Already fitted means nothing to do, so repeated calls start no new animation.
    if (isFit_) return;
    becomeSendingSyncView();
    fitToContainerAnimated(animated);
}

void VXImageView::actualSizeShouldBeInCenter(bool centred) {
    becomeSendingSyncView();
    setIsFit(false);
    updateAnchorPointForZoomingShouldBeInCenter(centred);
    if (sendingSyncEvents_ && syncView_) syncView_->setIsFit(false);
    // setTransform divides by the contents scale, so identity here means one picture pixel to one
    // device pixel, not to one point.
    setTransform(ns::Transform3D::identity(), 2, croppedImageLayer_->presentationTransform());
    setPosition(croppedImageLayer_->calculatedPosition(), 2, croppedImageLayer_->position());
}

// Toggles between the fitted picture and actual size; the latter zooms in about the point under
// the mouse.
void VXImageView::smartZoom() {
    if (isFit_)
        actualSizeShouldBeInCenter(false);
    else
        fitToScreenAnimated(true);
}

// --- Placement --------------------------------------------------------------------------------

void VXImageView::setTransform(const ns::Transform3D& T, int kind, const ns::Transform3D& S) {
    // The linked view gets the transform before the division below and divides by its own contents
    // scale, so both show the same zoom on displays of different density. A view without a parent
    // is left alone.
    if (sendingSyncEvents_ && syncView_ && syncView_->parentWidget()) syncView_->setTransform(T, kind, S);
    const double cs = layer_->contentsScale();
    const double u = cs != 0 ? 1 / cs : 1.0;
    setCroppedOTransform(ns::Transform3D::concat(ns::Transform3D::makeScale(u, u, 1), T));
    // The final values are in place by now, so the delegate learns the region the zoom will end at
    // and can begin rendering before the animation is over.
    regionDidChange();
    if (kind != 0) {
        QPointer<VXImageView> self(this);
        // The layer already holds the end value; the animation just shows the way there from S. A
        // kind of 0 means none, 1 linear and 2 the default timing.
        croppedImageLayer_->animateTransform(
            croppedImageLayer_->transform(), kAnimationDuration,
            [self](bool) {
                if (self) self->animationDidStop();
            },
            "transform", S, kind == 1 ? ns::Layer::AnimationTiming::Linear : ns::Layer::AnimationTiming::Default);
        requestRepaint();
    }
    updateShadow();
    invalidateCursorRects();
}

void VXImageView::setPosition(ns::Point P, int kind, ns::Point S) {
    // Sent on before the equality test, since the linked view may stand elsewhere even when this
    // one need not move.
    if (sendingSyncEvents_ && syncView_ && syncView_->parentWidget()) syncView_->setPosition(P, kind, S);
    if (croppedImageLayer_->position() == P) return;
    croppedImageLayer_->setPosition(P);
    regionDidChange();
    if (kind != 0) {
        QPointer<VXImageView> self(this);
        croppedImageLayer_->animatePosition(
            P, kAnimationDuration,
            [self](bool) {
                if (self) self->animationDidStop();
            },
            "position", S, kind == 1 ? ns::Layer::AnimationTiming::Linear : ns::Layer::AnimationTiming::Default);
        requestRepaint();
    }
    invalidateCursorRects();
}

void VXImageView::animationDidStop() {
    // Transform and position animate side by side and both end here; the first to finish finds the
    // other still running and leaves the work to it.
    if (croppedImageLayer_->isAnimating()) return;
    showPreviewLayer();
    validateMaskPreviewLayerVisibility();
    if (const auto d = imageViewDelegate()) d->imageViewDidEndAnimation(this);
}

void VXImageView::reportRegion() {
    if (const auto d = imageViewDelegate())
        d->imageViewDidUpdateRegionScale(this, croppedImageRegion(), viewContentsScale() * croppedImageScale());
}

// Tells real moves from repeated calls. If nothing changed, the preview is put back. Otherwise the
// render on show belongs to the old region, so it is dropped with the fine mask, and the delegate
// is told what is visible now.
void VXImageView::regionDidChangeAdjustPreviewGeometry(bool force) {
    if (croppedImageLayer_->isParametersNotChange()) {
        showPreviewLayerForceAdjustGeometry(force);
        return;
    }
    // In crop mode the cropped picture is hidden, and its region is of no use to anyone.
    if (mode_ == VXImageViewModeCrop) return;
    // The linked view is told while this one still counts as changed; the short way out above does
    // not pass anything on.
    if (sendingSyncEvents_ && syncView_ && syncView_->parentWidget()) syncView_->regionDidChange();
    previewImage_.reset();
    hidePreviewLayer();
    hideMaskPreviewLayer();
    reportRegion();
    // Remembers this state, so that a further call without a move takes the short way out above.
    croppedImageLayer_->updatePreviuosParameters();
}

void VXImageView::layoutRotatingLayer() {
    const ns::Rect v = layer_->bounds();
    const bool turned = orientation_ >= 5 && orientation_ <= 8;
    rotatingLayer_->setTransform(orientationTransform(orientation_));
    // A quarter turn swaps the sides: a view 800 by 600 at orientation 6 gets bounds of 600 by
    // 800, which fill the view again once turned about the centre.
    rotatingLayer_->setBounds(turned ? ns::Rect(0, 0, v.size.height, v.size.width) : ns::Rect(0, 0, v.size.width, v.size.height));
    rotatingLayer_->setAnchorPoint({0.5, 0.5});
    rotatingLayer_->setPosition(centre(v));
}

void VXImageView::adjustRotatingLayerGeometry() {
    const ns::Rect old = rotatingLayer_->bounds();
    layoutRotatingLayer();
    const ns::Rect now = rotatingLayer_->bounds();
    // A half turn or a mirroring keeps the bounds, and the pictures inside then need no new place.
    if (now == old || !croppedImageLayer_) return;
    // As an observer of the rotating layer's bounds: the adjustments are not mirrored.
    const bool sending = sendingSyncEvents_;
    sendingSyncEvents_ = false;
    adjustGeometryForNewBounds(now, old);
    sendingSyncEvents_ = sending;
}

void VXImageView::setOrientation(uint64_t o) {
    // Also ends the exchange between linked views: the echo finds the value already set.
    if (o == orientation_) return;
    orientation_ = o;
    adjustRotatingLayerGeometry();
    becomeSendingSyncView();
    sendSyncEvent();
}

void VXImageView::adjustGeometryForNewBounds(const ns::Rect& N, const ns::Rect& oldBounds) {
    originalImageLayer_->validatePositioningWithCropLayer(*cropLayer_);
    // Without old bounds the new ones stand in, which makes every ratio 1 and keeps the position.
    const ns::Rect O = oldBounds == ns::Rect() ? N : oldBounds;
    auto keepRelative = [&] {
        if (O.size.width > 0 && O.size.height > 0) {
            const ns::Point p = croppedImageLayer_->position();
            // Keeps the anchor at the same fraction of the view: with the width going from 400 to
            // 800, x = 100 becomes 200. The result is then read back through calculatedPosition.
            croppedImageLayer_->updatePosition({N.size.width * p.x / O.size.width, N.size.height * p.y / O.size.height});
            setPosition(croppedImageLayer_->calculatedPosition(), 0, croppedImageLayer_->position());
        }
    };
    // Taken before anything moves, because the calls below change the frame.
    const bool insideOld = contains(O, croppedImageLayer_->frame());
    if (isFit_) {
        if (insideOld)
            fitWithoutAnimation();
        else
            keepRelative();
    } else {
        keepRelative();
        // A picture wholly visible both before and after shows the same region, so the preview
        // just follows its frame. Otherwise other parts came into view and a new render is needed.
        if (contains(N, croppedImageLayer_->frame()) && insideOld) {
            if (previewLayer_) previewLayer_->setFrame(croppedImageLayer_->overlayerFrame());
        } else {
            regionDidChangeAdjustPreviewGeometry(true);
        }
    }
    if (mode_ == VXImageViewModeCrop) performCropValidationsAndDisplay();
    std::weak_ptr<bool> alive = alive_;
    // The block may run after the view is gone, so it checks the weak flag before it touches the
    // view.
    ns::MainQueue::async([alive, this] {
        if (!alive.expired()) updateShadow();
    });
    setPosition(croppedImageLayer_->calculatedPosition(), 0, croppedImageLayer_->position());
    adjustAvailableScales();
    reportRegion();
}

void VXImageView::windowWillChangeState() {
    if (isFit_) return;
    const ns::Point a = croppedImageLayer_->anchorPointForVisibleCenter();
    // With the anchor at the centre of the visible part, the resize that follows keeps that spot
    // in the same relative place, as keepRelative scales the anchor's position. A fitted picture
    // is fitted again instead.
    SetAnchorPointAdjustingPosition(*croppedImageLayer_, a.x, a.y);
}

// Takes a mouse movement in widget coordinates, where y runs down, hence the minus for y. The
// sharp preview goes first, since it covers the old region; leftMouseUp asks for a new one.
void VXImageView::panByDrag(double dx, double dy) {
    if (previewLayer_) hidePreviewLayer();
    becomeSendingSyncView();
    const ns::Point d = croppedImageLayer_->adjustedDeltaForDeltaPoint({dx, dy});
    const ns::Point p = croppedImageLayer_->position();
    croppedImageLayer_->updatePosition({p.x + d.x, p.y - d.y});
    setPosition(croppedImageLayer_->calculatedPosition(), 0, croppedImageLayer_->position());
    reportRegion();
}

// --- Region and mapping -----------------------------------------------------------------------

ns::Rect VXImageView::frameForImageVisiblePart() const {
    if (!rotatingLayer_) return {};
    return rotatingLayer_->convertRectToLayer(croppedImageLayer_->overlayerFrame(), layer_.get());
}

// From view coordinates to the cropped picture's own. The layer may hold just a part of the
// picture, hence the second conversion. The next method is the exact reverse.
ns::Point VXImageView::transformPointToCroppedImageCoordinateSystem(ns::Point v) const {
    return croppedImageLayer_->convertPointToOriginal(croppedImageLayer_->convertPointFromLayer(v, layer_.get()));
}

ns::Point VXImageView::transformPointFromCroppedImageCoordinateSystem(ns::Point p) const {
    return croppedImageLayer_->convertPointToLayer(croppedImageLayer_->convertPointFromOriginal(p), layer_.get());
}

ns::Point VXImageView::transformPointToImageCoordinateSystem(ns::Point v) const {
    const ns::Point q = transformPointToCroppedImageCoordinateSystem(v);
    const auto crop = cropDescription();
    if (!crop || crop->isIdentity()) return q;
    const ns::Rect r = crop->cropRect();
    const double t = crop->rotation(), c = std::cos(t), s = std::sin(t);
    const double hw = r.size.width / 2, hh = r.size.height / 2;
    const double x = q.x - hw, y = q.y - hh;
    // Turns the point about the crop's centre and then adds the crop's place. With a crop at (100,
    // 50), 400 by 200 and not turned, (10, 20) becomes (110, 70).
    return {r.origin.x + hw + x * c - y * s, r.origin.y + hh + x * s + y * c};
}

ns::Point VXImageView::transformPointFromImageCoordinateSystem(ns::Point p) const {
    ns::Point q = p;
    const auto crop = cropDescription();
    if (crop && !crop->isIdentity()) {
        const ns::Rect r = crop->cropRect();
        // The reverse of the method above: the crop's place is taken off first and the turn goes
        // the other way. The two have to be changed together.
        const double t = -crop->rotation(), c = std::cos(t), s = std::sin(t);
        const double hw = r.size.width / 2, hh = r.size.height / 2;
        const double x = p.x - r.origin.x - hw, y = p.y - r.origin.y - hh;
        q = {hw + x * c - y * s, hh + x * s + y * c};
    }
    return transformPointFromCroppedImageCoordinateSystem(q);
}

// Gives the point as a fraction of the uncropped picture, the form in which stroke points reach
// the delegate. In a picture 1000 by 500, (110, 70) becomes (0.11, 0.14). Points outside are not
// limited, so results below 0 or above 1 can occur.
ns::Point VXImageView::relativePointForLocation(ns::Point v) const {
    const ns::Point q = transformPointToCroppedImageCoordinateSystem(v);
    const auto crop = cropDescription();
    if (!crop) return {};
    const ns::Rect r = crop->cropRect();
    const ns::Size size = crop->imageSize();
    if (!(size.width > 0 && size.height > 0)) return {};
    const double t = crop->rotation(), c = std::cos(t), s = std::sin(t);
    const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
    const double x = q.x + r.origin.x - cx, y = q.y + r.origin.y - cy;
    return {(cx + x * c - y * s) / size.width, (cy + x * s + y * c) / size.height};
}

ns::Point VXImageView::relativePointForEvent(const QMouseEvent* e) const {
    return relativePointForLocation(convertFromWidget(e->position()));
}

ns::Rect VXImageView::getRoiForPreviewCenteredAtMouseLocation(ns::Point m, ns::Size S) const {
    // Screen points are y-down in Qt; the view's own space is y-up.
    const ns::Point v = convertFromWidget(mapFromGlobal(QPointF(m.x, m.y)));
    if (!containsPoint(frameForImageVisiblePart(), v)) return {};
    const ns::Point q = transformPointToCroppedImageCoordinateSystem(v);
    // Centres on the pixel under the mouse: for a width of 5 and x = 10.7, floor(8.7) gives 8, so
    // the columns are 8 to 12 with 10 in the middle. Outside the picture the result is the empty
    // rectangle above.
    return ns::Rect(std::floor(q.x - (S.width - 1) / 2), std::floor(q.y - (S.height - 1) / 2), S.width, S.height);
}

std::optional<QImage> VXImageView::lensImageForPoint(ns::Point p, ns::Size S) {
    if (!containsPoint(frameForImageVisiblePart(), p)) return std::nullopt;
    const double k = backingScaleFactor();
    // S is in device pixels and the frame in points: at a scale of 2, a lens of 100 pixels covers
    // 50 points and is drawn enlarged.
    const double w = S.width / k, h = S.height / k;
    const ns::Rect r(p.x - std::floor(w / 2), p.y - std::floor(h / 2), w, h);
    const QImage frame = grabFrame();
    // The frame's rows run from the top.
    const QRectF source(r.origin.x, height() - r.origin.y - r.size.height, r.size.width, r.size.height);
    QImage out(int(std::lround(S.width)), int(std::lround(S.height)), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return std::nullopt;
    out.fill(Qt::transparent);
    QPainter(&out).drawImage(QRectF(0, 0, out.width(), out.height()), frame, source);
    return out;
}

// --- Linked view ------------------------------------------------------------------------------

void VXImageView::setSyncView(VXImageView* view) {
    // Links both ways when given a view; null clears this side alone.
    syncView_ = view;
    if (view) view->syncView_ = this;
}

void VXImageView::becomeSendingSyncView() {
    // Just one of a pair sends at a time; if both did, each change would be mirrored back. Methods
    // that begin a move call this first.
    if (!previewLayer_ || !syncView_) return;
    sendingSyncEvents_ = true;
    syncView_->sendingSyncEvents_ = false;
}

void VXImageView::sendSyncEvent() {
    // Copies the whole placement at once, for changes made straight on the layer that setTransform
    // and setPosition have not passed on.
    if (!sendingSyncEvents_ || !syncView_ || !syncView_->parentWidget()) return;
    // A view that is not on screen (the compare view while compare is off) has no layout of its
    // own to share: its fit is that of a widget never laid out.
    if (!isVisible()) return;
    VXImageView& other = *syncView_;
    other.setOrientation(orientation_);
    other.setCroppedOTransform(croppedImageLayer_->oTransform());
    other.croppedImageLayer_->setAnchorPoint(croppedImageLayer_->anchorPoint());
    other.croppedImageLayer_->setPosition(croppedImageLayer_->position());
    other.setIsFit(isFit_);
    updateShadow();
}

void VXImageView::bringSyncViewInLine() {
    becomeSendingSyncView();
    if (!sendingSyncEvents_ || !syncView_ || !syncView_->parentWidget()) return;
    sendSyncEvent();
    // The linked view's render was for its old region.
    syncView_->regionDidChange();
}

// --- Gestures ---------------------------------------------------------------------------------

bool VXImageView::rulesEnableZoom() {
    const auto d = imageViewDelegate();
    const uint64_t mode = d ? d->imageViewCurrentMode(this) : VXModeUnknown;
    auto& rules = VXUserInterfaceService::sharedInstance();
    // The mark is looked up once and kept; whether zooming is allowed is asked anew each time,
    // because it depends on the delegate's mode.
    static const VXUIMark zoomIn = rules.markForIdentifier(std::string("VXUIIdZoomIn"));
    return rules.enabled(zoomIn, mode);
}

void VXImageView::magnifyWithEvent(double magnification, Qt::KeyboardModifiers mods) {
    if ((mods & Qt::ShiftModifier) || !navigationEnabled_ || !rulesEnableZoom()) return;
    becomeSendingSyncView();
    // 2 marks a zoom gesture and 1 a scroll, with 0 for neither. scrollWheel reads it to tell how
    // to treat the events that follow.
    movingState_ = 2;
    const float m = float(magnification);
    // Changes up to 0.01 are ignored as finger tremor; 0.05 gives a factor of 1.05.
    if (std::fabs(m) > 0.01f) scale(1.0 + double(m), false, false);
}

void VXImageView::smartMagnifyWithEvent(Qt::KeyboardModifiers mods) {
    if (mods & Qt::ShiftModifier) return;
    if (mode_ == VXImageViewModeIdle || mode_ == VXImageViewModeDraw) smartZoom();
}

void VXImageView::touchesEnded() {
    if (movingState_ == 2) movingState_ = 0;
    pressure_ = 1.0;
}

void VXImageView::touchesCancelled() {
    if (navigationEnabled_ && movingState_ == 2) movingState_ = 0;
}

void VXImageView::scrollWheel(QWheelEvent* e) {
    if (!rulesEnableZoom() || !navigationEnabled_) return;
    becomeSendingSyncView();
    const Qt::ScrollPhase phase = e->phase();
    // Qt folds the gesture and its momentum into one phase.
    const bool momentumChanged = phase == Qt::ScrollMomentum;
    // True for plain wheel events without phases and for the end of a gesture, but not while
    // momentum runs.
    const bool idle = (phase == Qt::NoScrollPhase || phase == Qt::ScrollEnd) && !momentumChanged;
    // Touchpads give pixel distances and plain wheels just angles; this decides both the zoom
    // factor and the scroll distance.
    const bool precise = !e->pixelDelta().isNull();
    const bool option = e->modifiers() & Qt::AltModifier;
    float f;
    if (precise) {
        // 30 pixels give a factor of 1.1, and -30 give 0.9.
        f = 1.0f + float(e->pixelDelta().y()) / 300.0f;
    } else {
        // Some systems turn Alt with the wheel into a sideways scroll, so the x angle stands in
        // when y is zero.
        const double d = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        f = d > 0 ? 1.2f : 0.8f;
    }
    bool wheelZoom = false;
    // Letting go of Alt during a zoom turns the rest of the gesture into a scroll.
    if (movingState_ == 2 && !option) movingState_ = 1;
    if (movingState_ != 0) {
        if (idle) movingState_ = 0;
    } else if (precise && option) {
        movingState_ = 2;
    } else if (!idle) {
        movingState_ = 1;
    } else {
        // No gesture is running and the event belongs to none, as with a plain mouse wheel, which
        // therefore zooms.
        wheelZoom = true;
    }
    const auto d = imageViewDelegate();
    if (d && d->isDrawingOnImageView(this) && (e->modifiers() & Qt::ShiftModifier)) {
        // While drawing, Shift with the wheel goes to the delegate and neither zooms nor scrolls.
        // With inverted scrolling the sign is turned back, so that up means the wheel's own
        // direction.
        d->imageViewDidScrollWheelUp(this, e->inverted() ? f < 1 : f > 1);
        const ns::Rect action = rotatingLayer_->convertRectToLayer(currentActionRect(), layer_.get());
        setCursor(containsPoint(action, convertFromWidget(e->position())) ? cursorForCurrentState() : QCursor(Qt::ArrowCursor));
        invalidateCursorRects();
        return;
    }
    // Momentum does not zoom, or the picture would go on growing after the fingers left the pad.
    if (wheelZoom || (!momentumChanged && movingState_ == 2)) {
        scale(double(f), false, false);
    } else if (movingState_ == 0 || movingState_ == 1) {
        // Qt gives wheel angles in eighths of a degree: a usual notch of 120 moves the picture by
        // 15 points.
        const double sx = precise ? e->pixelDelta().x() : e->angleDelta().x() / 8.0;
        const double sy = precise ? e->pixelDelta().y() : e->angleDelta().y() / 8.0;
        const ns::Point delta = croppedImageLayer_->adjustedDeltaForDeltaPoint({sx, sy});
        if (croppedImageLayer_->canMoveInOffsetDirection({delta.x, delta.y})) {
            regionDidChange();
            const ns::Point old = croppedImageLayer_->position();
            croppedImageLayer_->updatePosition({old.x + delta.x, old.y - delta.y});
            const ns::Point now = croppedImageLayer_->position();
            // Movements up to 0.01 are taken as rounding and cause no new render.
            const bool moved = std::fabs(float(now.x) - float(old.x)) > 0.01f || std::fabs(float(now.y) - float(old.y)) > 0.01f;
            if (now != old && moved) {
                // updatePosition changes the layer directly, past setPosition, so the linked view
                // has to be brought along here.
                sendSyncEvent();
                regionDidChange();
            }
        }
    }
    invalidateCursorRects();
}

void VXImageView::wheelEvent(QWheelEvent* e) {
    scrollWheel(e);
    e->accept();
}

// Handles the events that have no handler of their own. Apart from native gestures, which end
// here, all of them still reach the base class.
bool VXImageView::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::NativeGesture: {
            auto* g = static_cast<QNativeGestureEvent*>(e);
            if (g->gestureType() == Qt::ZoomNativeGesture)
                magnifyWithEvent(g->value(), g->modifiers());
            else if (g->gestureType() == Qt::SmartZoomNativeGesture)
                smartMagnifyWithEvent(g->modifiers());
            else if (g->gestureType() == Qt::EndNativeGesture)
                touchesEnded();
            return true;
        }
        case QEvent::TouchEnd:
            touchesEnded();
            break;
        case QEvent::TouchCancel:
            touchesCancelled();
            break;
        case QEvent::ScreenChangeInternal:
            // A scale set by hand does not follow the screen.
            if (!backingScaleOverride_) viewDidChangeBackingProperties();
            break;
        case QEvent::ParentChange:
            viewDidMoveToSuperview(parentWidget() == nullptr);
            break;
        case QEvent::Show:
            redrawTilesPutOffWhileHidden();
            break;
        default:
            break;
    }
    return VXSMouseEventTrackingView::event(e);
}

// --- Crop ---------------------------------------------------------------------------------------

void VXImageView::setCropDescription(const std::shared_ptr<VXTCropDescription>& given) {
    const ns::Rect B = originalImageLayer_->oBounds();
    // No crop is the whole picture.
    std::shared_ptr<VXTCropDescription> C = given;
    if (!C) C = std::make_shared<VXTCropDescription>(B, 0.0, B.size);
    // Read before the crop layer is changed below, since cropDescription is put together from that
    // layer's state.
    const ns::Rect O = cropDescription()->cropRect(), N = C->cropRect();
    const double dW = O.size.width - N.size.width, dH = O.size.height - N.size.height;
    cropLayer_->setAspectRatio(C->aspectRatio());
    cropLayer_->setGuidesType(C->guidesType());
    cropLayer_->setIsAdjustingRotation(C->isAdjustingRotation());
    // Without a picture there is nothing to place the crop in (the session divides by its size).
    if (B.size.width > 0 && B.size.height > 0) {
        const ns::Size m = VXOriginalImageLayer::minCropSize();
        const ns::Rect R0 = C->adjustCropRectForMinSize(m);
        GRRect G = GRRect::rectWithCGRect(R0, cropLayer_->aspectRatio());
        G.setRotation(C->rotation());
        // The anchor follows from which side lengths changed against the crop shown before, and
        // has to be set before the rectangle is constrained.
        if (dW == 0 && dH == 0)
            G.setAnchorPoint(10);
        else if (dW == 0)
            G.setAnchorPoint(9);
        else if (dH == 0)
            G.setAnchorPoint(8);
        G.constrainByRect(B, m.width);
        cropLayer_->updateSessionRect(G, B.size, {std::max(m.width, R0.size.width), std::max(m.width, R0.size.height)});
        if (mode_ == VXImageViewModeCrop) performCropValidationsAndDisplay();
        // Saves the placed crop as the starting state, as leftMouseDown does for a drag.
        cropLayer_->saveRotationAndRelativeRect();
    }
    std::weak_ptr<bool> alive = alive_;
    ns::MainQueue::async([alive, this] {
        if (alive.expired()) return;
        // The description is built again rather than passed through, because the minimum size and
        // the picture's edges may have changed what was asked for.
        if (const auto d = imageViewDelegate()) d->imageViewDidModifyCropDescription(this, cropDescription());
    });
}

// Built anew from the crop layer on each call, so changing the returned object does not change the
// crop.
std::shared_ptr<VXTCropDescription> VXImageView::cropDescription() const {
    auto c = std::make_shared<VXTCropDescription>();
    c->setGuidesType(cropLayer_->guidesType());
    c->setRotation(cropLayer_->rotation());
    const ns::Rect B = originalImageLayer_->oBounds();
    c->setImageSize(B.size);
    c->setAspectRatio(cropLayer_->aspectRatio());
    const ns::Rect r = cropLayer_->relativeRect();
    const double x = B.origin.x + B.size.width * r.minX(), y = B.origin.y + B.size.height * r.minY();
    const double w = B.size.width * r.size.width, h = B.size.height * r.size.height;
    // The layer keeps fractions of the picture, and whole pixels are made here: in a picture 1001
    // wide, a start of 0.1 gives 101 and a width of 0.5 gives 500.
    c->setCropRect(ns::Rect(std::ceil(x), std::ceil(y), std::floor(w), std::floor(h)));
    const ns::Size a = cropLayer_->aspectRatio();
    // The two special ratios differ in direction alone, so the crop's shape decides: 300 by 400 in
    // a picture of 800 by 600 is the transposed one.
    if (a == VXAspectRatioOriginal || a == VXAspectRatioTransposed)
        c->setAspectRatio((w >= h) == (B.size.width >= B.size.height) ? VXAspectRatioOriginal : VXAspectRatioTransposed);
    return c;
}

void VXImageView::installCropMonitor() {
    if (!cropMonitor_) cropMonitor_ = std::make_unique<CropMonitor>(this);
}

void VXImageView::removeCropMonitor() { cropMonitor_.reset(); }

void VXImageView::cropMonitorMouseMoved(QPointF global) {
    const ns::Point v = convertFromWidget(mapFromGlobal(global));
    const ns::Point p = rotatingLayer_->convertPointFromLayer(v, layer_.get());
    const VXCropSideType s = VXCropSide::sideForPoint(p, cropLayer_->boundsInOriginalImageLayer(originalImageLayer_.get()));
    // Moves within one zone end here, so the crop layer is redrawn just when the side under the
    // pointer changes.
    if (s == cropLayer_->activeSide()) return;
    cropLayer_->setActiveSide(s);
    cropLayer_->setNeedsDisplay();
    cropLayer_->display();
    invalidateCursorRects();
}

// --- Cursor rectangles ------------------------------------------------------------------------

ns::Rect VXImageView::currentActionRect() const {
    const ns::Rect O = croppedImageLayer_->overlayerFrame();
    const auto d = imageViewDelegate();
    // The delegate can limit the area to the picture itself, whatever the mode.
    if (d && d->isImageViewActionRectEqualToImage(const_cast<VXImageView*>(this))) return O;
    if (mode_ == VXImageViewModeCrop) return rotatingLayer_->bounds();
    if (mode_ != VXImageViewModeDraw) return O;
    const double r = d ? d->brushRadiusForDrawingInImageView(const_cast<VXImageView*>(this)) : 0.0;
    const ns::Rect B = rotatingLayer_->bounds(), F = croppedImageLayer_->frame();
    // In draw mode a stroke may begin beside the picture as long as the brush still reaches it,
    // hence the margin of one radius, cut off at the view's edge. With the picture from 100 to
    // 500, the view ending at 510 and a radius of 20, the area runs from 80 to 510.
    ns::Rect R(O.origin.x - r, O.origin.y - r, O.size.width + 2 * r, O.size.height + 2 * r);
    // The view never turns here (its frame-centre rotation is 0), so the left edge is kept.
    if (R.maxX() > B.maxX()) R.size.width = O.size.width + r + (B.maxX() - O.maxX());
    // When the picture ends exactly 40 short of the right edge, the area takes in that whole
    // margin, however small the brush.
    if (B.maxX() - F.maxX() == 40) R.size.width = O.size.width + r + 40;
    if (R.maxY() > B.maxY()) R.size.height = O.size.height + r + (B.maxY() - O.maxY());
    if (B.maxY() - F.maxY() == 40) R.size.height = O.size.height + r + 40;
    if (B.minY() > R.minY()) {
        // Cutting at the bottom moves the origin too, so the height shrinks by the same amount to
        // keep the top edge.
        R.size.height -= B.minY() - R.minY();
        R.origin.y = B.minY();
    }
    return R;
}

// The area in which the drag cursor is shown, in view coordinates. Unlike currentActionRect it is
// not cut at the view's edge.
ns::Rect VXImageView::frameForOverlayerWithCursorSizeCorrection() const {
    if (mode_ == VXImageViewModeCrop) return ns::Rect(0, 0, width(), height());
    ns::Rect f = frameForImageVisiblePart();
    if (mode_ == VXImageViewModeDraw) {
        const auto d = imageViewDelegate();
        const double r = d ? d->brushRadiusForDrawingInImageView(const_cast<VXImageView*>(this)) : 0.0;
        f = ns::Rect(f.origin.x - r, f.origin.y - r, f.size.width + 2 * r, f.size.height + 2 * r);
    }
    return f;
}

QCursor VXImageView::cropCursor() const {
    using namespace VXBrushCursor;
    // The side is known in the turned layer's terms; the cursor has to match what is seen on
    // screen.
    VXCropSideType s = VXCropSide::sideForOrientation(cropLayer_->activeSide(), int64_t(orientation_));
    if (s == VXCropSideRotate) return QCursor(Qt::ArrowCursor);
    // The view itself never turns here: its frame-centre rotation is 0.
    const double a = 0.0, quarter = std::numbers::pi / 4;
    // Rotate together with an edge bit means just outside the frame, where a drag turns the crop.
    if (s & VXCropSideRotate) {
        if (dragging_) {
            // The cursor follows the pointer round the frame while it turns.
            const ns::Rect F = cropLayer_->boundsInOriginalImageLayer(originalImageLayer_.get());
            // The active side stays fixed during a drag, so the zone is worked out from the last
            // drag point; far off the frame it has no edge bits and the arrow is shown.
            s = VXCropSide::sideForOrientation(VXCropSide::sideForPoint(cropLayer_->prevDragLocation(), F), int64_t(orientation_));
        }
        const bool top = s & VXCropSideTop, bottom = s & VXCropSideBottom, left = s & VXCropSideLeft, right = s & VXCropSideRight;
        if (top && right) return rotationRightTopCursor();
        if (top && left) return rotationLeftTopCursor();
        if (bottom && left) return rotationLeftBottomCursor();
        if (right && bottom) return rotationRightBottomCursor();
        if (top) return rotationTopCursor();
        if (left) return rotationLeftCursor();
        if (right) return rotationRightCursor();
        if (bottom) return rotationBottomCursor();
        return QCursor(Qt::ArrowCursor);
    }
    if (s == VXCropSideInside) return QCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    const VXCropSideType corner = s & (VXCropSideTop | VXCropSideRight | VXCropSideBottom | VXCropSideLeft);
    // One double arrow serves all edges, turned as needed: by 45 degrees for the bottom left and
    // top right corners, by -45 for the other two, flat for the sides and upright for the rest.
    if (corner == (VXCropSideBottom | VXCropSideLeft) || corner == (VXCropSideTop | VXCropSideRight))
        return leftRightCursor(a + quarter);
    if (corner == (VXCropSideRight | VXCropSideBottom) || corner == (VXCropSideTop | VXCropSideLeft))
        return leftRightCursor(a - quarter);
    if (corner == VXCropSideLeft || corner == VXCropSideRight) return leftRightCursor(a);
    return leftRightCursor(a + std::numbers::pi / 2);
}

QCursor VXImageView::cursorForCurrentState() {
    // A cursor is worked out once per drag and kept, so it stays the same while the pointer
    // crosses other zones.
    if (dragging_ && cachedDragCursor_) {
        if (mode_ != VXImageViewModeCrop) return *cachedDragCursor_;
        // The drag cursor carries the live crop size.
        const VXCropSideType side = VXCropSide::sideForOrientation(cropLayer_->activeSide(), int64_t(orientation_));
        // The size is added to a copy on each call, and the cached cursor stays without it.
        return VXImageSizePopup::cursorByAddingSizePopupWithSize(*cachedDragCursor_, cropDescription()->cropRect().size, side);
    }
    const auto d = imageViewDelegate();
    QCursor cursor(Qt::ArrowCursor);
    switch (mode_) {
        case VXImageViewModeIdle:
        case VXImageViewModeHand:
            if (croppedImageLayer_->isImageMoveable())
                cursor = QCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
            else if (d)
                cursor = d->cursorForIdleModeInImageView(this).value_or(QCursor(Qt::ArrowCursor));
            break;
        case VXImageViewModeCrop:
            cursor = cropCursor();
            break;
        case VXImageViewModeDraw:
            if (d) cursor = d->cursorForDrawingInImageView(this).value_or(QCursor(Qt::ArrowCursor));
            break;
        case VXImageViewModePipette: {
            const std::string path = ns::Bundle::mainBundle().pathForResource("picker_cursor", "png");
            const QPixmap picker = path.empty() ? QPixmap() : QPixmap(QString::fromStdString(path));
            // The hot spot is at (2, 20) in the picture. Without the file a cross stands in.
            cursor = picker.isNull() ? QCursor(Qt::CrossCursor) : QCursor(picker, 2, 20);
            break;
        }
        case VXImageViewModeVignetteCenter:
            cursor = QCursor(Qt::CrossCursor);
            break;
        default:
            break;
    }
    // Kept while a drag lasts and dropped otherwise, so the next drag starts with a fresh one.
    if (dragging_)
        cachedDragCursor_ = cursor;
    else
        cachedDragCursor_.reset();
    return cursor;
}

void VXImageView::setDragging(bool dragging) {
    if (dragging == dragging_) return;
    dragging_ = dragging;
    if (!dragging) cachedDragCursor_.reset();
}

void VXImageView::resetCursorRects() {
    cursorRect_.reset();
    // Leaves no area at all, and the arrow is then shown everywhere.
    if (ignoresInvalidateCursor_) return;
    cursorRect_ = std::make_pair(rotatingLayer_->convertRectToLayer(currentActionRect(), layer_.get()), cursorForCurrentState());
}

void VXImageView::invalidateCursorRects() {
    // The area is renewed in any case, since mouseMoveEvent reads it later; the cursor itself
    // changes just while the pointer is over the view.
    resetCursorRects();
    // A panel over the canvas shows its own cursor meanwhile.
    if (!underMouse() || VXWindowCursorRectsDisabled(this)) return;
    const ns::Point p = mouseLocation();
    if (cursorRect_ && containsPoint(cursorRect_->first, p))
        setCursor(cursorRect_->second);
    else
        setCursor(Qt::ArrowCursor);
}

void VXImageView::mouseMoveEvent(QMouseEvent* e) {
    // During a drag the cursor belongs to validateCursorForLeftMouseDragged, and setting it here
    // as well would undo that.
    if (!dragging_) {
        const ns::Point p = convertFromWidget(e->position());
        if (cursorRect_ && containsPoint(cursorRect_->first, p))
            setCursor(cursorRect_->second);
        else
            setCursor(Qt::ArrowCursor);
    }
    VXSMouseEventTrackingView::mouseMoveEvent(e);
}

void VXImageView::mouseEntered(QEnterEvent*) {
    // Keys go to the canvas (space bar, shortcuts), but never away from text being typed.
    QWidget* focused = QApplication::focusWidget();
    const bool typing = focused && (focused->inherits("QLineEdit") || focused->inherits("QTextEdit") ||
                                    focused->inherits("QPlainTextEdit") || focused->inherits("QAbstractSpinBox"));
    if (!hasFocus() && !typing) setFocus(Qt::MouseFocusReason);
    invalidateCursorRects();
}

// --- Backing, superview, painting -------------------------------------------------------------

void VXImageView::viewDidChangeBackingProperties() {
    const double k = backingScaleFactor();
    for (ns::Layer* l : {layer_.get(), previewLayer_.get(), static_cast<ns::Layer*>(maskPreviewLayer_.get()),
                         static_cast<ns::Layer*>(croppedImageLayer_.get()),
                         static_cast<ns::Layer*>(originalImageLayer_.get()), static_cast<ns::Layer*>(cropLayer_.get())})
        if (l) l->setContentsScale(k);
    // The picture's scale includes the contents scale, so it is worked out again before contents
    // are drawn for the new density.
    validateImageScale();
    if (croppedPreview_ || !croppedImageLayer_->oBounds().isEmpty()) validateCroppedImageLayerContents();
    regionDidChange();
    if (!originalImageLayer_->oBounds().isEmpty()) syncRedrawOriginalImageLayer();
}

void VXImageView::displayProfileDidChange() {
    const ns::DisplayProfileRef now = profileWatch_ ? profileWatch_->profile() : nullptr;
    if (now == displayProfile_) return;
    // Stored before anything is redrawn, because canvas() converts for the profile found in this
    // field.
    displayProfile_ = now;
    // The pictures the view holds are drawn again from the engine's images, converted anew.
    if (croppedPreview_ || !croppedImageLayer_->oBounds().isEmpty()) validateCroppedImageLayerContents();
    // A hidden whole picture is skipped, as entering crop mode draws it anyway.
    if (!originalImageLayer_->isHidden() && !originalImageLayer_->oBounds().isEmpty()) syncRedrawOriginalImageLayer();
    if (previewImage_) setPreviewLayerImage(previewImage_, ns::Rect());
    if (quickCompareImage_) reloadQuickCompareLayer();
    requestRepaint();
}

void VXImageView::viewDidMoveToSuperview(bool removed) {
    // Taken out of its parent, the view lets go of its pictures to free memory; being placed in
    // another parent changes nothing here.
    if (!removed) return;
    originalImageLayer_->setContents(QImage());
    croppedImageLayer_->setContents(QImage());
    croppedPreview_.reset();
    if (previewProtocol_) previewProtocol_->updateWithImage(nullptr, ns::Rect());
    previewImage_.reset();
}

void VXImageView::resizeEvent(QResizeEvent* e) {
    VXSMouseEventTrackingView::resizeEvent(e);
    if (glSurface_) glSurface_->setGeometry(rect());
    layer_->setBounds(ns::Rect(0, 0, width(), height()));
    // Runs after the root has its new bounds, from which the rotating layer is laid out; the crop
    // layer below follows the rotating layer in turn.
    adjustRotatingLayerGeometry();
    if (cropLayer_->superlayer()) cropLayer_->setFrame(rotatingLayer_->bounds());
}

void VXImageView::paintEvent(QPaintEvent*) {
    if (glSurface_) return;
    // Layers marked for display redraw their own contents before the tree is painted, or this
    // frame would show the old ones.
    displayTree(*layer_);
    QPainter p(this);
    p.translate(0, height());
    p.scale(1, -1);
    layer_->render(p);
    p.end();
    // Keep frames coming while the picture moves.
    if (!croppedImageLayer_->animationKeys().empty()) {
        QPointer<VXImageView> self(this);
        QTimer::singleShot(16, this, [self] {
            if (self) self->requestRepaint();
        });
    }
}

// Paints the tree into an image with one pixel per point, whatever the display's density, so
// lensImageForPoint can cut from it in points. The size is at least 1 by 1, which keeps the
// painter valid for an empty view.
QImage VXImageView::grabFrame() const {
    QImage out(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    displayTree(*layer_);
    QPainter p(&out);
    p.translate(0, out.height());
    p.scale(1, -1);
    layer_->render(p);
    return out;
}

QImage VXImageView::grabOpenGLFrame() const { return glSurface_ ? glSurface_->grabFramebuffer() : QImage(); }
