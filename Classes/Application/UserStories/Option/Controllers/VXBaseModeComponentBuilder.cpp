/*
 * Creates a view model and its controller from the class names that the virtual methods return,
 * and joins them. The view model is made first and receives the document's reaction, then the
 * controller is made and given the view model.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXBaseModeComponentBuilder.h"

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/Common/VXUIReactionProtocol.h"

std::shared_ptr<VXVelAbstractViewModel> VXBaseModeComponentBuilder::optionModeViewModelWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& mainModel) const {
    // The base view model is no registered class of its own; subclasses are made by name.
    const std::string name = viewModelClass();
    auto model = name == "VXVelAbstractViewModel" ? std::make_shared<VXVelAbstractViewModel>()
                                                  : VXProperClass::newInstanceAs<VXVelAbstractViewModel>(name);
    if (!model) return nullptr;
    // Without an editor context the view model is still returned, with its reaction left as
    // constructed.
    if (const auto editor = VXEditorContext::of(mainModel)) model->reaction = editor.reaction();
    return model;
}

std::shared_ptr<VXVelAbstractViewController> VXBaseModeComponentBuilder::optionModeControllerWithMainModel(
    const std::shared_ptr<VXMainModelProtocol>& mainModel) const {
    // This may be null when the class name is unknown; the controller is then still returned, with
    // a null view model.
    auto model = optionModeViewModelWithMainModel(mainModel);
    auto controller = VXProperClass::newInstanceAs<VXVelAbstractViewController>(controllerClass());
    if (!controller) return nullptr;
    controller->setViewModel(model);
    return controller;
}
