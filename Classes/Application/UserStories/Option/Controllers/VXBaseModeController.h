#pragma once

#include <QPointer>

#include "Classes/Common/VXContentProtocol.h"
#include "Classes/Common/VXVelAbstractViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"

// The base of builder-made bars with a title and a Done button. Such a bar is not given the
// document: its controls reach the commands through the view model.
class VXBaseModeController : public VXVelAbstractViewController, public VXContainerProtocol {
public:
    using VXVelAbstractViewController::VXVelAbstractViewController;

    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { mainModel_ = model; }
    QWidget* contentView() override { return view(); }

    VXLocalizedTextField* titleTextField() const { return titleTextField_; }
    VXButton* doneButton() const { return doneButton_; }
    // Done: the Escape command, through the view model.
    void onDone();

protected:
    // The shared layout of the titled bars: the title, and Done at the end.
    void loadView() override;

    QPointer<VXLocalizedTextField> titleTextField_;
    QPointer<VXButton> doneButton_;

private:
    std::weak_ptr<VXMainModelProtocol> mainModel_;
};
