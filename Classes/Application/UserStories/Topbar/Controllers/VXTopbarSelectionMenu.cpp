#include "Classes/Application/UserStories/Topbar/Controllers/VXTopbarSelectionMenu.h"

#include <QWidget>

#include "VXSharedClasses/VXSuperMenuSettings+ApplicationStyle.h"

// The popover centres itself under the anchor from the size its content asks for at the showing:
// an offset worked out here from the content's width would come from a view not yet laid out
// (a parentless widget's default 640 pixels), and put the menu hundreds of pixels off its button.
void VXTopbarSelectionMenu::showWithEvent(QWidget* anchor, const void*) { popUpFromView(anchor, closeCallback); }

void VXTopbarSelectionMenu::configureWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    setSettings(VXSuperMenuSettingsApplicationStyle::applicationToolBarStyle());
    setMainModel(mainModel);
    build();
}
