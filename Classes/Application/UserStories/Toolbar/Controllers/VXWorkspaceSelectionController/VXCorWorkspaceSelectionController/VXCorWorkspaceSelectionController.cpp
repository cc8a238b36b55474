/*
 * Makes one fixed identifier the stored default on each view load, and loads the stored default
 * for the row's current processor.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXWorkspaceSelectionController/VXCorWorkspaceSelectionController/VXCorWorkspaceSelectionController.h"

#include "Platform/VXClasses/VXObject.h"
#include "VXCore/Model/Entities/VXWorkspace.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

void VXCorWorkspaceSelectionController::viewDidLoad() {
    VXWorkspaceSelectionController::viewDidLoad();
    // Replaces a default chosen earlier with the menu's set-as-default command, which writes
    // through the same service call.
    VXWorkspaceService::saveDefaultWorkspaceByIdentifier("default");
}

std::shared_ptr<VXWorkspaceModelProtocol> VXCorWorkspaceSelectionController::loadWorkspaceForNewLayer() const {
    return VXWorkspaceService::loadDefaultWorkspaceForAnyProcessor(processor());
}

VX_REGISTER_CLASS(VXCorWorkspaceSelectionController)
