#include "VXSharedClasses/VXAExtensionPopover.h"

#include "VXSharedClasses/VXASuperPopoverController.h"

VXAExtensionPopover::VXAExtensionPopover() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {}

std::shared_ptr<VXAExtensionPopover> VXAExtensionPopover::make() {
    return std::shared_ptr<VXAExtensionPopover>(new VXAExtensionPopover, [](VXAExtensionPopover* p) { p->deleteLater(); });
}

void VXAExtensionPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (auto parent = parent_) parent->popoverDidClose(this);
}
