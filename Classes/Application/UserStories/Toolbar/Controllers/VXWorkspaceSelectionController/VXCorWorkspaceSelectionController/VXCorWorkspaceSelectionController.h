#pragma once

#include "Classes/Application/UserStories/Toolbar/Controllers/VXWorkspaceSelectionController/VXWorkspaceSelectionController.h"
#include "VXCore/ImageProcessing/VXWorkspaceModelProtocol.h"

// This application's workspace row: it makes "default" the default workspace whenever its view
// loads. The product's filter list makes none, so the row is never shown here.
class VXCorWorkspaceSelectionController : public VXWorkspaceSelectionController {
public:
    std::shared_ptr<VXWorkspaceModelProtocol> loadWorkspaceForNewLayer() const;

protected:
    void viewDidLoad() override;
};
