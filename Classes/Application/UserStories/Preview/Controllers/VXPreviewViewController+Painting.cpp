// Painting on the canvas: brush, erase and dodge-and-burn strokes from the image view, clone
// strokes from the clone overlay, the pen pressure, partial results of a running stroke, the
// brush answers the image view asks for, and the erase tool's lasso controller.
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/Preview/Controllers/VXEraseModeController/VXEraseModeController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"

namespace {

// Pen pressure changes up to this are jitter.
constexpr double kPressureTolerance = 0.01;

// The comparison is exact. In the preview callback below, an all-zero changed rectangle marks a
// result that ends the low-resolution state, while any other rectangle is treated as a partial
// one.
bool isZeroRect(const ns::Rect& r) {
    return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}

// A state other than these three gives an empty step name.
const char* dodgeBurnStepName(uint64_t state) {
    switch (state) {
    case VXDodgeBurnSettings::kErase: return "Dodge & Burn: Brush Erase";
    case VXDodgeBurnSettings::kDodge: return "Dodge & Burn: Brush Lighten";
    case VXDodgeBurnSettings::kBurn: return "Dodge & Burn: Brush Darken";
    default: return "";
    }
}

}  // namespace

// Null when the processor, the edited layer or its mask is absent, so each caller tests only this
// one result.
std::shared_ptr<VXLayerMaskProtocol> VXPreviewViewController::editedLayerMask() {
    auto layer = workingProcessor_ ? workingProcessor_->editedLayer() : nullptr;
    return layer ? layer->mask() : nullptr;
}

void VXPreviewViewController::registerHistoryWithActionName(const std::string& name) {
    const auto editor = this->editor();
    // Without a history manager the step is dropped silently, and the stroke itself goes on.
    if (auto history = editor.historyManager()) history->registerHistoryWithActionName(name);
}

void VXPreviewViewController::reactionMark(int64_t mark) {
    const auto editor = this->editor();
    if (auto reaction = editor.reaction()) reaction->reactionMark(mark);
}

// ---- strokes from the image view ----

void VXPreviewViewController::imageViewDidBeginDrawing(VXImageView*) {
    // The stroke is painted over a full-quality render.
    if (lowResPreview_) updatePreview();
    // Set before the mask is prepared and cleared first thing in imageViewDidEndDrawing.
    strokeInProgress_ = true;
    auto state = appState();
    if (auto mask = editedLayerMask()) {
        const VXUpdatePreviewRequestParameters p = obtainPreviewRequestParametersForScale(1.0);
        // The mask renders its partial results for this region and size. The callbacks compare
        // what comes back with the values current at that time, so both sides have to use scale
        // 1.0.
        mask->setRoi(p.roi);
        mask->setSize(p.size);
        std::weak_ptr<VXPreviewViewController> weak = weakSelf();
        // Partial results made for a region the user has zoomed or scrolled away from are dropped.
        if (segmentMode_ != VXModeErase)
            mask->setUpdatePreviewCallback([weak](const ImageRef& image, ns::Rect roi, ns::Size size, ns::Rect changed) {
                auto self = weak.lock();
                if (!self || !self->obtainPreviewRequestParametersForScale(1.0).matches(roi, size)) return;
                if (VXImageView* canvas = self->imageView()) canvas->setPreviewImage(image, changed);
                // Only a result with an empty changed rectangle clears the flag; a partial one
                // leaves the rest of the preview as it was.
                if (isZeroRect(changed)) self->lowResPreview_ = false;
            });
        VXImageView* canvas = imageView();
        // Mask previews are wanted only while the canvas shows the mask, and not for dodge and
        // burn. Otherwise both callbacks are cleared, because an earlier stroke may have left them
        // set.
        if (canvas && canvas->isShowMask() && !(state && state->currentMode() == VXModeDodgeBurn)) {
            mask->setUpdateMaskPreviewCallback([weak](const ImageRef& image, ns::Rect roi, ns::Size size, ns::Rect changed) {
                auto self = weak.lock();
                if (!self || !self->obtainPreviewRequestParametersForScale(1.0).matches(roi, size)) return;
                if (VXImageView* view = self->imageView()) view->setMaskPreview(image, changed);
            });
            // Region and size are ignored here, so this update is applied even after the user has
            // scrolled or zoomed.
            mask->setUpdateLowResMaskPreviewCallback([weak](const ImageRef& image, ns::Rect, ns::Size, ns::Rect changed) {
                auto self = weak.lock();
                if (!self) return;
                if (VXImageView* view = self->imageView()) view->updateLowResMaskPreviewWithImage(image, changed);
            });
        } else {
            mask->setUpdateMaskPreviewCallback(nullptr);
            mask->setUpdateLowResMaskPreviewCallback(nullptr);
        }
    }
    // State 0 starts the stroke and carries no position. It is sent after the callbacks are in
    // place, so output from the very start of the stroke already finds them.
    drawAtPoint({0, 0}, 1, 0, 0, false);
}

void VXPreviewViewController::imageViewDidDrawAtRelatedPoint(VXImageView* view, ns::Point point, double pressure,
                                                             bool sensitive) {
    // The scale later divides the brush radius. Without a view it is 1, which leaves the radius
    // unchanged.
    drawAtPoint(point, view ? view->croppedImageScale() : 1.0, pressure, 1, sensitive);
}

void VXPreviewViewController::imageViewDidEndDrawing(VXImageView*) {
    strokeInProgress_ = false;
    // The low-resolution mask callback stays until the next stroke sets it again.
    if (auto mask = editedLayerMask()) {
        // The callbacks go before state 2 is sent, so the feather and density pass that closes the
        // stroke doesn't report through them.
        mask->setUpdatePreviewCallback(nullptr);
        mask->setUpdateMaskPreviewCallback(nullptr);
    }
    drawAtPoint({0, 0}, 1, 0, 2, false);
}

// Handles a whole stroke by its state: 0 begins, 1 adds a point, 2 ends. Dodge and burn hands
// everything to its own settings object; the other modes paint into the edited layer's mask.
void VXPreviewViewController::drawAtPoint(ns::Point point, double scale, double pressure, uint64_t drawingState,
                                          bool) {
    auto state = appState();
    if (!state) return;
    if (state->currentMode() == VXModeDodgeBurn) {
        VXDodgeBurnSettings* dodgeBurn = state->dodgeBurnSettings();
        if (!dodgeBurn) return;
        // Registered at state 0 only, so a stroke makes one history step however many points it
        // has.
        if (drawingState == 0) registerHistoryWithActionName(dodgeBurnStepName(dodgeBurn->state()));
        updateLowResRequestID_.reset();
        dodgeBurn->updateWithValues({drawingState, point, scale,
                                     workingProcessor_ ? workingProcessor_->canvasSize() : ns::Size{},
                                     char(lowResPreview_)});
        return;
    }

    updateLowResRequestID_.reset();
    auto mask = editedLayerMask();
    if (!mask) return;
    VXBrushSettings& brush = state->brushSettings();
    bool erase = brush.isEraseBrush();
    double radius = brush.brushRadius(), softness = brush.softness(), opacity = brush.opacity();
    bool penOpacity = brush.penAdjustOpacity(), penRadius = brush.penAdjustRadius();
    if (state->currentMode() == VXModeErase) {
        // Marks for removal are hard, opaque and ignore the pen.
        const VXEraseSettings& marks = state->eraseSettings();
        // The eraser's own kind and radius replace the brush's. With both pen switches off, the
        // zero pressure can't shrink the mark or fade it.
        erase = marks.isEraseBrush();
        radius = marks.brushRadius();
        pressure = 0, softness = 0, opacity = 100;
        penOpacity = penRadius = false;
    }

    switch (drawingState) {
    case 0:
        // Shift continues the last stroke of the same kind from where it ended.
        if (mask->strokeInProgress() && mask->eraseMode() == erase && shiftPressed_) return;
        // State 2 doesn't call endStroke(), so the previous stroke may still be open here, which
        // is what lets Shift continue it. If it isn't continued, it has to be ended before the
        // erase mode changes and a new stroke begins.
        if (mask->strokeInProgress()) mask->endStroke();
        mask->setEraseMode(erase);
        mask->beginStrokeUpdatePreview(lowResPreview_);
        return;
    case 1: {
        // A stroke is entirely painting or entirely erasing. If the brush changes kind between two
        // points, the open stroke is ended and a new one started.
        if (mask->eraseMode() != erase) {
            mask->endStroke();
            mask->setEraseMode(erase);
            mask->beginStrokeUpdatePreview(lowResPreview_);
        }
        const ns::Size canvas = workingProcessor_ ? workingProcessor_->canvasSize() : ns::Size{};
        // The radius becomes a fraction of the canvas's shorter side: 50 on a 4000 by 2000 canvas
        // is 0.025. At a scale of 0.5 the division below makes it 0.05, so the brush keeps its
        // size on screen.
        const float side = std::fmin(float(canvas.width), float(canvas.height));
        double r = radius / double(side);
        // Compares with the last accepted pressure, not the last reported one. After 0.5, a
        // reading of 0.505 is ignored and 0.512 is taken, so a slow change still gets through.
        if (std::fabs(lastPressure_ - pressure) > kPressureTolerance) lastPressure_ = pressure;
        r /= scale;
        float o = float(opacity);
        // At a pressure of 0.5, an opacity of 80 becomes 40.
        if (penOpacity) o = float(lastPressure_) * o;
        float rf = float(r);
        if (penRadius) rf = float(lastPressure_) * rf;
        // An empty canvas or a zero scale would give an endless brush.
        if (rf == 0 || !std::isfinite(rf)) return;
        if (shiftPressed_) {
            auto layer = workingProcessor_ ? workingProcessor_->editedLayer() : nullptr;
            registerHistoryWithActionName((layer ? layer->name() : std::string()) + ": Brush Stroke");
        }
        mask->updateAtRelativePoint(point.x, point.y, double(rf), double(o), softness);
        return;
    }
    // Applies feather and density without ending the mask's stroke, which stays open for a Shift
    // continuation until the next start.
    case 2: mask->applyFeatherAndDensity(); return;
    default: return;
    }
}

// ---- what the image view asks while painting ----

double VXPreviewViewController::brushRadiusForDrawingInImageView(VXImageView*) {
    auto state = appState();
    if (!state) return 0;
    // Modes without a brush of their own here, clone included, report 0.
    switch (state->currentMode()) {
    case VXModeBrush: return state->brushSettings().brushRadius();
    case VXModeErase: return state->eraseSettings().brushRadius();
    case VXModeDodgeBurn: return state->dodgeBurnSettings() ? state->dodgeBurnSettings()->brushRadius() : 0;
    default: return 0;
    }
}

std::optional<QCursor> VXPreviewViewController::cursorForDrawingInImageView(VXImageView*) {
    auto state = appState();
    // Without a state the mode is unknown, so the branches that dereference the state are reached
    // only when there is one.
    const uint64_t mode = state ? state->currentMode() : VXModeUnknown;
    if (mode == VXModeBrush) return state->brushSettings().currentBrushCursor();
    if (mode == VXModeErase) return state->eraseSettings().eraseCursorInEraseMode();
    if (mode == VXModeDodgeBurn && state->dodgeBurnSettings()) return state->dodgeBurnSettings()->dodgeBurnCursor();
    return QCursor(Qt::ArrowCursor);
}

std::optional<QCursor> VXPreviewViewController::cursorForIdleModeInImageView(VXImageView*) {
    auto state = appState();
    if (state && state->currentMode() == VXModeClone) {
        // The clone overlay's cursor stays.
        if (const QCursor* shown = QGuiApplication::overrideCursor()) return *shown;
        if (cloneAndStampView_) return cloneAndStampView_->cursor();
    }
    return QCursor(Qt::ArrowCursor);
}

bool VXPreviewViewController::isDrawingOnImageView(VXImageView*) {
    auto state = appState();
    const uint64_t mode = state ? state->currentMode() : VXModeUnknown;
    // Clone counts as drawing although its strokes arrive through the clone overlay and not
    // through the image view.
    return mode == VXModeBrush || mode == VXModeErase || mode == VXModeClone || mode == VXModeDodgeBurn;
}

void VXPreviewViewController::imageViewDidScrollWheelUp(VXImageView*, bool up) {
    // Sends the size change as a reaction mark; no brush setting is touched here.
    reactionMark(up ? VXUIIdBrushSizeInc : VXUIIdBrushSizeDec);
}

void VXPreviewViewController::imageViewDidEventSpaceBar(VXImageView*, QKeyEvent* event) {
    auto state = appState();
    if (!state || !event) return;
    // Any event other than a key press counts as a release, so the hand lasts only while the bar
    // is held.
    const bool down = event->type() == QEvent::KeyPress;
    if (state->currentMode() == VXModeErase)
        state->eraseSettings().setHandMode(down);
    else if (state->currentMode() == VXModeClone)
        state->cloneAndStampSettings().setTemporaryHandMode(down);
}

// ---- clone strokes ----

void VXPreviewViewController::cloneDab(VXCloneAndStampView* view, ns::Point point, double pressure, bool preview) {
    // Serves both real dabs and the hover preview, so the two agree in position and size apart
    // from the pen's influence.
    auto state = appState();
    VXImageView* canvas = imageView();
    if (!state || !canvas || !view || !cloneAndStampProcessor_) return;
    const VXCloneAndStampSettings& settings = state->cloneAndStampSettings();
    const ns::Point c = croppedImagePointFromCloneView(point);
    const ns::Size size = cloneAndStampProcessor_->canvasSize();
    const double scale = canvas->croppedImageScale();
    // Without a canvas or a zoom there is nothing to map the dab to.
    if (!(size.width > 0 && size.height > 0 && scale > 0)) return;
    const double m = std::min(size.width, size.height);
    // A preview comes with pressure 0. Storing that would make the next real dab start from a
    // wrong pressure, so previews leave the remembered value alone and ignore the pen.
    if (!preview && std::fabs(lastPressure_ - pressure) > kPressureTolerance) lastPressure_ = pressure;
    // Uses the same measure as the mask brush: a radius of 60 on a 3000 by 2000 canvas is 0.03,
    // and at a scale of 0.5 it becomes 0.06.
    double r = view->brushRadius() / m;
    float o = float(settings.opacity());
    if (!preview && settings.penAdjustOpacity()) o = float(lastPressure_) * o;
    const ns::Point relative{c.x / size.width, c.y / size.height};
    r /= scale;
    if (!preview && settings.penAdjustRadius()) r *= lastPressure_;
    if (preview)
        cloneAndStampProcessor_->previewAtRelativePoint(relative.x, relative.y, r, double(o), view->softness());
    else
        cloneAndStampProcessor_->updateAtRelativePoint(relative.x, relative.y, r, double(o), view->softness());
}

void VXPreviewViewController::viewBeginDrawAtPoint(VXCloneAndStampView* view, ns::Point point, double pressure) {
    if (!cloneAndStampProcessor_) return;
    // The stroke is opened before the first dab, which is placed at once, so a click without
    // movement also leaves a mark.
    cloneAndStampProcessor_->beginStroke();
    viewDrawToPoint(view, point, pressure);
}

void VXPreviewViewController::viewDrawToPoint(VXCloneAndStampView* view, ns::Point point, double pressure) {
    cloneDab(view, point, pressure, false);
}

void VXPreviewViewController::viewEndDrawAtPoint(VXCloneAndStampView*, ns::Point) {
    if (cloneAndStampProcessor_) cloneAndStampProcessor_->endStroke();
}

void VXPreviewViewController::viewMoveToPoint(VXCloneAndStampView* view, ns::Point point) {
    // A preview is drawn only in these two view modes and never while Option is held.
    if (!view || (view->mode() != 1 && view->mode() != 2) || view->isOptionPressed()) return;
    cloneDab(view, point, 0, true);
}

void VXPreviewViewController::viewOptionFlagDidChange(VXCloneAndStampView* view, bool pressed) {
    if (pressed) {
        if (cloneAndStampProcessor_) cloneAndStampProcessor_->cancelPreview();
    } else if (view) {
        // Releasing Option brings the preview back at the current position without waiting for the
        // mouse to move.
        viewMoveToPoint(view, view->currentPosition());
    }
}

void VXPreviewViewController::viewDidHideBrushCursor(VXCloneAndStampView*) {
    if (cloneAndStampProcessor_) cloneAndStampProcessor_->cancelPreview();
}

// ---- erase mode ----

void VXPreviewViewController::openEraseMode() {
    const auto editor = this->editor();
    auto state = appState();
    if (!editor || !state) return;
    VXEraseSettings& settings = state->eraseSettings();
    // The settings get the picture's rectangle before the lasso controller is created.
    if (VXImageView* canvas = imageView()) settings.setPolygonRect(canvas->frameForImageVisiblePart());
    // At most one lasso controller.
    if (eraseModeController_) eraseModeController_->hide();
    eraseModeController_ = std::make_shared<VXEraseModeController>(editor);
    eraseModeController_->setContainer(view());
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    auto& center = ns::NotificationCenter::defaultCenter();
    // Dropping the earlier observations first keeps a second opening from handling each
    // notification twice.
    eraseObservations_.clear();
    // Bound to this settings object, so notifications from another editor's erase settings aren't
    // heard.
    eraseObservations_.push_back(center.addObserver(kVXEraseSettingsModeNeedInvalidateCursorNotification,
                                                    vxIdentity(&settings), [weak](const ns::Notification& n) {
                                                        if (auto self = weak.lock()) self->invalidateCursor(n);
                                                    }));
    eraseObservations_.push_back(center.addObserver(kVXEraseSettingsModeDidChangeNotification, vxIdentity(&settings),
                                                    [weak](const ns::Notification& n) {
                                                        if (auto self = weak.lock())
                                                            self->eraseSettingsModeDidChangeNotification(n);
                                                    }));
}

void VXPreviewViewController::closeEraseMode() {
    // Both observations go: a draw-mode change heard after erase mode would switch the canvas
    // of the next tool to drawing, and every reopening would add another.
    eraseObservations_.clear();
    if (eraseModeController_) eraseModeController_->hide();
    eraseModeController_ = nullptr;
}

void VXPreviewViewController::validateEraseMode(uint64_t mode) {
    // Runs the close only if erase mode was actually opened, so it can be called on any mode
    // change.
    if (mode != VXModeErase && eraseModeController_) closeEraseMode();
}

void VXPreviewViewController::updateEraseModeRegion() {
    auto state = appState();
    VXImageView* canvas = imageView();
    // Does nothing unless erase mode is open, so it can follow every zoom or scroll.
    if (!eraseModeController_ || !state || !canvas) return;
    VXEraseSettings& settings = state->eraseSettings();
    // The rectangle and the visible region are updated before the lasso is told to refresh its
    // frame, and the cursor follows last.
    settings.setPolygonRect(canvas->frameForImageVisiblePart());
    settings.setVisibleRegion(croppedImageRegion());
    eraseModeController_->updatePolygonFrame();
    // The handler expects a notification, so an empty one stands in for this direct call.
    invalidateCursor(ns::Notification{});
}
