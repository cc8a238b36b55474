#pragma once

#include <memory>

class VXIPParameter;
class VXParamViewController;

// Picks the controller of a parameter: the class the parameter names (registered by name with
// VX_REGISTER_CLASS), else the pop-up of its discrete values, else a slider. A named class that
// is unknown, or that is no parameter controller, falls through to the other two.
class VXParamViewControllersFactory {
public:
    static std::shared_ptr<VXParamViewController> controllerForParameter(const std::shared_ptr<VXIPParameter>& parameter);
};
