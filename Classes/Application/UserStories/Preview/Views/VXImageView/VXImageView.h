#pragma once

#include <QCursor>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Common/VXCanvasImage.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewGLLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/PreviewLayers/VXPreviewLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer/VXCropLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer/VXTransformedImageMaskLayer.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXTCropDescription.h"
#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

class QNativeGestureEvent;
class QWheelEvent;
class QKeyEvent;
class QTabletEvent;
class VXIPLayer;
class VXImageProtocol;
class VXImageView;

using VXImageViewMode = uint64_t;
enum : VXImageViewMode {
    VXImageViewModeIdle = 0,
    VXImageViewModeCrop = 1,
    VXImageViewModeHand = 2,
    VXImageViewModeDraw = 3,
    VXImageViewModePipette = 4,
    VXImageViewModeVignetteCenter = 5,
    VXImageViewModeOverlay = 6,
};

using VXImageRef = std::shared_ptr<VXImageProtocol>;

// The preview controller as the image view sees it. Every answer has a neutral default: a view
// without a delegate shows the arrow, draws no stroke and accepts no crop.
class VXImageViewDelegate : public VXSMouseEventTrackingViewDelegate {
public:
    virtual void imageViewDidUpdateRegionScale(VXImageView*, const ns::Rect& /*region*/, double /*scale*/) {}
    virtual void imageViewDidReceiveRightClickInsidePreview(VXImageView*, QMouseEvent*, bool /*inside*/) {}
    virtual void imageViewDidDrawAtRelatedPoint(VXImageView*, ns::Point, double /*pressure*/, bool /*sensitive*/) {}
    virtual void imageViewDidBeginDrawing(VXImageView*) {}
    virtual void imageViewDidEndDrawing(VXImageView*) {}
    virtual bool imageViewDidModifyCropDescription(VXImageView*, const std::shared_ptr<VXTCropDescription>&) {
        return false;
    }
    virtual void imageViewDidPipetClickAtPoint(VXImageView*, ns::Point) {}
    virtual void imageViewDidVignetteClick(VXImageView*, ns::Point /*postCrop*/, ns::Point /*preCrop*/) {}
    virtual void imageViewDidChangePipetMode(VXImageView*, bool /*showLens*/) {}
    virtual void imageViewDidEndAnimation(VXImageView*) {}
    virtual void imageViewWillChangeZoom(VXImageView*) {}
    virtual VXImageRef imageViewTileForRect(VXImageView*, const ns::Rect&, ns::Size, bool /*originalSource*/) {
        return nullptr;
    }
    virtual VXImageRef originalPreviewImageForImageView(VXImageView*) { return nullptr; }
    virtual std::optional<QCursor> cursorForDrawingInImageView(VXImageView*) { return std::nullopt; }
    virtual std::optional<QCursor> cursorForIdleModeInImageView(VXImageView*) { return std::nullopt; }
    virtual double brushRadiusForDrawingInImageView(VXImageView*) { return 0.0; }
    virtual bool isImageViewActionRectEqualToImage(VXImageView*) { return false; }
    // Asked first whether it answers; a delegate that does not is never called.
    virtual bool respondsToDidChangeImageScale() const { return false; }
    virtual void imageViewDidChangeImageScale(VXImageView*, double) {}
    virtual bool isDrawingOnImageView(VXImageView*) { return false; }
    virtual uint64_t imageViewCurrentMode(VXImageView*) { return VXModeUnknown; }
    virtual bool isImageViewPassMouseEvent(VXImageView*) { return false; }
    virtual bool respondsToDidEventDoubleClick() const { return false; }
    virtual void imageViewDidEventDoubleClick(VXImageView*, QMouseEvent*) {}
    virtual void imageViewDidEventSpaceBar(VXImageView*, QKeyEvent*) {}
    virtual void imageViewDidScrollWheelUp(VXImageView*, bool /*up*/) {}
    virtual bool imageViewShouldNavigateWithSpaceBar(VXImageView*) { return false; }
};

// The canvas of a document window: composes the low-resolution crop, the full-quality region
// render, quick compare, mask previews, tiles, the crop frame and the transform composite in a
// layer tree; zooms, pans and reports the visible region and scale to its delegate; mirrors a
// linked view. It renders nothing itself. Main thread only.
class VXImageView : public VXSMouseEventTrackingView {
public:
    // With the flag the full-quality preview is an OpenGL texture drawn at its place in the tree
    // (the view then paints through an OpenGL surface); otherwise a raster layer.
    static VXImageView* initWithUseOpenGLFlag(bool useOpenGL, QWidget* parent = nullptr);
    // Whether the canvas can paint through OpenGL here: the platform Qt runs on shows OpenGL
    // widgets (X11, Wayland, EGL full screen) and a context can be made.
    static bool canUseOpenGL();
    ~VXImageView() override;

    // Images in.
    void setPreviewImage(const VXImageRef& image) { setPreviewImage(image, ns::Rect()); }
    void setPreviewImage(const VXImageRef& image, const ns::Rect& changedRect);
    void setPreviewLayerImage(const VXImageRef& image) { setPreviewLayerImage(image, ns::Rect()); }
    void setPreviewLayerImage(const VXImageRef& image, const ns::Rect& inRect);
    void setProcessedNotCroppedLowResImage(const VXImageRef& image);
    void setProcessedCroppedLowRes(const VXImageRef& image) { setProcessedCroppedLowRes(image, false); }
    void setProcessedCroppedLowRes(const VXImageRef& image, bool afterTransform);
    void setQuickCompareImage(const VXImageRef& image);
    void setCompareVisible(bool visible);
    void setMaskPreview(const VXImageRef& image, const ns::Rect& changedRect);
    void updateLowResMaskPreviewWithImage(const VXImageRef& image, const ns::Rect& inRect);
    void setShowMask(bool show);
    void setCroppedPreview(const VXImageRef& image) { croppedPreview_ = image; }

    // Configuration.
    void configureForOriginalImageWithSize(ns::Size size);
    void configureForPreview(const VXImageRef& preview, ns::Size size);
    void configureForImage(const VXImageRef& image, ns::Size size, const VXImageRef& previewImage,
                           const std::shared_ptr<VXTCropDescription>& cropDescription, bool display, bool preserveScale);
    VXImageViewMode mode() const { return mode_; }
    void setMode(VXImageViewMode mode);
    VXImageViewMode lastMode() const { return lastMode_; }
    void setLastMode(VXImageViewMode mode) { lastMode_ = mode; }
    void beginTransformModeForLayer(const std::shared_ptr<VXIPLayer>& layer, const VXImageRef& transformedPreview,
                                    const VXImageRef& transformedBackground, const VXImageRef& transformedMask);
    // The same over any layer the composite can read.
    void beginTransformModeForLayer(const std::shared_ptr<VXTransformableLayerProtocol>& layer,
                                    const VXImageRef& transformedPreview, const VXImageRef& transformedBackground,
                                    const VXImageRef& transformedMask);
    void endTransformMode();

    // Visibility and geometry.
    void showPreviewLayer() { showPreviewLayerForceAdjustGeometry(false); }
    void showPreviewLayerForceAdjustGeometry(bool force);
    void hidePreviewLayer();
    bool previewLayerHidden() const;
    void showQuickCompareLayer();
    void hideQuickCompareLayer();
    void reloadQuickCompareLayer();
    void validateMaskPreviewLayerVisibility();
    void validateLowResMaskPreviewLayerVisibility();
    void hideMaskPreviewLayer();
    void validateCroppedImageLayer();
    void validateCroppedImageLayerContents();
    void syncRedrawOriginalImageLayer();
    void performCropValidationsAndDisplay();
    void adjustPreviewLayerGeometry(ns::Layer& layer);
    void adjustLowResMaskPreviewLayerGeometry();
    void updateShadow();
    void addShadow(ns::Layer& layer, int orientation);
    void addShadowPath(ns::Layer& layer);

    // Plain accessors.
    const VXImageRef& croppedPreview() const { return croppedPreview_; }
    const VXImageRef& quickCompareImage() const { return quickCompareImage_; }
    const VXImageRef& previewImage() const { return previewImage_; }
    const VXImageRef& maskPreview() const { return maskPreview_; }
    const VXImageRef& lowResMaskPreview() const { return lowResMaskPreview_; }
    const VXImageRef& processedNotCropedLowResImage() const { return processedNotCropedLowResImage_; }
    bool isCompareVisible() const { return compareVisible_; }
    bool isShowMask() const { return showMask_; }
    bool navigationEnabled() const { return navigationEnabled_; }
    void setNavigationEnabled(bool enabled) { navigationEnabled_ = enabled; }
    bool ignoresInvalidateCursor() const { return ignoresInvalidateCursor_; }
    void setIgnoresInvalidateCursor(bool ignores) { ignoresInvalidateCursor_ = ignores; }
    bool isFit() const { return isFit_; }
    void setIsFit(bool fit);
    uint64_t orientation() const { return orientation_; }
    bool isDragging() const { return dragging_; }
    void setDragging(bool dragging);
    uint8_t movingState() const { return movingState_; }
    double pressure() const { return pressure_; }
    bool moveEnabledBySpacebar() const { return moveEnabledBySpacebar_; }
    std::shared_ptr<VXImageViewDelegate> imageViewDelegate() const { return delegate_.lock(); }
    void setImageViewDelegate(const std::shared_ptr<VXImageViewDelegate>& delegate);
    // Asked by the OpenGL preview: nearest-pixel magnification beyond 100 %.
    bool previewLayerShoulApplyMagnificationFilterNearest(const void* layer) const;

    // Zoom.
    void zoomIn();
    void zoomOut();
    void zoomToPercentage(double percentage);
    void actualSizeShouldBeInCenter(bool centred);
    void fitToScreenAnimated(bool animated);
    void fitToContainerAnimated(bool animated);
    void smartZoom();
    void scale(double factor, bool animated, bool anchorPointInCenter);
    static double maxScale() { return 30.0; }
    double minScale();
    static const std::vector<double>& predefinedScales();
    const std::vector<double>& availableScales() { return getAvailableScales(); }
    const std::vector<double>& getAvailableScales();
    void adjustAvailableScales();
    void validateZoomInAvailability();
    void validateZoomOutAvailability();
    void validateImageScale();
    double imageScale() const { return imageScale_; }
    void setImageScale(double scale);
    double croppedImageScale() const { return croppedImageLayer_->currentScale(); }
    bool isZoomInAvailable() const { return isZoomInAvailable_; }
    bool isZoomOutAvailable() const { return isZoomOutAvailable_; }
    // Observers of the two zoom availabilities (called on a change only).
    void setZoomAvailabilityObserver(std::function<void()> observer) { zoomAvailabilityObserver_ = std::move(observer); }
    // Observers of the zoom facts by key path ("isFit", "isZoomInAvailable", "isZoomOutAvailable",
    // "imageScale"), told after each change with the view and the key path.
    using KeyPathObserver = std::function<void(VXImageView*, const std::string&)>;
    uint64_t addKeyPathObserver(KeyPathObserver observer);
    void removeKeyPathObserver(uint64_t token);

    // Placement. Animation kinds: 0 none, 1 linear, 2 the default timing.
    void setTransform(const ns::Transform3D& transform, int animation, const ns::Transform3D& startTransform);
    void setPosition(ns::Point position, int animation, ns::Point startPosition);
    void updateAnchorPointForZoomingShouldBeInCenter(bool centred);
    void setOrientation(uint64_t orientation);
    void adjustRotatingLayerGeometry();
    void regionDidChange() { regionDidChangeAdjustPreviewGeometry(false); }
    void regionDidChangeAdjustPreviewGeometry(bool force);
    void adjustGeometryForNewBounds(const ns::Rect& newBounds, const ns::Rect& oldBounds);
    // The window is about to enter or leave full screen.
    void windowWillChangeState();
    // Pan by a pointer drag (hand mode, or idle mode while dragging), deltas as the pointer moved
    // (x right, y down).
    void panByDrag(double deltaX, double deltaY);

    // Region and mapping.
    ns::Rect croppedImageRegion() const { return croppedImageLayer_->visibleRegion(); }
    ns::Size croppedImageSize() const { return croppedImageLayer_->visibleSize(); }
    double croppedImageLayerSizeScale() const { return croppedImageLayer_->visibleSizeScale(); }
    ns::Rect frameForImageVisiblePart() const;
    ns::Point transformPointToCroppedImageCoordinateSystem(ns::Point viewPoint) const;
    ns::Point transformPointFromCroppedImageCoordinateSystem(ns::Point pixel) const;
    ns::Point transformPointToImageCoordinateSystem(ns::Point viewPoint) const;
    ns::Point transformPointFromImageCoordinateSystem(ns::Point pixel) const;
    // A view point (y up) as a fraction of the uncropped image.
    ns::Point relativePointForLocation(ns::Point viewPoint) const;
    ns::Point relativePointForEvent(const QMouseEvent* event) const;
    ns::Rect getRoiForPreviewCenteredAtMouseLocation(ns::Point screenPoint, ns::Size size) const;
    std::optional<QImage> lensImageForPoint(ns::Point viewPoint, ns::Size sampleSize);

    // Linked view.
    VXImageView* syncView() const { return syncView_; }
    void setSyncView(VXImageView* view);
    void becomeSendingSyncView();
    void sendSyncEvent();
    // This view leads and the linked view takes its picture's placement. For a linked view that
    // comes on screen: while hidden it followed only the user's moves, not this view's own fits
    // on resize, and it may have been fitted before it was ever laid out.
    void bringSyncViewInLine();
    bool sendingSyncEvents() const { return sendingSyncEvents_; }

    // Gestures, as Qt delivers them: wheel events (trackpads with pixel deltas and phases),
    // native zoom and smart-zoom gestures, and the end of a gesture sequence.
    void scrollWheel(QWheelEvent* event);
    void magnifyWithEvent(double magnification, Qt::KeyboardModifiers modifiers);
    void smartMagnifyWithEvent(Qt::KeyboardModifiers modifiers);
    void touchesEnded();
    void touchesCancelled();

    // Crop.
    void setCropDescription(const std::shared_ptr<VXTCropDescription>& crop);
    std::shared_ptr<VXTCropDescription> cropDescription() const;

    // Pointer and keys. Meta+click is the right click; pen pressure comes with tablet events
    // (a mouse counts as 1.0).
    void rightMouseDown(QMouseEvent* event);
    // A trackpad's pressure between events; the end of a touch sequence resets it to 1.0.
    void pressureChangeWithEvent(double pressure) { pressure_ = pressure; }
    bool isEventSpaceBar(const QKeyEvent* event, bool* mouseInside) const;
    void keyDown(QKeyEvent* event);
    void keyUp(QKeyEvent* event);
    void validateCursorForLeftMouseDragged(QMouseEvent* event);

    // Cursor rectangles.
    ns::Rect currentActionRect() const;
    ns::Rect frameForOverlayerWithCursorSizeCorrection() const;
    QCursor cursorForCurrentState();
    // The crop frame's cursor for the side under the pointer.
    QCursor cropCursor() const;
    void invalidateCursorRects();
    void resetCursorRects();
    // The rectangle (view coordinates) and cursor installed by the last reset; nothing when none.
    const std::optional<std::pair<ns::Rect, QCursor>>& cursorRect() const { return cursorRect_; }
    bool hasCropMonitor() const { return cropMonitor_ != nullptr; }

    // Backing scale: the window's, unless set (a display of another scale).
    double backingScaleFactor() const;
    void setBackingScaleFactor(double scale);
    void viewDidChangeBackingProperties();
    void viewDidMoveToSuperview(bool removed);
    // The profile of the screen the view is shown on, which every picture of the canvas is
    // converted for; converts them again when it changes.
    const ns::DisplayProfileRef& displayProfile() const { return displayProfile_; }
    void displayProfileDidChange();

    // The layer tree.
    const std::shared_ptr<ns::Layer>& viewLayer() const { return layer_; }
    const std::shared_ptr<ns::Layer>& rotatingLayer() const { return rotatingLayer_; }
    const std::shared_ptr<VXOriginalImageLayer>& originalImageLayer() const { return originalImageLayer_; }
    const std::shared_ptr<VXCroppedImageLayer>& croppedImageLayer() const { return croppedImageLayer_; }
    const std::shared_ptr<ns::Layer>& previewLayer() const { return previewLayer_; }
    VXPreviewLayerProtocol* previewLayerProtocol() const { return previewProtocol_; }
    const std::shared_ptr<VXPreviewLayer>& quickCompareLayer() const { return quickCompareLayer_; }
    const std::shared_ptr<VXPreviewLayer>& maskPreviewLayer() const { return maskPreviewLayer_; }
    const std::shared_ptr<VXPreviewLayer>& lowResMaskPreviewLayer() const { return lowResMaskPreviewLayer_; }
    const std::shared_ptr<VXCropLayer>& cropLayer() const { return cropLayer_; }
    const std::shared_ptr<VXRestrictedBoundsLayer>& transformedImageBackgroundLayer() const { return transformBackground_; }
    bool usesOpenGL() const { return useOpenGL_; }
    // Painted through an OpenGL surface (only where a context can be made).
    bool hasOpenGLSurface() const { return glSurface_ != nullptr; }
    // One frame as the OpenGL surface paints it; null without one.
    QImage grabOpenGLFrame() const;
    // One frame of the tree as the screen would show it (raster).
    QImage grabFrame() const;

protected:
    explicit VXImageView(QWidget* parent = nullptr);
    void commonInitUseOpenGL(bool useOpenGL);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseEntered(QEnterEvent* event) override;
    void leftMouseDown(QMouseEvent* event) override;
    void leftMouseDragged(QMouseEvent* event) override;
    void leftMouseUp(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    class GLSurface;
    class PreviewDelegate;
    class CropMonitor;
    friend class GLSurface;
    friend class CropMonitor;

    std::shared_ptr<VXCanvasImage> canvas(const VXImageRef& image) const;
    void updatePreviewWithImage(const VXImageRef& image, const ns::Rect& inRect);
    bool isAttached(const ns::Layer* layer) const;
    void attachAboveImages(const std::shared_ptr<ns::Layer>& layer);
    void drawTiles(ns::Layer& layer, QPainter& painter);
    // Draws the layer from the delegate's tiles now, or, while the view is hidden on purpose (the
    // compare canvas until a comparison), when it is next shown and nothing else has filled it.
    void redrawFromTiles(VXTiledLayer& layer);
    void redrawTilesPutOffWhileHidden();
    bool hiddenOnPurpose() const;
    void animationDidStop();
    void installCropMonitor();
    void removeCropMonitor();
    void cropMonitorMouseMoved(QPointF globalPosition);
    void layoutRotatingLayer();
    void fitWithoutAnimation() { fitToContainerAnimated(false); }
    void requestRepaint();
    void reportRegion();
    double viewContentsScale() const;
    bool rulesEnableZoom();
    void setCroppedOTransform(const ns::Transform3D& transform);

    // Layers.
    std::shared_ptr<ns::Layer> layer_ = std::make_shared<ns::Layer>();
    std::shared_ptr<ns::Layer> previewLayer_;
    VXPreviewLayerProtocol* previewProtocol_ = nullptr;
    std::shared_ptr<VXPreviewLayer> quickCompareLayer_;
    std::shared_ptr<VXPreviewLayer> maskPreviewLayer_;
    std::shared_ptr<VXPreviewLayer> lowResMaskPreviewLayer_;
    std::shared_ptr<VXOriginalImageLayer> originalImageLayer_;
    std::shared_ptr<VXCroppedImageLayer> croppedImageLayer_;
    // The layers whose tiles wait for the view to be shown.
    std::vector<VXTiledLayer*> tileRedrawsWhileHidden_;
    std::shared_ptr<ns::Layer> rotatingLayer_;
    std::shared_ptr<VXRestrictedBoundsLayer> transformBackground_;
    std::shared_ptr<VXTransformedImageMaskLayer> transformMaskLayer_;
    std::shared_ptr<VXTransformableLayerProtocol> transformedLayer_;
    std::shared_ptr<VXCropLayer> cropLayer_;

    // Images.
    VXImageRef processedNotCropedLowResImage_;
    VXImageRef previewImage_;
    VXImageRef maskPreview_;
    VXImageRef lowResMaskPreview_;
    VXImageRef croppedPreview_;
    VXImageRef quickCompareImage_;

    VXImageViewMode mode_ = VXImageViewModeIdle;
    VXImageViewMode lastMode_ = VXImageViewModeIdle;
    QPointer<VXImageView> syncView_;
    bool sendingSyncEvents_ = false;
    uint8_t movingState_ = 0;
    bool moveEnabledBySpacebar_ = false;
    std::unique_ptr<CropMonitor> cropMonitor_;
    double pressure_ = 1.0;
    // Pressure of the pointer event being handled (a tablet's; 1.0 for a mouse).
    float eventPressure_ = 1.0f;
    int clickCount_ = 1;
    bool movedSinceDown_ = false;
    QPointF lastDragPosition_;
    bool tabletDown_ = false;
    bool showMask_ = false;
    bool navigationEnabled_ = true;
    bool ignoresInvalidateCursor_ = false;
    bool isFit_ = false;
    bool isZoomInAvailable_ = false;
    bool isZoomOutAvailable_ = false;
    bool compareVisible_ = false;
    bool dragging_ = false;
    std::weak_ptr<VXImageViewDelegate> delegate_;
    std::optional<std::vector<double>> availableScales_;
    double imageScale_ = 0.0;
    uint64_t orientation_ = 1;
    std::optional<QCursor> cachedDragCursor_;
    std::optional<std::pair<ns::Rect, QCursor>> cursorRect_;
    std::function<void()> zoomAvailabilityObserver_;
    std::vector<std::pair<uint64_t, KeyPathObserver>> keyPathObservers_;
    uint64_t nextKeyPathObserver_ = 0;
    void didChangeValueForKey(const std::string& keyPath);

    bool useOpenGL_ = false;
    GLSurface* glSurface_ = nullptr;
    std::shared_ptr<PreviewDelegate> previewDelegate_;
    std::optional<double> backingScaleOverride_;
    bool repaintPending_ = false;
    bool inGeometryObservation_ = false;
    uint64_t quickCompareGeneration_ = 0;
    std::vector<ns::Observation> observations_;
    ns::DisplayProfileRef displayProfile_;
    std::unique_ptr<ns::ScreenProfileWatch> profileWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Moves a layer's anchor point without moving the layer on screen.
void SetAnchorPointAdjustingPosition(ns::Layer& layer, double x, double y);
