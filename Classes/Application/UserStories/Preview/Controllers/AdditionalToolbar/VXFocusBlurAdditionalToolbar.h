#pragma once

#include <QPointer>
#include <memory>

#include "Classes/Common/VXBundleViewController.h"

#include "Classes/Common/Views/VXButton.h"

class VXFocusBlurAdditionalToolbarDelegate {
public:
    virtual ~VXFocusBlurAdditionalToolbarDelegate() = default;
    virtual void focusButtonDidClick(bool pushed) = 0;
    virtual void applyButtonDidClick(bool pushed) = 0;
};

// The focus-area tool's bar: a focus-area switch, pushed while the bar is shown, and Apply.
class VXFocusBlurAdditionalToolbar : public VXBundleViewController {
public:
    VXFocusBlurAdditionalToolbar();

    void setDelegate(const std::shared_ptr<VXFocusBlurAdditionalToolbarDelegate>& d) { delegate_ = d; }
    // Sets the switch and acts as if it had been clicked.
    void simulateFocusAreaButtonPushed(bool pushed);
    void focusButtonDidClick(VXButton* sender);
    void applyButtonDidClick(VXButton* sender);
    void viewWillAppear() { simulateFocusAreaButtonPushed(true); }
    void viewWillDisappear() { simulateFocusAreaButtonPushed(false); }

    VXButton* focusAreaButton() const { return focusAreaButton_; }
    VXButton* applyButton() const { return applyButton_; }

protected:
    void loadView() override;

private:
    std::weak_ptr<VXFocusBlurAdditionalToolbarDelegate> delegate_;
    QPointer<VXButton> focusAreaButton_;
    QPointer<VXButton> applyButton_;
};
