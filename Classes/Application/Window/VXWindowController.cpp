#include "Classes/Application/Window/VXWindowController.h"

#include <QVBoxLayout>

#include "Classes/Application/UserStories/VXOpenImageController.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Service/Services/VXInjectorService.h"
#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Application/Window/VXWindowParamsSyncer.h"

VXWindowController::VXWindowController() = default;

void VXWindowController::loadWindow() {
    auto* window = new VXWindow;
    window->setWindowTitle("CorvaneHDR");
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    startScreen_ = VXInjectorService::makeInstanceByProtocol(VXOpenImageControllerProtocol::protocolName);
    if (auto screen = std::dynamic_pointer_cast<VXOpenImageController>(startScreen_)) startView_ = screen->startView();
    if (!startView_) startView_ = new VXStartView(window);
    startView_->setParent(window);
    layout->addWidget(startView_);
    new VXWindowParamsSyncer(window);  // a child of the window
    setWindow(window);
}

VX_REGISTER_CLASS(VXWindowController)
