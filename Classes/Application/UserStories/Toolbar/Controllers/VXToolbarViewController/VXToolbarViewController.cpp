#include "Classes/Application/UserStories/Toolbar/Controllers/VXToolbarViewController/VXToolbarViewController.h"

#include "Classes/Service/Services/VXInjectorService.h"

void VXToolbarViewController::loadView() {
    listContainer_ = new VXContainer;
    listContainer_->setObjectName("VXToolbarViewController");
    setView(listContainer_);
    adjustList_ = VXInjectorService::makeInstanceByProtocol("VXAdjustListProtocol", mainModel());
    if (auto content = std::dynamic_pointer_cast<VXContainerProtocol>(adjustList_))
        if (QWidget* v = content->contentView()) listContainer_->addContentWithFitToSize(v);
}

void VXToolbarViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    VXViewController::setMainModel(model);
    if (auto content = std::dynamic_pointer_cast<VXContentProtocol>(adjustList_)) content->setMainModel(model);
}

VX_REGISTER_CLASS(VXToolbarViewController)
