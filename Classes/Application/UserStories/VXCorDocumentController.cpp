#include "Classes/Application/UserStories/VXCorDocumentController.h"

#include "Classes/Application/UserStories/VXStartWindow.h"

VXCorDocumentController::VXCorDocumentController() = default;
VXCorDocumentController::~VXCorDocumentController() = default;

void VXCorDocumentController::applicationDidFinishLaunching() {
    VXDocumentController::applicationDidFinishLaunching();
    startWindow_ = std::make_unique<VXStartWindow>();
    startWindow_->show();
}

std::shared_ptr<VXMainModelProtocol> VXCorDocumentController::currentMainModel() const {
    return documents_.empty() ? nullptr : documents_.front();
}

VX_REGISTER_CLASS(VXDocumentController)
VX_REGISTER_CLASS(VXCorDocumentController)
