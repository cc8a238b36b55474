// The tool overlays laid over the canvas: the linear and radial gradient handles, the top/bottom
// toning handle, the sun, the grid, the focus area and the hint panel; their values reach masks
// and effect parameters in the stored (unoriented, uncropped) frame.
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "Classes/Application/UserStories/Preview/Controllers/AdditionalToolbar/VXPreviewAdditionalToolbar.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXBeginDrawViewController/VXBeginDrawViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXFocusBlurController/VXFocusBlurController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXTopBottomControlViewController/VXTopBottomControlViewController.h"
#include "Classes/Application/UserStories/Preview/Views/VXGraduatedNDControlView/VXGraduatedNDControlView.h"
#include "Classes/Application/UserStories/Preview/Views/NSView+Additions/NSView+Extensions.h"
#include "Classes/Application/UserStories/Preview/Views/VXGridView/VXGridView.h"
#include "Classes/Application/UserStories/Preview/Views/VXSunLightRaysControlView/VXSunLightRaysControlView.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/RadialGradientControlView/VXRadialGradientControlView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXTopBottomViewModel.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryPause.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

namespace {

// Kept on both gradient controls as the dynamic property "autoresizingMask". Qt does not act on
// such a property, so the controls get their real size only from layoutOverCanvas.
constexpr int kAutoresizeWidthAndHeight = 18;

// Reads a flag that may arrive as a boolean or as an integer, so true, 1 and 2 all count as set. A
// missing key, or a value of another kind, reads as false, and the notification handlers below
// then take their "off" branch.
bool truthOf(const ns::Dictionary& info, const char* key) {
    const ns::Value* v = ns::find(info, key);
    if (!v) return false;
    if (const bool* b = v->asBool()) return *b;
    if (const int64_t* i = v->asInteger()) return *i != 0;
    return false;
}

// Places an overlay over the visible part of the picture, centred in the controller's view. The
// canvas never turns its frame here, so the overlay needs no rotation of its own.
void layoutOverCanvas(QWidget* overlay, QWidget* root, VXImageView* canvas) {
    // Only the size of the visible part is used, not its origin. A 600 by 400 picture in a 1000 by
    // 700 view lands at (200, 150). One that is 1200 wide gets x = -100 and overhangs equally on
    // both sides.
    if (!overlay || !root || !canvas) return;
    const ns::Rect visible = canvas->frameForImageVisiblePart();
    const double x = std::round((root->width() - visible.size.width) / 2);
    const double y = std::round((root->height() - visible.size.height) / 2);
    overlay->setGeometry(int(x), int(y), int(std::lround(visible.size.width)), int(std::lround(visible.size.height)));
}

// A point relative to the crop rectangle, turned with the crop, as a fraction of the canvas.
ns::Point canvasPointFromCropPoint(const VXTCropDescription& crop, double x, double y, ns::Size canvas) {
    // The fraction becomes crop pixels, is turned about the crop's centre, shifted by the crop's
    // origin and divided by the canvas size. For a 400 by 200 crop at (100, 50) on an 800 by 400
    // canvas, (1, 0.5) turned by a quarter circle becomes pixel (300, 350), which is (0.375,
    // 0.875).
    const ns::Rect r = crop.cropRect();
    const double cw = r.size.width, ch = r.size.height;
    x *= cw;
    y *= ch;
    // The rotation is in radians, and x and y are pixels by now. Turning the bare fractions
    // instead would skew the point in a crop that isn't square.
    const double c = std::cos(crop.rotation()), s = std::sin(crop.rotation());
    const double u = c * (x - cw / 2) - s * (y - ch / 2) + cw / 2 + r.origin.x;
    const double v = s * (x - cw / 2) + c * (y - ch / 2) + ch / 2 + r.origin.y;
    // Nothing is clamped, so a handle dragged outside the crop or the canvas gives fractions below
    // 0 or above 1. The canvas sides must not be zero.
    return {u / canvas.width, v / canvas.height};
}

// A null crop and an identity crop count as the same thing. Both gradient conversions then return
// the oriented values directly and never divide by the canvas size.
bool crops(const VXTCropDescription* crop) { return crop && !crop->isIdentity(); }

}  // namespace

// Takes an angle and a point in the unit square from the picture as shown to the stored frame. The
// mirrored cases 2, 4, 5 and 7 negate the angle, while the plain turns 1, 3, 6 and 8 only add to
// it. With orientation 6, angle 0 at (0.2, 0.3) becomes 3π/2 at (0.7, 0.2). The switch in
// configureSunLightRaysControlView is the inverse for points, so a change to one needs the same
// change in the other.
VXPreviewViewController::GradientValues VXPreviewViewController::ConvertGradientValues(uint64_t o, GradientValues v) {
    constexpr double pi = std::numbers::pi;
    const double a = v.angle, x = v.x, y = v.y;
    switch (o) {
    case 1: return {a, x, y};
    case 2: return {-a, 1 - x, y};
    case 3: return {a + pi, 1 - x, 1 - y};
    case 4: return {pi - a, x, 1 - y};
    case 5: return {3 * pi / 2 - a, 1 - y, 1 - x};
    case 6: return {a + 3 * pi / 2, 1 - y, x};
    case 7: return {pi / 2 - a, y, x};
    case 8: return {a + pi / 2, y, 1 - x};
    // An orientation outside 1 to 8 gives all zeros, not the input. The callers here pass 1 when
    // there is no image processor, so that situation doesn't end up in this branch.
    default: return {0, 0, 0};
    }
}

// These three hand out bare pointers that are null while the overlay doesn't exist. Resetting or
// hiding an overlay can schedule its widget for deletion, so fetch the pointer again instead of
// keeping it.
VXGraduatedNDControlView* VXPreviewViewController::gradientControlView() const { return gradientControlView_; }
VXRadialGradientControlView* VXPreviewViewController::radialControlView() const { return radialControlView_; }
VXSunLightRaysControlView* VXPreviewViewController::sunLightRaysControlView() const { return sunLightRaysControlView_; }

// Undoes the orientation first and the crop second, because the crop rectangle is applied in the
// stored frame. The height is a fraction of the crop on the way in and of the canvas on the way
// out: 0.5 in a crop 200 high on a canvas 400 high becomes 0.25. The crop's rotation is subtracted
// from the angle.
VXPreviewViewController::LinearGradient VXPreviewViewController::linearGradientForMask(
    uint64_t orientation, const VXTCropDescription* crop, ns::Size canvas, double tilt, double relativeHeight,
    ns::Point origin) {
    const GradientValues v = ConvertGradientValues(orientation, {tilt, origin.x, origin.y});
    if (!crops(crop)) return {relativeHeight, {v.x, v.y}, v.angle};
    return {relativeHeight * crop->cropRect().size.height / canvas.height, canvasPointFromCropPoint(*crop, v.x, v.y, canvas),
            v.angle - crop->rotation()};
}

// Follows the same order as the linear version, orientation before crop, and then rescales both
// radii by one common factor, which keeps the ratio between inner and outer.
VXPreviewViewController::RadialGradient VXPreviewViewController::radialGradientForMask(
    uint64_t orientation, const VXTCropDescription* crop, ns::Size canvas, double tilt, double inner, double outer,
    ns::Point origin) {
    const GradientValues v = ConvertGradientValues(orientation, {tilt, origin.x, origin.y});
    if (!crops(crop)) return {{v.x, v.y}, v.angle, inner, outer};
    const ns::Size c = crop->cropRect().size;
    // Radii are fractions of the shorter side, so the factor compares shorter sides. A 400 by 200
    // crop on an 800 by 400 canvas gives 200 / 400 = 0.5, and an inner radius of 0.2 becomes 0.1.
    const double f = std::min(c.width, c.height) / std::min(canvas.width, canvas.height);
    // The opposite turn from the linear gradient's: the radial mask is laid in the crop's frame.
    return {canvasPointFromCropPoint(*crop, v.x, v.y, canvas), v.angle + crop->rotation(), inner * f, outer * f};
}

// Throws away both gradient overlays unless the app is moving to a re-enterable mode or to
// navigation, or there is no app state to ask. Because a reset nulls the pointer, the next entry
// into the mode builds a new control that waits for a first drag.
void VXPreviewViewController::configureControlViews() {
    auto state = appState();
    if (!state) return;
    if (state->isToMode(VXModeSets::reenterable())) return;
    if (state->isToMode({state->modeService().navigationMode()})) return;
    resetModeGradient();
    resetRadialMode();
}

// ---- linear gradient ----

bool VXPreviewViewController::beginGradientOverlay(QWidget* existing, const char* hintKey) {
    // Does the shared part of entering either gradient mode. A true result means the caller still
    // has to build and place its control; false means the existing one was only shown again, with
    // its handles and the layer's mask left alone.
    editor().forceReactionMark(VXUIIdZoomFit);
    if (VXImageView* canvas = imageView()) canvas->setMode(VXImageViewModeOverlay);
    if (existing) {
        existing->show();
        return false;
    }
    // The layer is picked before finishDrawing() and set again after it, so whatever finishing
    // does to the edited layer, the gradient still has its target. With no edited layer the active
    // one is taken, since the drag callbacks write only to the edited layer's mask.
    if (workingProcessor_) {
        auto layer = workingProcessor_->editedLayer();
        if (!layer) layer = workingProcessor_->activeLayer();
        workingProcessor_->finishDrawing();
        workingProcessor_->setEditedLayer(layer);
    }
    // The hint stays up until the first value arrives from the control. Its visibility is also the
    // record of whether anything has been drawn, which the escape methods read, so hiding it for
    // another reason would change what they do.
    auto hint = beginDrawController();
    hint->view()->show();
    hint->setMessage(QString::fromStdString(VXSLocalization::localizedStringForKey(hintKey)));
    // Stays null when there is no processor or no layer to edit.
    auto layer = workingProcessor_ ? workingProcessor_->editedLayer() : nullptr;
    currentMask_ = layer ? layer->getMask() : nullptr;
    return true;
}

// The order matters. In Qt setParent() hides the widget, so show() must follow it. The hint's
// container is raised last, otherwise the control would cover the hint.
void VXPreviewViewController::showGradientOverlay(QWidget* control) {
    control->setParent(view());
    control->show();
    control->raise();
    additionalContainer()->raise();
}

// Layout comes after the control has been shown, because layoutGradientView skips a control with
// no parent. Waiting and reset come last, so they act on a control that already has its final
// size. A control that already exists skips all of this.
void VXPreviewViewController::enterModeGradient() {
    if (!beginGradientOverlay(gradientControlView_, "Click & Drag to draw gradient")) return;
    configureGradientControlView();
    showGradientOverlay(gradientControlView_);
    layoutGradientView();
    gradientControlView_->setWaitForBeginning(true);
    gradientControlView_->reset();
}

// Builds the control without a parent and with a provisional 100 by 100 size; showGradientOverlay
// and layoutGradientView supply the real ones.
void VXPreviewViewController::configureGradientControlView() {
    auto* control = new VXGraduatedNDControlView;
    control->setGeometry(0, 0, 100, 100);
    control->setProperty("autoresizingMask", kAutoresizeWidthAndHeight);
    control->setDeltaAngleForShowing(std::numbers::pi);
    control->setInvertAngleTitle(true);
    // The callback is kept by a control that the controller itself holds. A weak pointer avoids
    // prolonging the controller's life through it, and a call that comes too late simply returns.
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    control->setCallback([weak](double tilt, double relativeHeight, ns::Point origin, bool gradientMode, bool lowRes) {
        auto self = weak.lock();
        if (!self) return;
        // The first value ends the waiting state and hides the hint, and from then on
        // escapeModeGradient regards the gradient as drawn. This happens even if there is no
        // processor to take the value.
        if (self->gradientControlView_) self->gradientControlView_->setWaitForBeginning(false);
        if (self->beginDrawController_) self->beginDrawController_->view()->hide();
        const auto& processor = self->workingProcessor_;
        if (!processor) return;
        const auto editor = self->editor();
        // The orientation comes from the editor's image processor, while crop, canvas size and
        // layer come from the working processor. Orientation 1 leaves the values unchanged.
        const uint64_t orientation = editor && editor.imageProcessor() ? editor.imageProcessor()->orientation() : 1;
        const LinearGradient g = linearGradientForMask(orientation, processor->cropDescription().get(),
                                                       processor->canvasSize(), tilt, relativeHeight, origin);
        // lowRes also serves as the sign that the drag is still running: a low-resolution call
        // marks a stroke in progress and a full-resolution one clears it.
        self->setStrokeInProgress(lowRes);
        // Needs a name: the object then lasts to the end of the callback and covers the mask
        // generation below, whereas an unnamed temporary would be gone at the end of this line.
        const VXHistoryPause pause(editor.historyManager());
        auto layer = processor->editedLayer();
        if (auto mask = layer ? layer->mask() : nullptr)
            mask->generateGradientWithBlend(g.blend, g.point, g.rotation, lowRes, gradientMode);
    });
    gradientControlView_ = control;
}

// In the vignette and pipette modes a gradient that has been drawn is only hidden, so that coming
// back finds the same control and handles. An undrawn one, or a move to another mode, discards it.
void VXPreviewViewController::escapeModeGradient() {
    auto state = appState();
    // isHidden() reports an explicit hide, so a hint whose window merely isn't on screen doesn't
    // count as hidden. A panel that was never created counts as drawn.
    const bool drawn = !beginDrawController_ || beginDrawController_->view()->isHidden();
    if (state && state->isToMode({VXModeVingette, VXModePipette}) && drawn) {
        if (gradientControlView_) gradientControlView_->hide();
        return;
    }
    resetModeGradient();
}

// Can be called repeatedly, as a null pointer ends it at once. deleteLater() puts the destruction
// off to the event loop, so a reset that starts inside one of the control's own events doesn't
// destroy it under the running code. Nulling the pointer is what makes beginGradientOverlay ask
// for a new control.
void VXPreviewViewController::resetModeGradient() {
    if (!gradientControlView_) return;
    gradientControlView_->hide();
    gradientControlView_->setParent(nullptr);
    gradientControlView_->deleteLater();
    gradientControlView_ = nullptr;
}

void VXPreviewViewController::layoutGradientView() {
    // The geometry is computed in the controller view's coordinates, which mean nothing for a
    // control that isn't its child yet.
    if (!gradientControlView_ || !gradientControlView_->parentWidget()) return;
    layoutOverCanvas(gradientControlView_, view(), imageView());
}

// ---- radial gradient ----

void VXPreviewViewController::enterModeRadial() {
    // Goes through the same steps as the linear gradient and shares its hint panel; only the
    // message and the control differ.
    if (!beginGradientOverlay(radialControlView_, "Click & Drag to draw circle")) return;
    configureRadialControlView();
    showGradientOverlay(radialControlView_);
    layoutRadialControlView();
    radialControlView_->setWaitForBeginning(true);
    radialControlView_->reset();
}

// Same life cycle as the linear control: no parent and a provisional size here, placement by the
// caller.
void VXPreviewViewController::configureRadialControlView() {
    auto* control = new VXRadialGradientControlView;
    control->setGeometry(0, 0, 100, 100);
    control->setProperty("autoresizingMask", kAutoresizeWidthAndHeight);
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    control->setCallback([weak](double tilt, double inner, double outer, double aspectRatio, ns::Point origin,
                                bool inverted, bool /*gradientMode*/, bool lowRes) {
        auto self = weak.lock();
        if (!self) return;
        // As with the linear gradient, the first value is what turns the overlay from waiting into
        // drawn.
        if (self->radialControlView_) self->radialControlView_->setWaitForBeginning(false);
        if (self->beginDrawController_) self->beginDrawController_->view()->hide();
        const auto& processor = self->workingProcessor_;
        if (!processor) return;
        const auto editor = self->editor();
        const uint64_t orientation = editor && editor.imageProcessor() ? editor.imageProcessor()->orientation() : 1;
        // Centre, angle and radii are converted to the stored frame. The aspect ratio and the
        // inversion go to the mask as the control reports them, since one factor scales both
        // radii.
        const RadialGradient g = radialGradientForMask(orientation, processor->cropDescription().get(),
                                                       processor->canvasSize(), tilt, inner, outer, origin);
        self->setStrokeInProgress(lowRes);
        // Must stay in scope until the radial mask has been generated.
        const VXHistoryPause pause(editor.historyManager());
        auto layer = processor->editedLayer();
        if (auto mask = layer ? layer->mask() : nullptr)
            mask->generateRadialGradientWithPoint(g.point, g.rotation, g.innerRadius, g.outerRadius, aspectRatio, inverted,
                                                  lowRes);
    });
    radialControlView_ = control;
}

// Applies the same rule as escapeModeGradient. There is a single hint panel for both gradients, so
// "drawn" refers to the one that showed it last.
void VXPreviewViewController::escapeModeRadial() {
    auto state = appState();
    const bool drawn = !beginDrawController_ || beginDrawController_->view()->isHidden();
    if (state && state->isToMode({VXModeVingette, VXModePipette}) && drawn) {
        if (radialControlView_) radialControlView_->hide();
        return;
    }
    resetRadialMode();
}

// Leaves the linear overlay alone; configureControlViews calls both resets when both must go.
void VXPreviewViewController::resetRadialMode() {
    if (!radialControlView_) return;
    radialControlView_->hide();
    radialControlView_->setParent(nullptr);
    radialControlView_->deleteLater();
    radialControlView_ = nullptr;
}

void VXPreviewViewController::layoutRadialControlView() {
    if (!radialControlView_ || !radialControlView_->parentWidget()) return;
    layoutOverCanvas(radialControlView_, view(), imageView());
}

// ---- top/bottom toning ----

void VXPreviewViewController::showTopBottomToningControlView() {
    // The controller and its model are built on the first call and reused afterwards, so the
    // filter and orientation models are handed over only once. Every later call just puts the
    // handle back on screen.
    VXImageView* canvas = imageView();
    if (canvas) canvas->setMode(VXImageViewModeOverlay);
    auto state = appState();
    if (state) state->zoomWithType(3);
    if (!topBottomControlViewController_) {
        auto model = std::make_shared<VXTopBottomViewModel>();
        if (state) {
            model->setActiveFilterModel(state->activeFilterModel());
            model->setImageOrientationModel(state->imageOrientationModel());
        }
        // Without an editor the model keeps the reaction it was built with.
        if (const auto editor = this->editor()) model->reaction = editor.reaction();
        topBottomControlViewController_ = std::make_shared<VXTopBottomControlViewController>();
        topBottomControlViewController_->setViewModel(model);
    }
    QWidget* handle = topBottomControlViewController_->view();
    // Hiding detaches the handle, so each show has to attach it again, and show() has to come
    // after setParent(), which hides the widget. The layout below also depends on the parent being
    // set.
    handle->setParent(view());
    handle->show();
    handle->raise();
    layoutTopBottomToningControlView();
    // Stays in force while the handle is up; hideTopBottomToningControlView switches it off again.
    if (canvas) canvas->setIgnoresInvalidateCursor(true);
}

void VXPreviewViewController::hideTopBottomToningControlView() {
    if (topBottomControlViewController_) {
        // The handle is the controller's view, so a second show displays it again.
        QWidget* handle = topBottomControlViewController_->controlView();
        if (handle) {
            handle->hide();
            handle->setParent(nullptr);
        }
    }
    // Outside the test above on purpose of order: x
    if (VXImageView* canvas = imageView()) canvas->setIgnoresInvalidateCursor(false);
}

void VXPreviewViewController::layoutTopBottomToningControlView() {
    if (!topBottomControlViewController_) return;
    QWidget* handle = topBottomControlViewController_->view();
    // A hidden handle has no parent, so a layout pass while the tool is closed leaves it alone.
    if (handle->parentWidget()) layoutOverCanvas(handle, view(), imageView());
}

// ---- sun rays ----

void VXPreviewViewController::showSunLightRaysControlView() {
    VXImageView* canvas = imageView();
    if (canvas) canvas->setMode(VXImageViewModeOverlay);
    auto state = appState();
    if (state) state->zoomWithType(3);
    // Clears out the previous control and its observations, so showing twice doesn't make each
    // notification arrive twice. It also resets the canvas's cursor flag, so it must run before
    // that flag is set below.
    hideSunLightRaysControlView();
    sunLightRaysControlView_ = new VXSunLightRaysControlView(view());
    sunLightRaysControlView_->show();
    sunLightRaysControlView_->raise();
    // The control learns the picture's bounds before it gets the sun's relative position. Its
    // callback is attached only after both, so this first placement can't write back into the
    // effect's parameters.
    layoutSunLightRaysControlView();
    configureSunLightRaysControlView();
    if (canvas) canvas->setIgnoresInvalidateCursor(true);
    std::weak_ptr<VXPreviewViewController> weak = weakSelf();
    sunLightRaysControlView_->setCallback([weak](ns::Point origin, bool) {
        auto self = weak.lock();
        if (!self) return;
        auto state = self->appState();
        auto* settings = state ? state->sunLightRaysSettings() : nullptr;
        if (!settings) return;
        const auto editor = self->editor();
        const uint64_t orientation = editor && editor.imageProcessor() ? editor.imageProcessor()->orientation() : 1;
        // Only the point matters here, so the angle is a plain 0.
        const GradientValues v = ConvertGradientValues(orientation, {0, origin.x, origin.y});
        // Shifts are percentages and the vertical one counts upwards. With orientation 1, an
        // origin of (0.25, 0.2) sets 25 and 80. With orientation 6 the stored point is (0.8,
        // 0.25), which sets 80 and 75.
        if (settings->horizontalShift()) settings->horizontalShift()->setValue(100 * v.x);
        if (settings->verticalShift()) settings->verticalShift()->setValue(100 - 100 * v.y);
    });

    auto& center = ns::NotificationCenter::defaultCenter();
    // Turns a member function into an observer that holds the controller weakly, so a notification
    // after the controller is gone does nothing.
    auto on = [weak](void (VXPreviewViewController::*handler)(const ns::Notification&)) {
        return [weak, handler](const ns::Notification& n) {
            if (auto s = weak.lock()) ((*s).*handler)(n);
        };
    };
    auto* settings = state ? state->currentModeFilterSettings().get() : nullptr;
    // The observers below are tied to the effect, history, layer and processor found at this
    // moment. They don't follow a later replacement; the next show registers them anew.
    const void* effect = settings && settings->effect() ? vxIdentity(settings->effect().get()) : nullptr;
    const auto editor = this->editor();
    auto history = editor.historyManager();
    auto processor = editor.imageProcessor();
    auto active = processor ? processor->activeLayer() : nullptr;
    // Without an effect, a layer, a history or a processor there is nothing of that kind to
    // hear; observing any sender instead would react to every other document.
    if (effect) {
        // A reset of all parameters and a change of one share a handler, since both end in reading
        // the two shifts again.
        sunLightRaysObservations_.push_back(
            center.addObserver(kVXEffectResetParams, effect, on(&VXPreviewViewController::sunLightRaysParameterDidChange)));
        sunLightRaysObservations_.push_back(center.addObserver(
            kVXEffectParameterDidChange, effect, on(&VXPreviewViewController::sunLightRaysParameterDidChange)));
    }
    if (history)
        sunLightRaysObservations_.push_back(
            center.addObserver(VXHistoryCurrentLevelDidChangeNotification, vxIdentity(history.get()),
                               on(&VXPreviewViewController::configureSunLightRaysViewOnHistoryLevelChange)));
    if (active)
        sunLightRaysObservations_.push_back(center.addObserver(VXLayerDidChangeSublayersNotification,
                                                               vxIdentity(active.get()),
                                                               on(&VXPreviewViewController::layerDidChangeSublayers)));
    if (processor)
        sunLightRaysObservations_.push_back(center.addObserver(kVXImageProcessorActiveLayerDidChange,
                                                               vxIdentity(processor.get()),
                                                               on(&VXPreviewViewController::activeLayerDidChange)));
}

void VXPreviewViewController::hideSunLightRaysControlView() {
    // The observations go first, so no handler runs while the control is being taken down.
    sunLightRaysObservations_.clear();
    if (sunLightRaysControlView_) {
        sunLightRaysControlView_->hide();
        sunLightRaysControlView_->setParent(nullptr);
        sunLightRaysControlView_->deleteLater();
        sunLightRaysControlView_ = nullptr;
    }
    if (VXImageView* canvas = imageView()) canvas->setIgnoresInvalidateCursor(false);
}

// Unlike the gradient overlays, this one covers the controller's whole view. The picture's visible
// rectangle is passed separately, converted from canvas coordinates into the control's own.
void VXPreviewViewController::layoutSunLightRaysControlView() {
    if (!sunLightRaysControlView_) return;
    QWidget* root = view();
    sunLightRaysControlView_->setGeometry(0, 0, root->width(), root->height());
    if (VXImageView* canvas = imageView())
        sunLightRaysControlView_->setImageBounds(VXViewExtensions::convertRectFromView(sunLightRaysControlView_, canvas->frameForImageVisiblePart(), canvas));
}

// Carries the stored shifts back to the control, the reverse of the drag callback. With
// orientation 6, shifts of 80 and 75 give X = 0.8 and Y = 0.25, and the origin becomes (0.25,
// 0.2), the point that produced them.
void VXPreviewViewController::configureSunLightRaysControlView() {
    if (!sunLightRaysControlView_) return;
    auto state = appState();
    auto* settings = state ? state->sunLightRaysSettings() : nullptr;
    if (!settings) return;
    // A missing parameter counts as a shift of 0, which means X = 0 and Y = 1.
    const double X = settings->horizontalShift() ? settings->horizontalShift()->value() / 100 : 0;
    const double Y = 1 - (settings->verticalShift() ? settings->verticalShift()->value() / 100 : 0);
    const auto editor = this->editor();
    const uint64_t orientation = editor && editor.imageProcessor() ? editor.imageProcessor()->orientation() : 1;
    ns::Point p{0, 0};
    switch (orientation) {
    case 1: p = {X, Y}; break;
    case 2: p = {1 - X, Y}; break;
    case 3: p = {1 - X, 1 - Y}; break;
    case 4: p = {X, 1 - Y}; break;
    case 5: p = {1 - Y, 1 - X}; break;
    case 6: p = {Y, 1 - X}; break;
    case 7: p = {Y, X}; break;
    case 8: p = {1 - Y, X}; break;
    default: break;
    }
    sunLightRaysControlView_->setRelativeOrigin(p);
}

void VXPreviewViewController::sunLightRaysParameterDidChange(const ns::Notification&) {
    if (auto state = appState(); state && state->sunLightRaysSettings()) configureSunLightRaysControlView();
}

void VXPreviewViewController::configureSunLightRaysViewOnHistoryLevelChange(const ns::Notification&) {
    // Refreshes only the frame and the picture bounds. The sun's own position is read again when
    // the effect reports a parameter change.
    layoutSunLightRaysControlView();
}

// Leaves the tool for navigation when the layer that carries its filter has been removed. Other
// sublayer changes, and the removal of a different layer, are ignored.
void VXPreviewViewController::layerDidChangeSublayers(const ns::Notification& notification) {
    auto state = appState();
    if (!state || !truthOf(notification.userInfo, "Remove")) return;
    const ns::Value* modified = ns::find(notification.userInfo, kVXModifyedLayer);
    auto* settings = state->currentModeFilterSettings().get();
    if (!modified || !settings || !settings->layer()) return;
    if (modified->objectAs<VXIPLayer>() == settings->layer())
        state->transitStartWithRelease(state->modeService().navigationMode());
}

// The overlay was set up for the layer that was active when it was shown, so a change of active
// layer ends the mode instead of moving the sun to the new one.
void VXPreviewViewController::activeLayerDidChange(const ns::Notification&) {
    if (auto state = appState()) state->transitStartWithRelease(state->modeService().navigationMode());
}

// ---- grid ----

VXGridView* VXPreviewViewController::gridView() {
    // Built hidden on first use and owned by the controller's view as its Qt parent. The result is
    // never null, which is why the callers don't test it.
    if (!gridView_) {
        gridView_ = new VXGridView(view());
        gridView_->hide();
    }
    return gridView_;
}

void VXPreviewViewController::showGridView() {
    VXGridView* grid = gridView();
    // A grid that is already visible is neither raised nor laid out again, so repeated slider
    // highlights cost nothing.
    if (!grid->isHidden()) return;
    grid->show();
    grid->raise();
    layoutGridView();
}

void VXPreviewViewController::hideGridView() {
    VXGridView* grid = gridView();
    if (!grid->isHidden()) grid->hide();
}

void VXPreviewViewController::layoutGridView() {
    VXImageView* canvas = imageView();
    if (!canvas) return;
    // The converted rectangle counts y from the bottom, so the top edge is the view's height minus
    // origin and height. In a view 700 high, a picture at y = 100 that is 400 high starts 200 from
    // the top.
    const ns::Rect visible = VXViewExtensions::convertRectFromView(view(), canvas->frameForImageVisiblePart(), canvas);
    // Qt's widget rectangles run from the top.
    gridView()->setGeometry(int(std::lround(visible.origin.x)),
                            int(std::lround(view()->height() - visible.origin.y - visible.size.height)),
                            int(std::lround(visible.size.width)), int(std::lround(visible.size.height)));
}

void VXPreviewViewController::sliderViewHighlighted(const ns::Notification& notification) {
    // Without the key the flag reads as false, and the grid is hidden.
    if (truthOf(notification.userInfo, "highlighted"))
        showGridView();
    else
        hideGridView();
}

// ---- focus area and hint panel ----

std::shared_ptr<VXFocusBlurController> VXPreviewViewController::focusBlurController() {
    // Configuring needs the toolbar's view, so the first call also creates the additional toolbar.
    // The app state is set before the views are handed over.
    if (!focusBlurController_) {
        focusBlurController_ = std::make_shared<VXFocusBlurController>();
        focusBlurController_->setAppState(appState());
        focusBlurController_->configureWithImageView(imageView(), view(), previewAdditionalToolbar()->view());
    }
    return focusBlurController_;
}

void VXPreviewViewController::focusAreaDidClick(const ns::Notification& notification) {
    if (truthOf(notification.userInfo, "flag")) {
        // The zoom goes to fit before the focus area is configured. A notification without the
        // root entry passes a null dictionary on.
        editor().forceReactionMark(VXUIIdZoomFit);
        const ns::Value* root = ns::find(notification.userInfo, kVXFocusBlurUserInfoRootKey);
        focusBlurController()->configureWithDictionary(root ? root->asDictionary() : nullptr);
        previewAdditionalToolbar()->showView(focusBlurController()->focusBlurAdditionalToolbarView());
    } else {
        previewAdditionalToolbar()->hide();
    }
}

std::shared_ptr<VXPreviewAdditionalToolbar> VXPreviewViewController::previewAdditionalToolbar() {
    if (!previewAdditionalToolbar_) {
        previewAdditionalToolbar_ = std::make_shared<VXPreviewAdditionalToolbar>();
        QWidget* strip = previewAdditionalToolbar_->view();
        // The strip joins the view's layout only once, at creation, and only if the view has a
        // layout.
        if (QWidget* root = view(); root && root->layout()) root->layout()->addWidget(strip);
    }
    return previewAdditionalToolbar_;
}

QWidget* VXPreviewViewController::additionalContainer() {
    if (!additionalContainer_) {
        additionalContainer_ = new QWidget(view());
        additionalContainer_->setObjectName("additionalContainer");
        // The strip is raised above the gradient control, so it has to let the mouse through,
        // children included. Otherwise a drag that starts under the hint would never reach the
        // control.
        additionalContainer_->setAttribute(Qt::WA_TransparentForMouseEvents);
        additionalContainer_->setGeometry(0, 0, view()->width(), 40);
    }
    return additionalContainer_;
}

std::shared_ptr<VXBeginDrawViewController> VXPreviewViewController::beginDrawController() {
    if (!beginDrawController_) {
        beginDrawController_ = std::make_shared<VXBeginDrawViewController>();
        QWidget* container = additionalContainer();
        QWidget* panel = beginDrawController_->view();
        // A Qt widget takes one layout only, so this belongs in the block that runs once.
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        // The panel starts explicitly hidden, and beginGradientOverlay shows it when a gradient
        // mode needs its message.
        panel->hide();
    }
    return beginDrawController_;
}

void VXPreviewViewController::validateSegmentMode(uint64_t mode) {
    // Tests the members and not the accessors, which would create both objects just to find
    // nothing to hide. The strip is hidden only while it holds the focus tool's bar, so another
    // tool's content stays.
    if (focusBlurController_ && previewAdditionalToolbar_) {
        QWidget* bar = focusBlurController_->focusBlurAdditionalToolbarView();
        if (bar && bar->parentWidget() && previewAdditionalToolbar_->view()->isAncestorOf(bar)) previewAdditionalToolbar_->hide();
    }
    validateCompareMode(mode);
}
