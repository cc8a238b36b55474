/*
 * Turns a command list into buttons that report their marks to the view model.
 */
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXFilterToolTouchBarControllers.h"

VXCommandsTouchBarController::VXCommandsTouchBarController(const std::string& nibName, const std::vector<Command>& commands)
    : VXVelAbstractViewController(nibName) {
    for (const auto& command : commands) {
        auto button = std::make_shared<VXTouchBarButton>(command.title, command.imageName, command.identifier);
        const int64_t mark = command.mark;
        // The mark is copied because command refers to the caller's list. The model is looked up
        // at each press.
        button->setAction([this, mark](ns::TouchBarButton&) {
            if (auto model = velViewModel()) model->reactionWithMark(mark);
        });
        buttons_.push_back(std::move(button));
    }
}
