#pragma once

#include <QPropertyAnimation>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPipetLens/VXPipetLensController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController/VXColorSelectionMenu.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXUpdatePreviewRequestParameters.h"
#include "Classes/Application/UserStories/Preview/Views/VXCloneAndStampView/VXCloneAndStampView.h"
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageView.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/AffineTransform.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"

class VXAppStateService;
class VXBeginDrawViewController;
class VXBlurProgressView;
class VXCloneConfigurator;
class VXDenoiseConfigurator;
class VXEraseConfigurator;
class VXTransformConfigurator;
class VXCloneAndStampProcessorProtocol;
class VXCloneAndStampSettings;
class VXColorSelectionMenuItem;
class VXFocusBlurController;
class VXGraduatedNDControlView;
class VXGridView;
class VXEraseModeController;
class VXIPLayer;
class VXLayerMaskProtocol;
class VXPreviewAdditionalToolbar;
class VXRadialGradientControlView;
class VXSunLightRaysControlView;
class VXTopBottomControlViewController;
class VXTransformControlView;
class VXPreviewViewController;
class VXMaskProtocol;
class VXProgressInfoIndicator;
class VXVelDebugModel;
class VXSCompareViewController;
class QLabel;

// The owner of a canvas; it may answer a double or right click on the picture.
class VXPreviewViewControllerDelegate {
public:
    virtual ~VXPreviewViewControllerDelegate() = default;
    virtual bool respondsToDidEventDoubleClick() const { return false; }
    virtual void previewViewControllerDidEventDoubleClick(VXPreviewViewController*, QMouseEvent*) {}
    virtual bool respondsToDidEventRightClick() const { return false; }
    virtual void previewViewControllerDidEventRightClick(VXPreviewViewController*, QMouseEvent*) {}
};

// The canvas of a document window: asks the working processor for renders of exactly the region
// the image view shows at the scale it shows it, keeps cheaper renders beside it (a quick
// low-resolution preview and low-resolution backgrounds of the cropped and the uncropped
// picture), and hands accepted results to the image view. Results that no longer fit the view,
// come from a replaced processor or belong to a superseded request are dropped. Main thread only;
// completions hold the controller, the document and the processor weakly.
//
// The class is spread over several files, one per concern: requests (+Render), life cycle and
// observers (+LifeCycle), low-resolution and background renders (+Background), and those of
// painting, tool overlays and compare.
class VXPreviewViewController : public VXViewController,
                                public VXImageViewDelegate,
                                public VXCloneAndStampViewDelegate,
                                public VXColorSelectionMenuDelegate,
                                public VXPipetLensControllerDelegate {
public:
    using ProcessorRef = std::shared_ptr<VXImageProcessorProtocol>;
    using ImageRef = std::shared_ptr<VXImageProtocol>;
    using Completion = std::function<void()>;

    VXPreviewViewController();
    ~VXPreviewViewController() override;

    // ---- document and collaborators ----
    VXEditorContext editor() const;
    // The document's app state; null without a document.
    std::shared_ptr<VXAppStateService> appState() const;
    VXImageView* imageView();
    VXImageView* compareImageView();
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    QWidget* contentView() override { return view(); }

    // ---- render requests ----
    VXUpdatePreviewRequestParameters obtainPreviewRequestParametersForScale(double scale);
    void updatePreviewWithQualityScale(double scale, bool updateCompareImage, const ProcessorRef& processor,
                                       Completion completion);
    void updatePreviewWithQualityScale(double scale, bool updateCompareImage, const ProcessorRef& processor) {
        updatePreviewWithQualityScale(scale, updateCompareImage, processor, nullptr);
    }
    void updatePreviewWithQualityScale(double scale, bool updateCompareImage) {
        updatePreviewWithQualityScale(scale, updateCompareImage, workingProcessor_, nullptr);
    }
    void updatePreviewWithQualityScale(double scale) { updatePreviewWithQualityScale(scale, true); }
    // Full quality; no low-resolution render still in flight is shown afterwards.
    void updatePreview();
    void updatePreviewAndCompare();
    // Drops a pending delayed full render and the processor's pending renders.
    void cancelUpdatingPreview();
    void schedulePreviewUpdate(double delay);

    bool processing() const { return processing_; }
    void setProcessing(bool processing);
    void validateProgressInfoVisibility();
    bool progressInfoVisible() const { return progressInfoVisible_; }
    void setProgressInfoVisible(bool visible);
    VXProgressInfoIndicator& progressInfoIndicator();
    void imageProcessorDidStartProcessing(const ns::Notification& notification);
    void imageProcessorDidEndProcessing(const ns::Notification& notification);

    // ---- life cycle and observers ----
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;
    // Forgets the document's processors and backgrounds (the views stay).
    void reset();
    // Attaches the document and renders from its processor.
    void reconfigureController();
    // Shows a picture that belongs to no document.
    void configureForPreview(const ImageRef& image, ns::Size size);
    void viewWillAppear();
    // The zoom facts of the canvas ("isFit", "isZoomInAvailable", "isZoomOutAvailable",
    // "imageScale") mirrored into the app state.
    void startKVOOfImageView(VXImageView* view);
    void finishKVOOfImageView(VXImageView* view);
    void observeValueForKeyPath(const std::string& keyPath, VXImageView* object);
    void validateFitStatus();
    // The canvas's zoom facts copied into the app state as they stand.
    void syncZoomFacts();
    void validateZoomInStatus();
    void validateZoomOutStatus();
    void validateImageScale();
    void configureBackground();
    std::shared_ptr<VXPreviewViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VXPreviewViewControllerDelegate>& d) { delegate_ = d; }

    // ---- image-view answers (+Delegate) ----
    void imageViewDidUpdateRegionScale(VXImageView* view, const ns::Rect& region, double scale) override;
    bool respondsToDidChangeImageScale() const override { return true; }
    void imageViewDidChangeImageScale(VXImageView* view, double scale) override;
    void imageViewWillChangeZoom(VXImageView* view) override;
    void imageViewDidEndAnimation(VXImageView* view) override;
    void imageViewDidReceiveRightClickInsidePreview(VXImageView* view, QMouseEvent* event, bool inside) override;
    bool respondsToDidEventDoubleClick() const override { return true; }
    void imageViewDidEventDoubleClick(VXImageView* view, QMouseEvent* event) override;
    bool imageViewDidModifyCropDescription(VXImageView* view, const std::shared_ptr<VXTCropDescription>& crop) override;
    void imageViewDidPipetClickAtPoint(VXImageView* view, ns::Point point) override;
    void imageViewDidVignetteClick(VXImageView* view, ns::Point postCrop, ns::Point preCrop) override;
    void imageViewDidChangePipetMode(VXImageView* view, bool showLens) override;
    VXImageRef imageViewTileForRect(VXImageView* view, const ns::Rect& rect, ns::Size size, bool originalSource) override;
    bool isImageViewActionRectEqualToImage(VXImageView* view) override;
    bool isImageViewPassMouseEvent(VXImageView* view) override;
    bool imageViewShouldNavigateWithSpaceBar(VXImageView* view) override;
    uint64_t imageViewCurrentMode(VXImageView* view) override;
    void magnifyWithEvent(double magnification, Qt::KeyboardModifiers modifiers) override;
    bool respondsToMagnifyWithEvent() const override { return true; }
    void colorSelectionMenuDidSelectItem(VXColorSelectionMenuRepresentable* menu,
                                         const std::shared_ptr<VXColorSelectionMenuItem>& item, int64_t index) override;
    const std::shared_ptr<VXPipetLensController>& pipetLensController() const { return pipetLensController_; }
    // The background menu of the last right click beside the picture.
    const std::shared_ptr<VXColorSelectionMenuRepresentable>& backgroundMenu() const { return backgroundMenu_; }
    void setWorkingProcessor(const ProcessorRef& processor);
    void configureWithProcessor(const ProcessorRef& processor);
    void observeNotificationsFromImageProcessor(const ProcessorRef& processor);
    void stopObservingNotificationsFromImageProcessor(const ProcessorRef& processor);
    const std::shared_ptr<VXCloneAndStampProcessorProtocol>& cloneAndStampProcessor() const { return cloneAndStampProcessor_; }
    void setCloneAndStampProcessor(const std::shared_ptr<VXCloneAndStampProcessorProtocol>& processor);
    const std::shared_ptr<VXMaskProtocol>& currentMask() const { return currentMask_; }

    void documentDidLoad(const ns::Notification& notification);
    void onDocumentLoadStarted(const ns::Notification& notification);
    void previewConfigureOriginalImageNotification(const ns::Notification& notification);
    void appStateWorkingProcessorDidChange(const ns::Notification& notification);
    void stateChanged(const ns::Notification& notification);
    void editedLayerDidChange(const ns::Notification& notification);
    void maskVisibilityDidChange(const ns::Notification& notification);
    void layerMaskDidChange(const ns::Notification& notification);
    void layerMaskDidInvert(const ns::Notification& notification);
    void maskChangeNodeNotification(const ns::Notification& notification);
    void radialGradientToolDidInvert(const ns::Notification& notification);
    void radialGradientMaskClear(const ns::Notification& notification);
    void orientationDidChange(const ns::Notification& notification);
    void imageProcessorMiddleBracketDataUpdated(const ns::Notification& notification);
    void frameDidChangeNotification(const ns::Notification& notification);
    void previewDidSelectedZoomNotification(const ns::Notification& notification);
    void onHistoryStateWillRestore(const ns::Notification& notification);
    void onHistoryStateDidRestore(const ns::Notification& notification);
    void brushSettingsStateDidChange(const ns::Notification& notification);
    void eraseSettingsModeDidChangeNotification(const ns::Notification& notification);
    void invalidateCursor(const ns::Notification& notification);

    void shouldUpdateMaskPreview();
    void updateMaskPreview() { updateMaskPreview(nullptr); }
    void updateMaskPreview(Completion completion);
    void updateEditedMask();

    // ---- tool overlays (+Overlays) ----
    struct GradientValues {
        double angle;
        double x;
        double y;
    };
    // A value shown on the oriented picture (angle, relative point) in the stored frame; an
    // orientation outside 1 to 8 gives zeros.
    static GradientValues ConvertGradientValues(uint64_t orientation, GradientValues shown);
    // A handle's values (relative to the shown, cropped picture) as a mask takes them (relative
    // to the stored, uncropped canvas). No crop, or one that crops nothing, maps only the
    // orientation.
    struct LinearGradient {
        double blend;
        ns::Point point;
        double rotation;
    };
    static LinearGradient linearGradientForMask(uint64_t orientation, const VXTCropDescription* crop, ns::Size canvas,
                                                double tilt, double relativeHeight, ns::Point origin);
    struct RadialGradient {
        ns::Point point;
        double rotation;
        double innerRadius;
        double outerRadius;
    };
    static RadialGradient radialGradientForMask(uint64_t orientation, const VXTCropDescription* crop, ns::Size canvas,
                                                double tilt, double innerRadius, double outerRadius, ns::Point origin);
    void configureControlViews();
    void enterModeGradient();
    void escapeModeGradient();
    void resetModeGradient();
    void layoutGradientView();
    void configureGradientControlView();
    void enterModeRadial();
    void escapeModeRadial();
    void resetRadialMode();
    void layoutRadialControlView();
    void configureRadialControlView();
    // Entering either gradient tool: fit, overlay mode, and for a new control the edited layer,
    // the hint and the mask. False when the existing control was only shown again.
    bool beginGradientOverlay(QWidget* existing, const char* hintKey);
    void showGradientOverlay(QWidget* control);
    void showTopBottomToningControlView();
    void hideTopBottomToningControlView();
    void layoutTopBottomToningControlView();
    void showSunLightRaysControlView();
    void hideSunLightRaysControlView();
    void layoutSunLightRaysControlView();
    void configureSunLightRaysControlView();
    void sunLightRaysParameterDidChange(const ns::Notification& notification);
    void configureSunLightRaysViewOnHistoryLevelChange(const ns::Notification& notification);
    void layerDidChangeSublayers(const ns::Notification& notification);
    void activeLayerDidChange(const ns::Notification& notification);
    VXGridView* gridView();
    void showGridView();
    void hideGridView();
    void layoutGridView();
    void sliderViewHighlighted(const ns::Notification& notification);
    std::shared_ptr<VXFocusBlurController> focusBlurController();
    void focusAreaDidClick(const ns::Notification& notification);
    std::shared_ptr<VXBeginDrawViewController> beginDrawController();
    std::shared_ptr<VXPreviewAdditionalToolbar> previewAdditionalToolbar();
    // Where the hint panel sits, over the canvas.
    QWidget* additionalContainer();
    void validateSegmentMode(uint64_t mode);
    VXGraduatedNDControlView* gradientControlView() const;
    VXRadialGradientControlView* radialControlView() const;
    VXSunLightRaysControlView* sunLightRaysControlView() const;
    const std::shared_ptr<VXTopBottomControlViewController>& topBottomControlViewController() const {
        return topBottomControlViewController_;
    }

    // ---- painting (+Painting) ----
    // Brush, erase and dodge-and-burn strokes from the image view; points are fractions of the
    // uncropped image.
    void imageViewDidBeginDrawing(VXImageView* view) override;
    void imageViewDidDrawAtRelatedPoint(VXImageView* view, ns::Point point, double pressure, bool sensitive) override;
    void imageViewDidEndDrawing(VXImageView* view) override;
    double brushRadiusForDrawingInImageView(VXImageView* view) override;
    std::optional<QCursor> cursorForDrawingInImageView(VXImageView* view) override;
    std::optional<QCursor> cursorForIdleModeInImageView(VXImageView* view) override;
    bool isDrawingOnImageView(VXImageView* view) override;
    void imageViewDidScrollWheelUp(VXImageView* view, bool up) override;
    void imageViewDidEventSpaceBar(VXImageView* view, QKeyEvent* event) override;
    // Clone strokes from the clone overlay; points in the overlay's coordinates.
    void viewBeginDrawAtPoint(VXCloneAndStampView* view, ns::Point point, double pressure) override;
    void viewDrawToPoint(VXCloneAndStampView* view, ns::Point point, double pressure) override;
    void viewEndDrawAtPoint(VXCloneAndStampView* view, ns::Point point) override;
    bool respondsToMoveToPoint() const override { return true; }
    void viewMoveToPoint(VXCloneAndStampView* view, ns::Point point) override;
    bool respondsToOptionFlagDidChange() const override { return true; }
    void viewOptionFlagDidChange(VXCloneAndStampView* view, bool pressed) override;
    void viewDidHideBrushCursor(VXCloneAndStampView* view) override;
    // One step of a stroke: state 0 begins, 1 dabs at the point, 2 ends.
    void drawAtPoint(ns::Point point, double scale, double pressure, uint64_t drawingState, bool pressureSensitiveStroke);
    double lastPressure() const { return lastPressure_; }
    void openEraseMode();
    void closeEraseMode();
    // Closes erase mode for any other mode.
    void validateEraseMode(uint64_t mode);
    // While erase mode is open: the lasso frame and the visible region follow the image view.
    void updateEraseModeRegion();
    const std::shared_ptr<VXEraseModeController>& eraseModeController() const { return eraseModeController_; }

    // ---- mode transitions (+Transitions) ----
    // Each step of the app state's transitions tears down the tool left or sets up the tool
    // entered; a hold taken here is released when that tool's canvas is ready.
    void appTransitStart(const ns::Notification& notification);
    void appTransitPreEscape(const ns::Notification& notification);
    void appTransitPostEscape(const ns::Notification&) {}
    void appTransitPreEnter(const ns::Notification& notification);
    void appTransitPostEnter(const ns::Notification& notification);
    void appTransitEnd(const ns::Notification& notification);
    void transformModeConfigurationDidFinish(const ns::Notification& notification);
    void layerAffinTransformDidChange(const ns::Notification& notification);
    void transformLockStatusDidChange(const ns::Notification& notification);
    void transformVCDidChangeParam(const ns::Notification& notification);
    void cropDescParamDidChange(const ns::Notification& notification);
    // The size the transform panel asks for: a typed width or height, the other side following a
    // locked ratio (width over height); a side that would round to nothing is one pixel.
    static ns::Size transformPanelSize(ns::Size size, double ratio, bool locked, std::optional<double> width,
                                       std::optional<double> height);
    VXBlurProgressView* blurView();
    const std::shared_ptr<VXCloneConfigurator>& cloneConfigurator() const { return cloneConfigurator_; }
    const std::shared_ptr<VXTransformConfigurator>& transformConfigurator() const { return transformConfigurator_; }
    const std::shared_ptr<VXEraseConfigurator>& eraseConfigurator() const { return eraseConfigurator_; }
    const std::shared_ptr<VXDenoiseConfigurator>& denoiseConfigurator() const { return denoiseConfigurator_; }

    // ---- transform and clone and stamp (+TransformClone) ----
    VXTransformControlView* transformView();
    const std::shared_ptr<VXIPLayer>& transformLayer() const { return transformLayer_; }
    void setTransformLayer(std::shared_ptr<VXIPLayer> layer) { transformLayer_ = std::move(layer); }
    ns::Size transformImageSize() const { return transformImageSize_; }
    void setTransformImageSize(ns::Size size) { transformImageSize_ = size; }
    ns::Size canvasSize() const { return canvasSize_; }
    void setCanvasSize(ns::Size size) { canvasSize_ = size; }
    const std::optional<ns::AffineTransform>& affineTransform() const { return affineTransform_; }
    void setAffineTransform(std::optional<ns::AffineTransform> t) { affineTransform_ = std::move(t); }
    bool transformModeConfigured() const { return transformModeConfigured_; }
    void setTransformModeConfigured(bool v) { transformModeConfigured_ = v; }
    void validateTransformViewVisibility();
    void configureTransformView();
    void adjustTransformView();
    ns::Point convertPointFromTransformImageCoordinatesToTransformViewCoordinates(ns::Point point);
    std::vector<ns::Point> newTransformPoints();
    void updateTransformWithNewPoints(const std::vector<ns::Point>& points);
    void updateTransform();
    ns::Size computeTransformedSize();
    void updateTransformSettings();

    VXCloneAndStampView* cloneAndStampView();
    void viewChooseClonePoint(VXCloneAndStampView* view, ns::Point point) override;
    void viewChooseStampPoint(VXCloneAndStampView* view, ns::Point point, double pressure) override;
    bool respondsToSmartZoom() const override { return true; }
    void viewSmartZoom(VXCloneAndStampView* view) override;
    void validateCloneAndStampViewVisibility();
    void observeNotificationsFromCloneAndStampSettings(VXCloneAndStampSettings* settings);
    void stopObservingNotificationsFromCloneAndStampSettings(VXCloneAndStampSettings* settings);
    void adjustCloneAndStampView();
    void clonePointUpdated(const ns::Notification& notification);
    void stampPointUpdated(const ns::Notification& notification);
    void cloneHistoryUpdated(const ns::Notification& notification);
    void beginDrawInCloneAndStamp(const ns::Notification& notification);
    void cloneAndStampDidApply(const ns::Notification& notification);
    // Between the clone overlay's coordinates and the cropped image's pixels.
    ns::Point clonePointFromCroppedImage(ns::Point pixel);
    ns::Point croppedImagePointFromCloneView(ns::Point viewPoint);

    // ---- low-resolution and background renders ----
    void setLowResPreviewProcessor(const ProcessorRef& processor);
    void setLensPreviewProcessor(const ProcessorRef& processor);
    void setCroppedBackgroundProcessor(const ProcessorRef& processor);
    void setNotCroppedBackgroundProcessor(const ProcessorRef& processor);
    double lowresPreviewWithQualityScale();
    void updateLowResPreview() { updateLowResPreviewAndUseQuickPreviewMode(false, nullptr); }
    void updateLowResPreviewAndUseQuickPreviewMode(bool quick, Completion completion);
    void updateImagesWithInfo(const std::optional<ns::Dictionary>& info);
    void updateCroppedBackground();
    void updateCroppedBackgroundTimerFunction();
    void cancelUpdatingCroppedBackground();
    void updateNotCroppedBackground();
    void updateNotCroppedBackgroundTimerFunction();
    void cancelUpdatingNotCroppedBackground();
    void cropDescriptionWillChange(const ns::Notification& notification);
    void cropDescriptionDidChange(const ns::Notification& notification);
    void croppedLowResShouldBeUpdatedASAP(const ns::Notification& notification);
    void overlayPixelsTypeDidChange(const ns::Notification& notification);
    void clearMemory();
    using BackgroundHandler = std::function<void(const ImageRef& image, const ImageRef& original)>;
    void setWaitCroppedBackgroundHandler(BackgroundHandler handler) { waitCroppedBackgroundHandler_ = std::move(handler); }
    void setWaitNotCroppedBackgroundHandler(std::function<void(const ImageRef&)> handler) {
        waitNotCroppedBackgroundHandler_ = std::move(handler);
    }
    bool hasWaitCroppedBackgroundHandler() const { return bool(waitCroppedBackgroundHandler_); }

    // ---- state shared by the parts of the class ----
    const ProcessorRef& workingProcessor() const { return workingProcessor_; }
    const ProcessorRef& lowResPreviewProcessor() const { return lowResPreviewProcessor_; }
    const ProcessorRef& lensPreviewProcessor() const { return lensPreviewProcessor_; }
    const ProcessorRef& croppedBackgroundProcessor() const { return croppedBackgroundProcessor_; }
    const ProcessorRef& notCroppedBackgroundProcessor() const { return notCroppedBackgroundProcessor_; }
    const std::optional<std::string>& updateLowResRequestID() const { return updateLowResRequestID_; }
    void setUpdateLowResRequestID(std::optional<std::string> id) { updateLowResRequestID_ = std::move(id); }
    bool lowResPreview() const { return lowResPreview_; }
    void setLowResPreview(bool v) { lowResPreview_ = v; }
    const ImageRef& comparePreviewImage() const { return comparePreviewImage_; }
    virtual void setComparePreviewImage(const ImageRef& image);
    bool strokeInProgress() const { return strokeInProgress_; }
    void setStrokeInProgress(bool v) { strokeInProgress_ = v; }
    bool shiftPressed() const { return shiftPressed_; }
    void setShiftPressed(bool v) { shiftPressed_ = v; }
    uint64_t segmentMode() const { return segmentMode_; }
    void setSegmentMode(uint64_t mode) { segmentMode_ = mode; }
    const ImageRef& savedCroppedBackground() const { return savedCroppedBackground_; }
    const ImageRef& notCroppedLowResImage() const { return notCroppedLowResImage_; }

    // A fresh request identifier.
    static std::string newRequestID();

    // ---- compare, scale label and lens requests (+Compare) ----
    std::shared_ptr<VXSCompareViewController> compareViewController();
    // Where the compare display sits: in the canvas's place, holding the main image view.
    QWidget* compareContainer();
    void configureCompareViewController();
    void quickCompareDidClick(const ns::Notification& notification);
    void compareDidClick(const ns::Notification& notification);
    // Split comparison only in the hand tool, and only when the app state wants it.
    void validateCompareMode(uint64_t mode);
    void changeCompareModeTo(uint64_t mode);
    void updateCompareViewImage();
    const ImageRef& compareCroppedBackgroundImage() const { return compareCroppedBackgroundImage_; }
    void setCompareCroppedBackgroundImage(const ImageRef& image);
    ImageRef originalPreviewImageForImageView(VXImageView*) override { return comparePreviewImage_; }

    static constexpr double kScaleLabelDelay = 2.0;
    static constexpr double kScaleLabelFade = 1.0;
    std::string imageScaleForVisualizationLocalized(bool localized);
    void showImageScale(double scale);
    void hideImageScale();
    void hideImageScaleAnimated();
    QWidget* scaleLabelBackground();
    QLabel* scaleTextField();
    // The running fade of the scale label, if any.
    QPropertyAnimation* scaleLabelFade() const { return scaleLabelFade_; }
    static double scaleLabelOpacity(const QWidget* background);

    // The pipette lens's sample around a screen point; (null, none) while another window is key
    // or off the picture.
    void getLensImageForPoint(QPointF screenPoint, QSize sampleSize, ResultCallback result) override;
    void getLensImageForPoint(QPointF screenPoint, QSize sampleSize, const ProcessorRef& processor,
                              ResultCallback result);
    // The lens image of size S from the rendered patch I of the enlarged region B around the
    // sample region A (all in cropped-image pixels, y up).
    static QImage lensImageFromPatch(const QImage& patch, ns::Rect a, ns::Rect b, ns::Rect i, QSize sampleSize);

protected:
    void loadView() override;
    // What the image view shows now, read by the requests (tests stand in for the view here).
    virtual ns::Rect croppedImageRegion();
    virtual ns::Size croppedImageSize();
    virtual double croppedImageLayerSizeScale();

    std::weak_ptr<VXPreviewViewController> weakSelf();

    // Processors.
    ProcessorRef workingProcessor_;
    ProcessorRef lowResPreviewProcessor_;
    ProcessorRef lensPreviewProcessor_;
    ProcessorRef croppedBackgroundProcessor_;
    ProcessorRef notCroppedBackgroundProcessor_;

    // Requests.
    std::optional<std::string> updateLowResRequestID_;
    std::optional<std::string> updateHighResRequestID_;
    std::optional<std::string> updateCroppedBackgroundRequestID_;
    std::optional<std::string> updateNotCroppedBackgroundRequestID_;
    uint64_t delayedUpdatePreview_ = 0;
    uint64_t delayedProgressValidation_ = 0;

    // Canvas state.
    bool lowResPreview_ = false;
    bool strokeInProgress_ = false;
    bool processing_ = false;
    bool progressInfoVisible_ = false;
    uint64_t segmentMode_ = 0;
    ImageRef comparePreviewImage_;
    ImageRef savedCroppedBackground_;
    ImageRef notCroppedLowResImage_;

    std::shared_ptr<VXCloneAndStampProcessorProtocol> cloneAndStampProcessor_;
    std::shared_ptr<VXMaskProtocol> currentMask_;
    bool shiftPressed_ = false;
    std::vector<ns::Observation> processorObservations_;
    std::vector<ns::Observation> historyObservations_;
    std::vector<ns::Observation> cloneObservations_;
    ns::Observation documentDidLoadObservation_;
    uint64_t delayedMaskPreview_ = 0;
    uint64_t delayedClearMemory_ = 0;
    std::shared_ptr<ns::Timer> croppedBackgroundTimer_;
    std::shared_ptr<ns::Timer> notCroppedBackgroundTimer_;
    BackgroundHandler waitCroppedBackgroundHandler_;
    std::function<void(const ImageRef&)> waitNotCroppedBackgroundHandler_;

    QPointer<VXImageView> imageView_;
    QPointer<VXImageView> compareImageView_;
    std::unique_ptr<VXProgressInfoIndicator> progressInfoIndicator_;

    // Compare, scale label and lens.
    std::shared_ptr<VXSCompareViewController> compareViewController_;
    QPointer<QWidget> compareContainer_;
    ImageRef compareCroppedBackgroundImage_;
    QPointer<QWidget> scaleLabelBackground_;
    QPointer<QLabel> scaleTextField_;
    QPointer<QPropertyAnimation> scaleLabelFade_;
    uint64_t delayedHideImageScale_ = 0;

    // Image-view answers.
    std::weak_ptr<VXPreviewViewControllerDelegate> delegate_;
    std::shared_ptr<VXPipetLensController> pipetLensController_;
    std::shared_ptr<VXColorSelectionMenuRepresentable> backgroundMenu_;
    QPointer<VXImageView> observedImageView_;
    uint64_t keyPathObservation_ = 0;
    uint64_t delayedUpdatePreviewAndCompare_ = 0;
    uint64_t delayedAdjustCloneAndStampView_ = 0;

    // Tool overlays.
    QPointer<VXGraduatedNDControlView> gradientControlView_;
    QPointer<VXRadialGradientControlView> radialControlView_;
    QPointer<VXSunLightRaysControlView> sunLightRaysControlView_;
    std::shared_ptr<VXTopBottomControlViewController> topBottomControlViewController_;
    QPointer<VXGridView> gridView_;
    std::shared_ptr<VXFocusBlurController> focusBlurController_;
    std::shared_ptr<VXBeginDrawViewController> beginDrawController_;
    std::shared_ptr<VXPreviewAdditionalToolbar> previewAdditionalToolbar_;
    QPointer<QWidget> additionalContainer_;
    std::vector<ns::Observation> sunLightRaysObservations_;

    // Transform and clone and stamp.
    QPointer<VXTransformControlView> transformView_;
    std::shared_ptr<VXIPLayer> transformLayer_;
    ns::Size transformImageSize_{};
    ns::Size canvasSize_{};
    std::optional<ns::AffineTransform> affineTransform_;
    bool transformModeConfigured_ = false;
    QPointer<VXCloneAndStampView> cloneAndStampView_;
    std::vector<ns::Observation> cloneSettingsObservations_;

    // Painting. The mask painted is the working processor's edited layer's; history steps go to
    // the document's history (tests stand in for both).
    virtual std::shared_ptr<VXLayerMaskProtocol> editedLayerMask();
    virtual void registerHistoryWithActionName(const std::string& name);
    // Sends the command to the document's reaction.
    virtual void reactionMark(int64_t mark);
    void cloneDab(VXCloneAndStampView* view, ns::Point point, double pressure, bool preview);
    double lastPressure_ = 0;
    std::shared_ptr<VXEraseModeController> eraseModeController_;
    std::vector<ns::Observation> eraseObservations_;

    // Mode transitions. The forced command and the brush's stroke state are hooks tests stand in
    // for.
    virtual void forceReactionMark(int64_t mark);
    // A stroke is under way on the mask of the document processor's edited layer.
    virtual bool documentMaskStrokeInProgress();
    std::shared_ptr<VXCloneConfigurator> cloneConfigurator_;
    std::shared_ptr<VXTransformConfigurator> transformConfigurator_;
    std::shared_ptr<VXEraseConfigurator> eraseConfigurator_;
    std::shared_ptr<VXDenoiseConfigurator> denoiseConfigurator_;
    QPointer<VXBlurProgressView> blurView_;
    ns::Observation transformConfigurationObservation_;
    std::vector<ns::Observation> transformObservations_;
    ns::Observation toolWorkingProcessorObservation_;
    ns::Observation cropDescParamObservation_;
};
