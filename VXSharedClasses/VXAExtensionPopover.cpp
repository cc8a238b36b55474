#include "VXSharedClasses/VXAExtensionPopover.h"

#include "VXSharedClasses/VXASuperPopoverController.h"

// Closed by its controller's event monitors (a click outside, a key), not by the window system:
// a popup window would take every click outside for itself.
VXAExtensionPopover::VXAExtensionPopover() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
}

std::shared_ptr<VXAExtensionPopover> VXAExtensionPopover::make() {
    return std::shared_ptr<VXAExtensionPopover>(new VXAExtensionPopover, [](VXAExtensionPopover* p) { p->deleteLater(); });
}

void VXAExtensionPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (auto parent = parent_) parent->popoverDidClose(this);
}
