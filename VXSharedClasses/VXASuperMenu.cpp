#include "VXSharedClasses/VXASuperMenu.h"

std::shared_ptr<VXSuperPopoverController> VXASuperMenu::popoverControllerForSender(QWidget* sender) {
    auto controller = std::make_shared<VXSuperPopoverController>(contentController(), sender ? sender->window() : nullptr);
    if (!supermenu()) controller->setAlignWithFromViewEdge(true);
    return controller;
}
