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
    const std::shared_ptr<VXAbstractViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<VXAbstractViewModel> model) { viewModel_ = std::move(model); }

private:
    std::shared_ptr<VXAbstractViewModel> viewModel_;
};
