#pragma once

#include <QPointer>
#include <memory>

#include "Platform/VXServices/Qt/VXSuperPopoverController.h"

class VXAExtensionPopover;

// The application's popover controller. In the application it shows the framework's own
// popover; the extension shows its content in a platform popover, kept in the system fields.
class VXASuperPopoverController : public VXSuperPopoverController {
public:
    using VXSuperPopoverController::VXSuperPopoverController;
    ~VXASuperPopoverController() override;

    std::shared_ptr<VXAExtensionPopover> systemPopover;
    QPointer<QWidget> systemPopoverFromView;
    // Event filters installed on the application while the platform popover shows.
    QPointer<QObject> eventHandler;
    QPointer<QObject> globalEventMonitor;

    // Posts kVXSuperPopoverDidClose and drops the platform popover, its view and the monitors.
    void closeSystemPopover();
    // The platform popover has closed.
    void popoverDidClose(VXAExtensionPopover* popover);
};
