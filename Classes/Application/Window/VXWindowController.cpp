#include "Classes/Application/Window/VXWindowController.h"

#include <QVBoxLayout>

#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindow.h"
#include "Classes/Application/Window/VXWindowParamsSyncer.h"

VXWindowController::VXWindowController() = default;

void VXWindowController::loadWindow() {
    auto* window = new VXWindow;
    window->setWindowTitle("CorvaneHDR");
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    startView_ = new VXStartView(window);
    layout->addWidget(startView_);
    new VXWindowParamsSyncer(window);  // a child of the window
    setWindow(window);
}

VX_REGISTER_CLASS(VXWindowController)
