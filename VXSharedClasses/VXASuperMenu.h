#pragma once

#include <memory>

#include "Platform/VXServices/Qt/VXSuperMenu.h"
#include "VXSharedClasses/VXASuperPopoverController.h"

// The application's super menu: a root menu's popover lines up with the edge of the control it
// is shown from.
class VXASuperMenu : public VXSuperMenu {
public:
    using VXSuperMenu::VXSuperMenu;

    std::shared_ptr<VXASuperPopoverController> popoverController;

    // A popover of the framework's own class (not the application's) over the menu's content.
    std::shared_ptr<VXSuperPopoverController> popoverControllerForSender(QWidget* sender) override;
    QObject* mouseMoveMonitor() const override;
};
