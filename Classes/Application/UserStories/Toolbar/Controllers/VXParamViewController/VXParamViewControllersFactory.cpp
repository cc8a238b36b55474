/*
 * Turns a parameter into a controller ready for use: up to two steps choose the class, and every
 * choice then passes through the same initialisation before it is returned.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewControllersFactory.h"

#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXDiscreteParamViewController/VXDiscreteParamViewController.h"
#include "Platform/VXClasses/VXObject.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

std::shared_ptr<VXParamViewController> VXParamViewControllersFactory::controllerForParameter(
    const std::shared_ptr<VXIPParameter>& parameter) {
    std::shared_ptr<VXParamViewController> controller;
    // The class name may be absent or empty, and either leaves the controller null. The cast gives
    // null for an instance of an unrelated class too, so one test below covers each way this step
    // can fail.
    if (parameter && parameter->viewControllerType() && !parameter->viewControllerType()->empty())
        controller = std::dynamic_pointer_cast<VXParamViewController>(VXClassRegistry::makeInstance(*parameter->viewControllerType()));
    if (!controller) {
        if (parameter && parameter->discreteValues() && !parameter->discreteValues()->empty())
            controller = std::make_shared<VXDiscreteParamViewController>();
        else
            controller = std::make_shared<VXContinuousParamViewController>();
    }
    // A null parameter also gets this far, paired with the continuous controller.
    controller->initWithParameter(parameter);
    return controller;
}
