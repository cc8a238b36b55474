// The gradient mask tool in the real application, on the adjustment layer the merge makes: a
// gradient adds to the mask (on a bare layer it draws its ramp, over a filled mask nothing is left
// to add), Done leaves the tool, and the header's Lens and Transform buttons stay with the layer.
#include "App/AppFixture.h"
#include "Classes/Application/UserStories/Preview/Views/VXGraduatedNDControlView/VXGraduatedNDControlView.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

namespace apptest {
namespace {

class GradientTool : public RealApplication {
protected:
    // A button of the adjustment list's header (the tool palette has a "transformButton" too).
    QAbstractButton* visibleButton(const char* objectName) const {
        QWidget* w = window();
        if (!w) return nullptr;
        for (auto* reset : w->findChildren<QAbstractButton*>("restartEffectsButton"))
            for (auto* b : reset->parentWidget()->findChildren<QAbstractButton*>(objectName))
                if (b->isVisibleTo(w)) return b;
        return nullptr;
    }
    static VXPreviewViewController* preview() {
        auto main = optiontest::mainViewController();
        return main ? dynamic_cast<VXPreviewViewController*>(main->previewHandler().get()) : nullptr;
    }
    // A drag of the handle down the middle of the picture, released: the final, full-size gradient.
    void drawGradient() {
        ASSERT_TRUE(pump([&] { return mode() == VXModeGradient && preview() && preview()->gradientControlView(); }));
        VXGraduatedNDControlView* handle = preview()->gradientControlView();
        handle->setTilt(0);
        handle->setRelativeOrigin({0.5, 0.5});
        handle->setRelativeHeight(0.2);
        handle->sendCallbackForLowRes(true);
        handle->sendCallback();
    }
    // The gradient bar's Done, as the user presses it.
    void pressDone() {
        QAbstractButton* done = nullptr;
        ASSERT_TRUE(pump([&] { return (done = enabledButton("Done")) != nullptr; }));
        done->click();
        ASSERT_TRUE(pump([&] { return mode() == VXModeHand; }));
    }
    QAbstractButton* enabledButton(const QString& title) const {
        QWidget* w = window();
        if (!w) return nullptr;
        for (auto* b : w->findChildren<QAbstractButton*>())
            if (b->text() == title && b->isVisibleTo(w) && b->isEnabled()) return b;
        return nullptr;
    }
    static std::vector<float> values(const std::shared_ptr<VXMaskProtocol>& mask) {
        return mask && mask->buffer() ? *mask->buffer() : std::vector<float>();
    }
};

TEST_F(GradientTool, AddsItsRampToABareMaskNothingToAFilledOneAndLeavesLensAndTransformInTheHeader) {
    openEditor(samples());
    auto doc = document();
    ASSERT_TRUE(doc);
    const auto layer = doc->imageProcessor()->activeLayer();
    ASSERT_TRUE(layer);
    ASSERT_NE(layer, doc->imageProcessor()->initialLayer());
    ASSERT_TRUE(pump([&] { return visibleButton("lensButton") && visibleButton("transformButton"); }))
        << "the merged picture's layer carries the lens settings";

    // On the bare layer: one side of the band fully in, the other side still out.
    doc->appState()->transitStartWithRelease(VXModeGradient);
    drawGradient();
    ASSERT_TRUE(pump([&] {
        const auto v = values(layer->getMask());
        return layer->hasMask() && !v.empty() && *std::max_element(v.begin(), v.end()) > 0.99f &&
               *std::min_element(v.begin(), v.end()) < 0.01f;
    })) << "the gradient draws its ramp into the mask";
    pressDone();
    EXPECT_TRUE(visibleButton("lensButton")) << "Lens stays after the gradient tool";
    EXPECT_TRUE(visibleButton("transformButton")) << "Transform stays after the gradient tool";

    // Filled, then a gradient over it: it only adds, so the mask stays full.
    QAction* fill = actionOf(openedMenu(VXMenuTagMask), "vxIdentifier", "VXUIIdMaskFill");
    ASSERT_TRUE(fill && fill->isEnabled());
    fill->trigger();
    auto full = [&] {
        const auto v = values(layer->getMask());
        return !v.empty() && *std::min_element(v.begin(), v.end()) > 0.999f;
    };
    ASSERT_TRUE(pump(full));
    doc->appState()->transitStartWithRelease(VXModeGradient);
    drawGradient();
    pressDone();
    EXPECT_TRUE(full()) << "a gradient over a filled mask adds nothing";
    EXPECT_TRUE(visibleButton("lensButton"));
    EXPECT_TRUE(visibleButton("transformButton"));
}

}  // namespace
}  // namespace apptest
