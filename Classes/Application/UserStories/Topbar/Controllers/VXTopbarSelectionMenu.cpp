#include "Classes/Application/UserStories/Topbar/Controllers/VXTopbarSelectionMenu.h"

#include <QWidget>

#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

// No offset of its own: the panel hangs from the anchor's edge with its arrow at the anchor's
// middle. One worked out from the content view's width took that of a view not yet laid out (a
// parentless widget's default 640 pixels) and put the menu hundreds of pixels off its button.
void VXTopbarSelectionMenu::showWithEvent(QWidget* anchor, const void*) { popUpFromView(anchor, closeCallback); }

void VXTopbarSelectionMenu::configureWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    setSettings(VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
    setMainModel(mainModel);
    build();
}
