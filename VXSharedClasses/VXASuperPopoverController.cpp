#include "VXSharedClasses/VXASuperPopoverController.h"

#include <QCoreApplication>

#include "Platform/Foundation/NotificationCenter.h"
#include "VXSharedClasses/VXAExtensionPopover.h"

namespace {
void removeMonitor(QPointer<QObject>& monitor) {
    if (monitor) {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(monitor);
        monitor->deleteLater();
    }
    monitor = nullptr;
}
}  // namespace

VXASuperPopoverController::~VXASuperPopoverController() {
    removeMonitor(eventHandler);
    removeMonitor(globalEventMonitor);
}

void VXASuperPopoverController::closeSystemPopover() {
    ns::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, nullptr);
    // The popover holds this controller: break the cycle. Its window goes later, through its
    // deleter, since it may be the one closing right now.
    if (auto popover = std::move(systemPopover)) popover->setParent(nullptr);
    if (systemPopoverFromView) {
        systemPopoverFromView->setParent(nullptr);
        systemPopoverFromView->deleteLater();
    }
    systemPopoverFromView = nullptr;
    removeMonitor(eventHandler);
    removeMonitor(globalEventMonitor);
}

void VXASuperPopoverController::popoverDidClose(VXAExtensionPopover*) {
    if (const auto callback = closeCallback) callback();
    closeSystemPopover();
}
