#include "Classes/Application/UserStories/VXCorDocumentController.h"

#include "Classes/Application/Document/VXDocument.h"

VXCorDocumentController::VXCorDocumentController() = default;
VXCorDocumentController::~VXCorDocumentController() = default;

void VXCorDocumentController::applicationDidFinishLaunching() {
    VXDocumentController::applicationDidFinishLaunching();
    if (auto controller = VXDocument::sharedWindowController()) controller->showWindow();
}

QWidget* VXCorDocumentController::startWindow() const {
    auto controller = VXDocument::sharedWindowControllerIfMade();
    return controller ? controller->window() : nullptr;
}

std::shared_ptr<VXMainModelProtocol> VXCorDocumentController::currentMainModel() const {
    return documents_.empty() ? nullptr : std::dynamic_pointer_cast<VXMainModelProtocol>(documents_.front());
}

VX_REGISTER_CLASS(VXDocumentController)
VX_REGISTER_CLASS(VXCorDocumentController)
