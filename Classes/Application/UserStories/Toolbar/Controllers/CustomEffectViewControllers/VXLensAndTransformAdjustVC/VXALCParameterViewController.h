#pragma once

#include <QLabel>
#include <QPointer>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"
#include "Classes/Common/Views/VXButton.h"


// A check box for a two-state parameter: shown on for any value above 0, and switched on it
// writes the parameter's discrete-values multiplier (the value that stands for "on"), off 0.
// The factory makes it for a parameter whose description names this class.
class VXALCParameterViewController : public VXParamViewController {
public:
    VXALCParameterViewController() : VXParamViewController("VXALCParameterViewController") {}

    VXButton* ALCCheck() const { return ALCCheck_; }
    QLabel* textFieldName() const { return textFieldName_; }

    void onALCCheck(VXButton* sender);
    void configureName();
    void validateALCCheck();

    void parameterDidChange() override { validateALCCheck(); }
    void parameterValueDidChange(const ns::Notification&) override { validateALCCheck(); }
    QSizeF preferredContentSize() const override { return {0, 20}; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void showState();
    QPointer<VXButton> ALCCheck_;
    QPointer<QLabel> textFieldName_;
};
