/*
 * Drives the preview's overlay controllers through their models, controls and notifications,
 * without a real image. The top-bottom tests push model values into a handle with reloadUI and
 * bring them back with sendCallback, so the two conversions are checked against each other. The
 * others read parent widgets, which show whether a control or bar is installed at that moment.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "Classes/Application/UserStories/Preview/Controllers/AdditionalToolbar/VXFocusBlurAdditionalToolbar.h"
#include "Classes/Application/UserStories/Preview/Controllers/AdditionalToolbar/VXPreviewAdditionalToolbar.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXBeginDrawViewController/VXBeginDrawViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXFocusBlurController/VXFocusBlurController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXTopBottomControlViewController/VXTopBottomControlViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/tests/Preview/PreviewControllerFixture.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

struct TopBottom {
    std::shared_ptr<PreviewFakeProcessor> processor = std::make_shared<PreviewFakeProcessor>();
    std::shared_ptr<VXImageOrientationModel> orientation = std::make_shared<VXImageOrientationModel>();
    std::shared_ptr<VXTopBottomViewModel> model = std::make_shared<VXTopBottomViewModel>();
    VXTopBottomControlViewController controller;
    // The chain is joined from the inside out: the orientation is set on the processor before a
    // model or the controller can read it. The controller is declared last and so is destroyed
    // before this struct lets go of the models.
    explicit TopBottom(uint64_t o) {
        processor->orient = o;
        orientation->setProcessor(processor);
        model->setImageOrientationModel(orientation);
        controller.setViewModel(model);
    }
};

TEST(TopBottomControl, HandleAndSettingsRoundTripForEveryOrientation) {
    for (uint64_t o = 1; o <= 8; ++o) {
        TopBottom t(o);
        t.model->setRotation(-179);
        t.model->setHorizontalShift(30);
        t.model->setVerticalShift(20);
        t.model->setBlend(50);
        t.controller.reloadUI();
        // Blend 50 gives a relative height of 0.25 at each orientation, so turning the picture
        // must not change the handle's height.
        EXPECT_DOUBLE_EQ(t.controller.controlView()->relativeHeight(), 0.25) << o;
        // Disturb the model, then let the handle write it back.
        t.model->setRotation(0);
        t.model->setHorizontalShift(0);
        t.model->setVerticalShift(0);
        t.model->setBlend(0);
        t.controller.controlView()->sendCallback();
        // The values come back through the handle's geometry, hence the tolerance. A rotation of
        // −179 lies next to the half turn, where a wrong sign or wrap would show.
        EXPECT_NEAR(t.model->rotation(), -179, 1e-9) << o;
        EXPECT_NEAR(t.model->horizontalShift(), 30, 1e-9) << o;
        EXPECT_NEAR(t.model->verticalShift(), 20, 1e-9) << o;
        EXPECT_NEAR(t.model->blend(), 50, 1e-9) << o;
    }
}

TEST(TopBottomControl, UnknownOrientationPlacesTheHandleAtTheCornerAndWritesTheNeutralValues) {
    // Orientation 9 lies just outside the 1 to 8 covered above. The handle then takes fixed
    // values, and the write-back replaces rotation 40 and shift 30 with 0 and 0, and sets the
    // vertical shift to 100.
    TopBottom t(9);
    t.model->setRotation(40);
    t.model->setHorizontalShift(30);
    t.controller.reloadUI();
    EXPECT_EQ(t.controller.controlView()->relativeOrigin(), (ns::Point{0, 0}));
    EXPECT_EQ(t.controller.controlView()->tilt(), 0);
    t.controller.controlView()->sendCallback();
    EXPECT_EQ(t.model->rotation(), 0);
    EXPECT_EQ(t.model->horizontalShift(), 0);
    EXPECT_EQ(t.model->verticalShift(), 100);
}

TEST(FocusBlur, ApplyHidesTheRadialControlThenAsksToHideTheEffect) {
    QWidget root;
    auto* bars = new QWidget(&root);
    auto state = std::make_shared<VXAppStateService>();
    auto focus = std::make_shared<VXFocusBlurController>();
    focus->setAppState(state);
    focus->configureWithImageView(nullptr, &root, bars);
    VXFocusBlurAdditionalToolbar& bar = focus->focusBlurAdditionalToolbar();
    bar.viewWillAppear();
    EXPECT_EQ(focus->radialGradientControlView()->parentWidget(), &root);
    EXPECT_TRUE(bar.focusAreaButton()->isPushed());

    bool posted = false, radialGoneFirst = false;
    const void* object = nullptr;
    ns::Observation o = ns::NotificationCenter::defaultCenter().addObserver(
        kVXFocusBlurEffectNeededHideNotification, nullptr, [&](const ns::Notification& n) {
            posted = true;
            object = n.object;
            // The parent is read inside the observer: after click() returns it could no longer
            // tell whether the removal or the post came first.
            radialGoneFirst = focus->radialGradientControlView()->parentWidget() == nullptr;
        });
    bar.applyButton()->click();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(radialGoneFirst);
    EXPECT_EQ(object, state.get());
    EXPECT_FALSE(bar.focusAreaButton()->isPushed());

    const ns::Dictionary d = VXFocusBlurController::focusAreaDictionary(0.1, 0.2, 0.3, 1.5, {0.4, 0.6}, true);
    EXPECT_EQ(d.size(), 7u);
    // 0.2f widened to double is about 0.200000003, so an exact comparison with 0.2 would fail.
    EXPECT_EQ(*d.at(kVXFocusBlurUserInfoInnerRadiusKey).asReal(), double(0.2f));  // single precision
    EXPECT_EQ(*d.at(kVXFocusBlurUserInfoInvertedKey).asBool(), true);
}

TEST(PreviewAdditionalToolbar, HoldsTheFirstBarUntilHidden) {
    VXPreviewAdditionalToolbar strip;
    auto* first = new QWidget;
    first->resize(200, 30);
    auto* second = new QWidget;
    second->resize(100, 24);
    strip.showView(first);
    EXPECT_EQ(strip.height(), 30);
    strip.showView(second);
    // hide() releases the first bar and leaves the second, asked for while the first was up,
    // inside the strip at height 0.
    strip.hide();
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(second->parentWidget(), strip.view());
    EXPECT_EQ(strip.height(), 0);
    // With no parent left, the first bar is the test's to delete; the second still has a parent
    // widget, which owns it.
    delete first;

    VXBeginDrawViewController message;
    message.setMessage("Click to set the source");
    EXPECT_EQ(message.messageTextField()->text(), "Click to set the source");
}

}  // namespace
