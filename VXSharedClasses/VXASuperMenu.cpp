#include "VXSharedClasses/VXASuperMenu.h"

#include "Classes/Common/VXBuildVariant.h"

std::shared_ptr<VXSuperPopoverController> VXASuperMenu::popoverControllerForSender(QWidget* sender) {
#if VX_PHOTO_EXTENSION
    // The extension's menus show as system popovers.
    auto controller = std::make_shared<VXASuperPopoverController>(contentController(), sender ? sender->window() : nullptr);
#else
    auto controller = std::make_shared<VXSuperPopoverController>(contentController(), sender ? sender->window() : nullptr);
#endif
    if (!supermenu()) controller->setAlignWithFromViewEdge(true);
    return controller;
}

QObject* VXASuperMenu::mouseMoveMonitor() const {
#if VX_PHOTO_EXTENSION
    return nullptr;  // the extension's menus follow no pointer movement of their own
#else
    return VXSuperMenu::mouseMoveMonitor();
#endif
}
