#pragma once

#include <memory>
#include <string>

#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXVelAbstractViewController.h"
#include "Platform/VXClasses/VXObject.h"

// Makes the bar of a filter tool as a pair: a view model that reaches the document's commands
// through its reaction object, and the controller that shows it. Subclasses name their classes;
// the controller class must also be a VXContainerProtocol (VXBaseModeController is) for the slot
// to place it.
class VXBaseModeComponentBuilder : public VXObject {
public:
    virtual std::string viewModelClass() const { return "VXVelAbstractViewModel"; }
    virtual std::string controllerClass() const { return "VXVelAbstractViewController"; }

    // A new view model holding the document's reaction; none when its class is unknown.
    virtual std::shared_ptr<VXVelAbstractViewModel> optionModeViewModelWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& mainModel) const;
    // A new controller over a new view model. The controller is not given the document.
    virtual ~VXBaseModeComponentBuilder() = default;
    std::shared_ptr<VXVelAbstractViewController> optionModeControllerWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& mainModel) const;
};
