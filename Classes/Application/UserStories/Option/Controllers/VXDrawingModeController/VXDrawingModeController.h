#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Option/Controllers/VXDrawingModeController/VXAutohideView.h"
#include "Classes/Application/UserStories/Option/Controllers/VXDrawingModeController/VXDrawingModeProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"

class VXAppStateService;
class VXBrushSettings;
class VXBrushToolSelectionController;
class VXMaskProtocol;
class VXSingleSliderPopoverController;

// The option bar of the mask brush (VXModeBrush): draw or erase, the mask overlay, size, softness and
// opacity with their popovers and fine-tune labels, the mask-tool chooser, Reset (back to the
// mask the edited layer had when the bar was made) and Done. Made anew on every entry into the
// brush mode. Main thread only.
class VXDrawingModeController : public VXViewController, public VXDrawingModeProtocol {
public:
    VXDrawingModeController();
    ~VXDrawingModeController() override;

    // Actions of the controls.
    void buttonDrawClick(VXAbstractButton* sender);
    void buttonEraseClick(VXAbstractButton* sender);
    void selectBrushToolButtonClicked(QWidget* sender);
    void btnSizePressed(QWidget* sender);
    void btnSoftnessPressed(QWidget* sender);
    void btnOpacityPressed(QWidget* sender);
    void doneButtonClick(QWidget* sender);
    void onReset(QWidget* sender);
    // Performs the command the sender names by its "vxIdentifier" property, with the sender.
    void onReaction(QWidget* sender);

    void updateBrushState();
    void updateValueButtons();
    void updateBrushIcon();
    void configureFineTuneLabels();
    void saveInitialMask();
    void resetToInitialMask();
    void brushSettingsStateDidChange();
    void brushSettingsShowMaskDidChange();
    void brushSettingsDidChange();
    void popoverDidOpen();
    void popoverDidClose();

    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // Outlets.
    VXButton* drawButton() const { return drawButton_; }
    VXButton* eraseButton() const { return eraseButton_; }
    VXButton* showMaskButton() const { return showMaskButton_; }
    VXButton* brushButton() const { return brushButton_; }
    VXButton* btnSize() const { return btnSize_; }
    VXButton* btnSoftness() const { return btnSoftness_; }
    VXButton* btnOpacity() const { return btnOpacity_; }
    VXButton* resetButton() const { return resetButton_; }
    VXButton* doneButton() const { return doneButton_; }
    VXFineTuneTextField* sizeLabel() const { return sizeLabel_; }
    VXFineTuneTextField* softnessLabel() const { return softnessLabel_; }
    VXFineTuneTextField* opacityLabel() const { return opacityLabel_; }
    VXAutohideView* brushSettingsView() const { return brushSettingsView_; }
    QWidget* toolSelectionContainer() const { return toolSelectionContainer_; }

    VXSingleSliderPopoverController* sizeSliderPopoverController() const { return sizeSliderPopoverController_; }
    VXSingleSliderPopoverController* softnessSliderPopoverController() const { return softnessSliderPopoverController_; }
    VXSingleSliderPopoverController* opacitySliderPopoverController() const { return opacitySliderPopoverController_; }
    VXBrushToolSelectionController* brushToolSelectionController();
    const std::shared_ptr<VXMaskProtocol>& initialMask() const { return initialMask_; }

    // The value shown for a setting: halves rounded away from zero.
    static long long roundedValue(double value);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;
    std::shared_ptr<VXAppStateService> appState() const;
    VXBrushSettings* brushSettings() const;
    // The brush cursor with its adjust arrows, shown while a value control is dragged.
    QCursor adjustCursor() const;
    void setLabelCursorsEnabled(bool enabled);

    QPointer<VXButton> drawButton_, eraseButton_, showMaskButton_, brushButton_;
    QPointer<VXButton> btnSize_, btnSoftness_, btnOpacity_, resetButton_, doneButton_;
    QPointer<VXFineTuneTextField> sizeLabel_, softnessLabel_, opacityLabel_;
    QPointer<VXAutohideView> brushSettingsView_;
    QPointer<QWidget> toolSelectionContainer_;

    // Set while their popover is shown; the popover owns them.
    VXSingleSliderPopoverController* sizeSliderPopoverController_ = nullptr;
    VXSingleSliderPopoverController* softnessSliderPopoverController_ = nullptr;
    VXSingleSliderPopoverController* opacitySliderPopoverController_ = nullptr;
    std::shared_ptr<VXBrushToolSelectionController> brushToolSelectionController_;
    std::shared_ptr<VXMaskProtocol> initialMask_;
    // Dropped with the bar: a popover may outlive it and must not reach back.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
