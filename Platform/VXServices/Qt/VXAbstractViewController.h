#pragma once

#include <memory>
#include <string>

#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/VXClasses/VXAbstractModel.h"

class VXAbstractViewModel;

// Hears that a view model changed.
class VXAbstractViewModelObserver : public virtual VXModelObserver {
public:
    virtual void viewModelDidChange(VXAbstractViewModel&) {}
};

// A plain model object behind a view controller.
class VXAbstractViewModel : public VXAbstractModel {
public:
    // Tells the observers that the model changed.
    void notifyAboutChanges() { notifyObserversWithSelector(&VXAbstractViewModelObserver::viewModelDidChange); }
};

// A view controller with a view model.
class VXAbstractViewController : public ns::ViewController {
public:
    using ns::ViewController::ViewController;
    ~VXAbstractViewController() override {
        if (relay_) relay_->controller = nullptr;
    }
    const std::shared_ptr<VXAbstractViewModel>& viewModel() const { return viewModel_; }
    // Shows the model at once (reloadUI); every change it announces from then on runs reloadUI.
    void setViewModel(std::shared_ptr<VXAbstractViewModel> model) {
        if (viewModel_ && relay_) viewModel_->removeObserver(relay_.get());
        viewModel_ = std::move(model);
        if (!viewModel_) return;
        if (!relay_) relay_ = std::make_shared<Relay>(this);
        viewModel_->addObserver(relay_);
        reloadUI();
    }
    virtual void reloadUI() {}

private:
    struct Relay : VXAbstractViewModelObserver {
        explicit Relay(VXAbstractViewController* c) : controller(c) {}
        void viewModelDidChange(VXAbstractViewModel&) override {
            if (controller) controller->reloadUI();
        }
        VXAbstractViewController* controller;
    };
    std::shared_ptr<VXAbstractViewModel> viewModel_;
    std::shared_ptr<Relay> relay_;
};
