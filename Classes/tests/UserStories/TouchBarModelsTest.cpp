/*
 * Checks that touch bar controllers repaint from the brush settings behind their model, and that
 * button presses reach the model's reaction. A change travels from the settings to the model as
 * their observer, and from there as reloadUI() to the controllers attached with setViewModel; a
 * radius change can also go the other way, through the model into the settings. Attaching a
 * controller reloads it too, so the tests that count reloads zero the counter after setViewModel.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushTouchBarModel.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXGradientTouchBarController.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXGradientTouchBarModel.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXRadialTouchBarController.h"
#include "Classes/Service/Services/VXToolSettings.h"

namespace {

struct Reaction : VXUIReactionProtocol {
    std::vector<int64_t> marks;
    bool reactionMark(int64_t m) override {
        marks.push_back(m);
        return true;
    }
};

// Counts the call and then passes it to Base, so the real controller still updates its buttons
// while being counted.
template <class Base>
struct Counting : Base {
    int reloads = 0;
    void reloadUI() override {
        ++reloads;
        Base::reloadUI();
    }
};

// The radial group's model has the gradient model's form.
struct RadialModel : VXBrushSettingsTouchBarModel, VXTouchBarMaskModelProtocol {
    // False until settings are handed over, since brushSettings() is tested for null first.
    bool isShowMask() const override { return brushSettings() && brushSettings()->showMask(); }
};

}  // namespace

TEST(TouchBarModels, MaskButtonLightsUpWhileTheMaskShows) {
    const ns::RGBAColor orange{242 / 255.0, 162 / 255.0, 23 / 255.0, 1};
    VXBrushSettings settings;
    auto gradientModel = std::make_shared<VXGradientTouchBarModel>();
    gradientModel->setBrushSettings(&settings);
    VXGradientTouchBarController gradient;
    gradient.setViewModel(gradientModel);
    auto radialModel = std::make_shared<RadialModel>();
    radialModel->setBrushSettings(&settings);
    VXRadialTouchBarController radial;
    radial.setViewModel(radialModel);

    // Two controllers on two models share one settings object, so a single setShowMask has to
    // reach both.
    for (auto* c : std::vector<VXMaskTouchBarController*>{&gradient, &radial}) {
        ASSERT_NE(c->maskButton(), nullptr);
        EXPECT_FALSE(c->maskButton()->bezelColor());
    }
    settings.setShowMask(true);
    EXPECT_TRUE(gradientModel->isShowMask());
    for (auto* c : std::vector<VXMaskTouchBarController*>{&gradient, &radial})
        EXPECT_EQ(c->maskButton()->bezelColor(), orange);
    settings.setShowMask(false);
    for (auto* c : std::vector<VXMaskTouchBarController*>{&gradient, &radial})
        EXPECT_FALSE(c->maskButton()->bezelColor());

    // A group made while the mask shows starts lit.
    settings.setShowMask(true);
    // Joins a model that already serves another controller. No change follows setViewModel, so the
    // colour can only come from the reload at attachment.
    VXGradientTouchBarController late;
    late.setViewModel(gradientModel);
    EXPECT_EQ(late.maskButton()->bezelColor(), orange);
}

TEST(TouchBarModels, OnlyTheHeldSettingsReloadTheController) {
    VXBrushSettings held, other;
    auto model = std::make_shared<VXBrushTouchBarModel>();
    model->setBrushSettings(&held);
    Counting<VXGradientTouchBarController> controller;
    controller.setViewModel(model);
    controller.reloads = 0;  // the first showing

    held.setDrawState(1);
    EXPECT_EQ(controller.reloads, 1);
    held.setShowMask(false);  // no change, no announcement (the draw state announces every set)
    EXPECT_EQ(controller.reloads, 1);
    other.setShowMask(true);
    // From here the model hears both settings objects and has to compare the sender with the one
    // it holds: the count stays at 1 after the radius change and after the direct call.
    other.addObserver(model);  // even when observed, another model's change is not ours
    other.setBrushRadius(7);
    model->handleChangesWith(other);
    EXPECT_EQ(controller.reloads, 1);

    // The same settings again neither add nor remove an observation.
    model->setBrushSettings(&held);
    EXPECT_EQ(held.observers().size(), 1u);
    held.setShowMask(true);
    EXPECT_EQ(controller.reloads, 2);

    // New settings: the old ones are no longer observed.
    VXBrushSettings next;
    // The swap alone reloads nothing: the count is still 2 after the old settings change, and the
    // change to next makes it 3.
    model->setBrushSettings(&next);
    EXPECT_TRUE(held.observers().empty());
    held.setDrawState(0);
    EXPECT_EQ(controller.reloads, 2);
    next.setDrawState(1);
    EXPECT_EQ(controller.reloads, 3);
}

TEST(TouchBarModels, BrushModelReadsAndSetsTheRadius) {
    VXBrushSettings settings;
    settings.setDrawState(1);
    settings.setBrushRadius(40);
    auto model = std::make_shared<VXBrushTouchBarModel>();
    EXPECT_EQ(model->drawState(), 0);  // nothing held yet
    model->setBrushSettings(&settings);
    Counting<VXRadialTouchBarController> controller;
    controller.setViewModel(model);
    EXPECT_EQ(controller.reloads, 1);
    controller.reloads = 0;
    EXPECT_EQ(model->drawState(), 1);
    EXPECT_DOUBLE_EQ(model->brushRadius(), 40);
    // The radius is written to the settings, whose announcement comes back through the model:
    // going from 40 to 25 gives exactly one reload.
    model->updateBrushRadius(25);
    EXPECT_DOUBLE_EQ(settings.brushRadius(), 25);
    EXPECT_EQ(controller.reloads, 1);

    // A controller that is gone is not reloaded any more.
    {
        Counting<VXGradientTouchBarController> shortLived;
        // The model outlives this controller, so its next reload has to pass over it.
        shortLived.setViewModel(model);
    }
    model->updateBrushRadius(30);
    EXPECT_EQ(controller.reloads, 2);
}

TEST(TouchBarModels, ButtonsSendTheirMarksToTheReaction) {
    auto reaction = std::make_shared<Reaction>();
    auto model = std::make_shared<VXGradientTouchBarModel>();
    model->reaction = reaction;
    VXGradientTouchBarController gradient;
    gradient.setViewModel(model);
    for (const auto& b : gradient.buttons()) b->press();
    VXRadialTouchBarController radial;
    // The radial controller accepts the gradient model as well. The expected list holds the marks
    // in press order, gradient first, so a reordered or added button changes it.
    radial.setViewModel(model);
    for (const auto& b : radial.buttons()) b->press();
    EXPECT_EQ(reaction->marks, (std::vector<int64_t>{165, 186, 165, 184, 185}));
    EXPECT_EQ(gradient.maskButton()->identifier(), "VXUIIdMaskShow");
    EXPECT_EQ(gradient.nibName(), "VXGradientTouchBarController");
}
