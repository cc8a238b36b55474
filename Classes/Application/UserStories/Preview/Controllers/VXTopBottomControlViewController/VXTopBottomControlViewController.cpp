/*
 * Translates between the stored toning settings and the on-screen gradient handle. reloadUI pushes
 * the model through handleValuesForOrientation into the handle, and the handle's callback sends a
 * drag back through modelValuesForOrientation. The two switches are inverses case by case, so a
 * change to one must be mirrored in the other or the handle will jump after a reload.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXTopBottomControlViewController/VXTopBottomControlViewController.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}  // namespace

VXTopBottomControlViewController::VXTopBottomControlViewController()
    : VXVelAbstractViewController("VXTopBottomControlViewController") {}

void VXTopBottomControlViewController::loadView() {
    controlView_ = new VXGradientControlView;
    controlView_->turnToDragState();
    controlView_->setCallback(controlViewCallback());
    setView(controlView_);
}

VXGradientControlView* VXTopBottomControlViewController::controlView() {
    // Asked for first because controlView_ is only filled in loadView.
    view();
    return controlView_;
}

uint64_t VXTopBottomControlViewController::orientation() const {
    auto model = topBottomViewModel();
    auto orientationModel = model ? model->imageOrientationModel() : nullptr;
    // Without a model or an orientation model the picture counts as orientation 1.
    return orientationModel ? orientationModel->orientation() : 1;
}

// Takes shifts as fractions and rotation in degrees, and gives the tilt in radians with the sign
// reversed. For orientation 6 with h 0.3, v 0.2 and rotation 0, the origin is (0.8, 0.7) and the
// tilt is -3π/2.
VXTopBottomControlViewController::HandleValues VXTopBottomControlViewController::handleValuesForOrientation(
    uint64_t o, double h, double v, double rotation) {
    const double t = -rotation * kPi / 180;
    switch (o) {
        case 1: return {{h, 1 - v}, t};
        case 2: return {{1 - h, 1 - v}, -t};
        case 3: return {{1 - h, v}, t - kPi};
        case 4: return {{h, v}, kPi - t};
        case 5: return {{v, 1 - h}, 3 * kPi / 2 - t};
        case 6: return {{1 - v, 1 - h}, t - 3 * kPi / 2};
        case 7: return {{1 - v, h}, kPi / 2 - t};
        case 8: return {{v, h}, t - kPi / 2};
        default: return {{0, 0}, 0};
    }
}

// Undoes the mapping above: orientation 6 with origin (0.8, 0.7) and tilt -3π/2 gives back h 0.3,
// v 0.2 and rotation 0. An unknown orientation yields h 0, v 1 and no rotation.
VXTopBottomControlViewController::ModelValues VXTopBottomControlViewController::modelValuesForOrientation(
    uint64_t o, ns::Point p, double tilt) {
    double h = 0, v = 1, a = 0;
    switch (o) {
        case 1: h = p.x, v = 1 - p.y, a = tilt; break;
        case 2: h = 1 - p.x, v = 1 - p.y, a = -tilt; break;
        case 3: h = 1 - p.x, v = p.y, a = tilt + kPi; break;
        case 4: h = p.x, v = p.y, a = kPi - tilt; break;
        case 5: h = 1 - p.y, v = p.x, a = 3 * kPi / 2 - tilt; break;
        case 6: h = 1 - p.y, v = 1 - p.x, a = tilt + 3 * kPi / 2; break;
        case 7: h = p.y, v = 1 - p.x, a = kPi / 2 - tilt; break;
        case 8: h = p.y, v = p.x, a = tilt + kPi / 2; break;
        default: break;
    }
    double r = -a * 180 / kPi;
    // One turn is added or removed at most. Orientation 6 with tilt 0 gives -270, which becomes
    // 90; exactly 180 or -180 stays.
    if (r > 180) r -= 360;
    else if (r < -180) r += 360;
    return {h, v, r};
}

void VXTopBottomControlViewController::reloadUI() {
    auto model = topBottomViewModel();
    VXGradientControlView* handle = controlView();
    if (!model || !handle) return;
    const HandleValues values = handleValuesForOrientation(orientation(), model->horizontalShift() / 100,
                                                           model->verticalShift() / 100, model->rotation());
    handle->setRelativeOrigin(values.origin);
    handle->setTilt(values.tilt);
    // Blend is halved as well as scaled, so a blend of 100 makes a relative height of 0.5; the
    // callback multiplies by 200 to match.
    handle->setRelativeHeight(model->blend() / 200);
}

VXGradientControlView::Callback VXTopBottomControlViewController::controlViewCallback() {
    return [this](double tilt, double relativeHeight, ns::Point origin, bool, bool) {
        auto model = topBottomViewModel();
        if (!model) return;
        const ModelValues values = modelValuesForOrientation(orientation(), origin, tilt);
        model->setRotation(values.rotation);
        model->setHorizontalShift(values.horizontal * 100);
        model->setVerticalShift(values.vertical * 100);
        model->setBlend(relativeHeight * 200);
    };
}
