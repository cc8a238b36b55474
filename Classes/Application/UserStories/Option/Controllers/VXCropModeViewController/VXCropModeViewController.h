#pragma once

#include <QPointer>
#include <memory>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropCustomRatioWindow.h"
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropModeProtocol.h"
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropRatioCatalogue.h"
#include "Classes/Application/UserStories/Option/Controllers/VXTransformModeViewController/VXCropTransformNumberFormatter.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXEditableTextField.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"
#include "Platform/VXServices/Qt/VXSSliderView.h"

class VXASuperMenu;
class VXAppStateService;
class VXCropModeSettings;
class VXSingleSliderPopoverController;
class VXSuperMenuItem;
class VXTCropDescription;

// The option bar of crop mode (VXModeCrop): the crop's size and straighten angle, its proportion
// with the lock, the user's custom proportions, the composition guides, whole-image turns and
// mirrors, reset, Apply and Cancel. It edits the crop held by the document's crop settings; the
// canvas drags the same crop. Made anew on every entry into crop mode. Main thread only.
class VXCropModeViewController : public VXViewController, public VXCropModeProtocol {
public:
    VXCropModeViewController();
    ~VXCropModeViewController() override;

    // Actions of the controls.
    void flipHorButtonClicked(QWidget* sender);
    void flipVertButtonClicked(QWidget* sender);
    void rotateButtonClicked(QWidget* sender);
    void btnAnglePressed(QWidget* sender);
    void btnRatioPressed(QWidget* sender);
    void toggleGuides(QWidget* sender);
    void toggleLockButton(QWidget* sender);
    void btnResetPressed(QWidget* sender);
    void cancelButtonClick(QWidget* sender);
    void applyButtonClick(QWidget* sender);
    void widthChanged(QWidget* sender);
    void heightChanged(QWidget* sender);
    void cropRatioMenuItemSelected(VXSuperMenuItem& item);
    void enterCustomAspectRatioPressed();

    // Notification handlers.
    void appTransitChangeCheck(const ns::Notification& notification);
    void touchBarApplyPressed();
    void touchBarResetPressed();
    void cropDescriptionDidChange();
    void popoverDidOpen();
    void popoverDidClose();

    // Set-up each time the bar is shown, and the end of its observations when it goes.
    void viewWillAppear();
    void viewDidDisappear();

    void update();
    void updateWithDescription(const std::shared_ptr<VXTCropDescription>& description);
    void applyAspectRatio(ns::Size ratio);
    void updateAngleWithValue(double degrees);
    void closeWithApply(bool apply);
    void configureRatioButtonWithRatio(ns::Size ratio);
    void updateCropRatioMenu();
    const std::shared_ptr<VXASuperMenu>& cropRatioMenu();
    void validateMenuSelection();
    void updateCropGuedesButtons();
    bool validateValueForTextField(VXEditableTextField* field);
    // Return and Tab in a size field; every other command is left to the field.
    bool doCommandBySelector(QWidget* editor, const char* selector);

    // Degrees in (−180, 180] from radians, and radians from degrees.
    static double degreesValueFromRadialValue(double radians);
    static double radiansFromDegree(double degrees);

    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // Outlets.
    VXEditableTextField* widthTextField() const { return widthTextField_; }
    VXEditableTextField* heightTextField() const { return heightTextField_; }
    VXButton* angleValueBtn() const { return angleValueBtn_; }
    VXFineTuneTextField* angleFineTuneTextField() const { return angleFineTuneTextField_; }
    VXSSliderView* angleSlider() const { return angleSlider_; }
    VXButton* btnRatio() const { return btnRatio_; }
    VXButton* ruleOfThirdsButton() const { return ruleOfThirdsButton_; }
    VXButton* goldenRationButton() const { return goldenRationButton_; }
    VXButton* lockButton() const { return lockButton_; }
    VXButton* resetButton() const { return resetButton_; }
    VXButton* rotateButton() const { return rotateButton_; }
    VXButton* flipHorButton() const { return flipHorButton_; }
    VXButton* flipVertButton() const { return flipVertButton_; }
    VXButton* applyButton() const { return applyButton_; }
    VXButton* cancelButton() const { return cancelButton_; }

    VXCropCustomRatioWindow* cropRatioWindow() const { return cropRatioWindow_.get(); }
    VXSingleSliderPopoverController* angleSliderPopoverController() const { return angleSliderPopoverController_; }
    VXCropRatioCatalogue& ratioCatalogue() { return catalogue_; }
    const VXCropTransformNumberFormatter* widthFormatter() const { return widthFormatter_.get(); }
    const VXCropTransformNumberFormatter* heightFormatter() const { return heightFormatter_.get(); }
    // Runs the custom ratio dialog; replaceable so that a test can answer it without a modal loop.
    std::function<void(VXCropCustomRatioWindow&)> runModalRatioWindow;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;
    std::shared_ptr<VXAppStateService> appState() const;
    VXCropModeSettings* settings() const;
    std::shared_ptr<VXTCropDescription> description() const;
    void postParamChange(const char* param);
    // A typed width (or height): limited to the canvas and the crop moved back inside it.
    void applyTypedSize(VXEditableTextField* field, bool width);
    void setFineTuneCursorEnabled(bool enabled);

    QPointer<VXEditableTextField> widthTextField_, heightTextField_;
    QPointer<VXButton> angleValueBtn_, btnRatio_, ruleOfThirdsButton_, goldenRationButton_, lockButton_;
    QPointer<VXButton> resetButton_, rotateButton_, flipHorButton_, flipVertButton_, applyButton_, cancelButton_;
    QPointer<VXFineTuneTextField> angleFineTuneTextField_;
    QPointer<VXSSliderView> angleSlider_;

    std::unique_ptr<VXCropTransformNumberFormatter> widthFormatter_, heightFormatter_;
    std::unique_ptr<VXCropCustomRatioWindow> cropRatioWindow_;
    std::shared_ptr<VXASuperMenu> cropRatioMenu_;
    VXCropRatioCatalogue catalogue_;
    // Set while the popover is shown; the popover owns it.
    VXSingleSliderPopoverController* angleSliderPopoverController_ = nullptr;
    bool appeared_ = false;
    // Dropped with the bar: a popover may outlive it and must not reach back.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
