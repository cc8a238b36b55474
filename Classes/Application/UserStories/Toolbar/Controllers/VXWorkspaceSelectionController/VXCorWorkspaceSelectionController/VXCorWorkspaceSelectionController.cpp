#include "Classes/Application/UserStories/Toolbar/Controllers/VXWorkspaceSelectionController/VXCorWorkspaceSelectionController/VXCorWorkspaceSelectionController.h"

#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

void VXCorWorkspaceSelectionController::viewDidLoad() {
    VXWorkspaceSelectionController::viewDidLoad();
    VXWorkspaceService::saveDefaultWorkspaceByIdentifier("default");
}

std::shared_ptr<VXWorkspaceModelProtocol> VXCorWorkspaceSelectionController::loadWorkspaceForNewLayer() const {
    return VXWorkspaceService::loadDefaultWorkspaceForProcessor(processor());
}

VX_REGISTER_CLASS(VXCorWorkspaceSelectionController)
