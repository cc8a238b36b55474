/*
 * Holds one effect parameter and routes its notifications to virtual methods that subclasses
 * override. Both ways of giving it a parameter end in observeParameter, which drops the old
 * observations before it makes new ones, so hooks fire for the current parameter only.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

VXParamViewController::VXParamViewController(const std::string& nibName) : VXViewController(nibName) {}

VXParamViewController::~VXParamViewController() {
    // The row's view lives in an outline; it goes with its controller.
    if (isViewLoaded()) delete view();
}

// Unlike setParameter, this does not call parameterDidChange, and it observes again even when
// given the same parameter.
void VXParamViewController::initWithParameter(const std::shared_ptr<VXIPParameter>& parameter) {
    parameter_ = parameter;
    observeParameter();
}

// Parameters are compared by pointer, so another object with equal contents still counts as a
// change. Observations are moved before the hook runs.
void VXParamViewController::setParameter(const std::shared_ptr<VXIPParameter>& parameter) {
    if (parameter == parameter_) return;
    parameter_ = parameter;
    observeParameter();
    parameterDidChange();
}

void VXParamViewController::observeParameter() {
    // Clearing comes before the null check, so setting a null parameter also ends the old
    // observations.
    observations_.clear();
    if (!parameter_) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    const void* sender = static_cast<const VXIPParameter*>(parameter_.get());
    // The observations end with the controller, so the hooks may hold it plainly.
    const auto hook = [this](void (VXParamViewController::*method)(const ns::Notification&)) {
        return [this, method](const ns::Notification& n) { (this->*method)(n); };
    };
    // The table names this class's methods, but a call through a pointer to a virtual member
    // reaches the subclass's override.
    const std::pair<const char*, void (VXParamViewController::*)(const ns::Notification&)> table[] = {
        {VXEffectParamDidChangeNotification, &VXParamViewController::parameterValueDidChange},
        {VXEffectParamResetNotification, &VXParamViewController::parameterValueReset},
        {VXEffectPramaDidChangeOptionalData, &VXParamViewController::parameterOptionalDataDidChange},
        {VXEffectParamDisableNotificationName, &VXParamViewController::parameterDisable},
    };
    for (const auto& [name, method] : table)
        observations_.push_back(center.addObserver(name, sender, hook(method)));
}

void VXParamViewController::setHighlightedCallback(std::function<void(bool)> callback) {
    highlightedCallback_ = std::move(callback);
}

VXEditorContext VXParamViewController::editor() const { return VXEditorContext::of(mainModel()); }
