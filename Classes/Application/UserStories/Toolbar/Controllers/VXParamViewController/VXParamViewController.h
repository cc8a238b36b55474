#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/NotificationCenter.h"

class VXEditorContext;
class VXIPParameter;

// The base of the controllers that edit one parameter of an effect: it holds the parameter and
// turns the parameter's notifications into hooks. Made with std::make_shared (or by name, for a
// parameter's own controller class), then given its parameter; main thread only.
class VXParamViewController : public VXViewController {
public:
    explicit VXParamViewController(const std::string& nibName = {});
    ~VXParamViewController() override;

    // Stores the parameter and observes it (the view loads later, on first use).
    virtual void initWithParameter(const std::shared_ptr<VXIPParameter>& parameter);
    const std::shared_ptr<VXIPParameter>& parameter() const { return parameter_; }
    // A different parameter moves the observations and calls parameterDidChange().
    void setParameter(const std::shared_ptr<VXIPParameter>& parameter);

    // Told whether the slider is held (the preview's alignment grid follows it).
    virtual void setHighlightedCallback(std::function<void(bool)> callback);
    const std::function<void(bool)>& highlightedCallback() const { return highlightedCallback_; }

    // Hooks, empty here.
    virtual void parameterValueDidChange(const ns::Notification&) {}
    virtual void parameterValueReset(const ns::Notification&) {}
    virtual void parameterOptionalDataDidChange(const ns::Notification&) {}
    virtual void parameterDisable(const ns::Notification&) {}
    virtual void parameterDidChange() {}

protected:
    // The main model as the application's document; none without one.
    VXEditorContext editor() const;

private:
    void observeParameter();
    std::shared_ptr<VXIPParameter> parameter_;
    std::function<void(bool)> highlightedCallback_;
    std::vector<ns::Observation> observations_;
};
