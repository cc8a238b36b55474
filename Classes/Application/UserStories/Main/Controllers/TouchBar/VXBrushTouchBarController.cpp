/*
 * Connects a radius slider and the draw and erase buttons to the touch bar's view model. Input
 * goes to the model through callbacks, and reloadUI brings the model's state back, so a click does
 * not recolour a button by itself.
 */
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushTouchBarController.h"

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushTouchBarModel.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Classes/Service/Services/VXUIConst.h"

VXBrushTouchBarController::VXBrushTouchBarController()
    : VXVelAbstractViewController("VXBrushTouchBarController"),
      brushStateDrawButton_(std::make_shared<VXTouchBarButton>("", "btn_brush", "VXUIIdBrushSelectDraw")),
      brushStateEraseButton_(std::make_shared<VXTouchBarButton>("", "btn_erase", "VXUIIdBrushSelectErase")) {
    // The range of the brush's radius.
    brushRadiusSlider_->minValue = 5;
    brushRadiusSlider_->maxValue = 200;
    brushRadiusSlider_->action = [this](ns::TouchBarSlider& s) { onSize(s); };
    brushStateDrawButton_->setAction([this](ns::TouchBarButton&) {
        // The model is looked up at each press, so one set after construction is used.
        if (auto model = velViewModel()) model->reactionWithMark(VXUIIdBrushSelectDraw);
    });
    brushStateEraseButton_->setAction([this](ns::TouchBarButton&) {
        if (auto model = velViewModel()) model->reactionWithMark(VXUIIdBrushSelectErase);
    });
}

void VXBrushTouchBarController::onSize(ns::TouchBarSlider& slider) {
    // Without a model of this type the movement is ignored.
    if (auto* model = dynamic_cast<VXBrushTouchBarModel*>(viewModel().get())) model->updateBrushRadius(slider.value);
}

void VXBrushTouchBarController::reloadUI() {
    auto* model = dynamic_cast<VXBrushTouchBarModel*>(viewModel().get());
    // State 0 highlights draw and 1 highlights erase; -1 matches neither, so without a model both
    // lose their highlight and the slider keeps its value.
    const int64_t state = model ? model->drawState() : -1;
    brushStateDrawButton_->setBezelColor(state == 0 ? std::optional(highlightColor()) : std::nullopt);
    brushStateEraseButton_->setBezelColor(state == 1 ? std::optional(highlightColor()) : std::nullopt);
    if (model) brushRadiusSlider_->value = model->brushRadius();
}
