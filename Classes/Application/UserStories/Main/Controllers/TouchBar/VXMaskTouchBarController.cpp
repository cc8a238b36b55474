/*
 * Builds a row of localized buttons and colours the first one to match the model's mask state.
 * Presses go out as marks through the view model, while the colour comes back in through reloadUI.
 */
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXMaskTouchBarController.h"

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarMaskModelProtocol.h"
#include "Platform/VXServices/VXSLocalization.h"

VXMaskTouchBarController::VXMaskTouchBarController(const std::string& nibName, const std::vector<ButtonItem>& items)
    : VXVelAbstractViewController(nibName) {
    for (const auto& item : items) {
        auto button = std::make_shared<ns::TouchBarButton>(VXSLocalization::localizedStringForKey(item.title),
                                                           item.imageName, item.identifier);
        const int64_t mark = item.mark;
        button->setAction([this, mark](ns::TouchBarButton&) {
            if (auto model = velViewModel()) model->reactionWithMark(mark);
        });
        buttons_.push_back(std::move(button));
    }
    // The vector's shared pointer keeps the button alive, so this raw pointer needs no ownership;
    // an empty list leaves it null.
    if (!buttons_.empty()) maskButton_ = buttons_.front().get();
}

void VXMaskTouchBarController::reloadUI() {
    // The cast gives null for a missing model or one without the mask protocol, and the button
    // then gets its default colour.
    validateMaskButtonWithModel(dynamic_cast<const VXTouchBarMaskModelProtocol*>(viewModel().get()));
}

void VXMaskTouchBarController::validateMaskButtonWithModel(const VXTouchBarMaskModelProtocol* model) {
    if (!maskButton_) return;
    if (model && model->isShowMask())
        maskButton_->setBezelColor(maskShownBezelColor());
    else
        maskButton_->setBezelColor(std::nullopt);
}
