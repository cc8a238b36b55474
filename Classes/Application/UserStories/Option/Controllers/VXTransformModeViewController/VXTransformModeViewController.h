#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Platform/Foundation/AffineTransform.h"

#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXCropTransformNumberFormatter.h"
#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXTransformModeProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXEditableTextField.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"

class VXAppStateService;
class VXSingleSliderPopoverController;
class VXTransformSettings;

// The option bar of free transform (VXModeTransform): the layer picture's size and angle, the proportion
// lock, mirrors and a left turn of the picture, reset, and Done or Cancel, which settle the
// temporary history the mode began with. Typed values go to the preview as requests; the bar
// shows what the transform settings then hold. Made anew on every entry. Main thread only.
class VXTransformModeViewController : public VXViewController, public VXTransformModeProtocol {
public:
    VXTransformModeViewController();
    ~VXTransformModeViewController() override;

    // Actions of the controls.
    void showAngleSlider(QWidget* sender);
    void widthChanged(QWidget* sender);
    void heightChanged(QWidget* sender);
    void onLockButtonClick(QWidget* sender);
    void btnResetPressed(QWidget* sender);
    void onFlipHorizontal(QWidget* sender);
    void onFlipVertical(QWidget* sender);
    void onRotateLeft(QWidget* sender);
    void doneButtonClick(QWidget* sender);
    void cancelButtonClick(QWidget* sender);

    // Notification handlers.
    void transformSettingsDidChange();
    void appTransitChangeCheck(const ns::Notification& notification);
    void touchBarApplyPressed();
    void touchBarResetPressed();
    void popoverDidOpen();
    void popoverDidClose();

    void updateTransformInfo();
    void adjustLockButtonState();
    void adjustTextFieldsMaxValues();
    void configureFineTuneTextField();
    void updateAngleWithValue(double degrees);
    void closeWithApply(bool apply);
    bool validateValueForTextField(VXEditableTextField* field);
    bool doCommandBySelector(QWidget* editor, const char* selector);

    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // Outlets.
    VXEditableTextField* textFieldWidth() const { return textFieldWidth_; }
    VXEditableTextField* textFieldHeight() const { return textFieldHeight_; }
    VXButton* angleValueBtn() const { return angleValueBtn_; }
    VXButton* lockButton() const { return lockButton_; }
    VXButton* doneButton() const { return doneButton_; }
    VXButton* cancelButton() const { return cancelButton_; }
    VXButton* resetButton() const { return resetButton_; }
    VXButton* flipHorizontalButton() const { return flipHorizontalButton_; }
    VXButton* flipVerticalButton() const { return flipVerticalButton_; }
    VXButton* rotateLeftButton() const { return rotateLeftButton_; }
    VXFineTuneTextField* angleFineTuneTextField() const { return angleFineTuneTextField_; }
    VXSingleSliderPopoverController* angleSliderPopoverController() const { return angleSliderPopoverController_; }
    const VXCropTransformNumberFormatter& widthFormatter() const { return widthFormatter_; }
    const VXCropTransformNumberFormatter& heightFormatter() const { return heightFormatter_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;
    VXTransformSettings* settings() const;
    void post(const ns::Dictionary& request);
    void setLayerTransform(const std::function<void(ns::AffineTransform&, ns::Size)>& change);

    QPointer<VXEditableTextField> textFieldWidth_, textFieldHeight_;
    QPointer<VXButton> angleValueBtn_, lockButton_, doneButton_, cancelButton_, resetButton_;
    QPointer<VXButton> flipHorizontalButton_, flipVerticalButton_, rotateLeftButton_;
    QPointer<VXFineTuneTextField> angleFineTuneTextField_;
    VXCropTransformNumberFormatter widthFormatter_, heightFormatter_;
    // Set while the popover is shown; the popover owns it.
    VXSingleSliderPopoverController* angleSliderPopoverController_ = nullptr;
    // Dropped with the bar: a popover may outlive it and must not reach back.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
