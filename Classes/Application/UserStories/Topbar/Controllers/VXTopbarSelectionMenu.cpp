#include "Classes/Application/UserStories/Topbar/Controllers/VXTopbarSelectionMenu.h"

#include <QWidget>

#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

void vxCentrePopoverOnAnchor(VXSuperMenu& menu, QWidget* anchor) {
    if (!anchor || !menu.settings()->popoverOffset.isNull()) return;
    QWidget* content = menu.contentController() ? menu.contentController()->view() : nullptr;
    const double contentWidth = content ? content->width() : 0;
    menu.settings()->setPopoverOffset(QPointF(contentWidth / 2.0 - anchor->width() / 2.0, 0));
}

void VXTopbarSelectionMenu::showWithEvent(QWidget* anchor, const void*) {
    vxCentrePopoverOnAnchor(*this, anchor);
    popUpFromView(anchor, closeCallback);
}

void VXTopbarSelectionMenu::configureWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    setSettings(VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
    setMainModel(mainModel);
    build();
}
