#pragma once

#include <QCursor>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"

class VXAppStateService;
class VXCloneAndStampSettings;
class VXSingleSliderPopoverController;

// The clone bar as the slot knows it: a container with no operations of its own.
class VXCloneModeProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXCloneModeProtocol";
};

// The option bar of clone and stamp (VXModeClone): diameter, opacity and softness, each with a value
// button opening its slider popover and a fine-tune label, the brush preview icon and Apply.
// It only announces the apply through the settings; the canvas turns the strokes into a layer.
// Made anew on every entry. Main thread only.
class VXCloneModeViewController : public VXViewController, public VXCloneModeProtocol {
public:
    VXCloneModeViewController();
    ~VXCloneModeViewController() override;

    void btnDiametrPressed(QWidget* sender);
    void btnOpacityPressed(QWidget* sender);
    void btnSoftnessPressed(QWidget* sender);
    void onApply(QWidget* sender);
    void touchBarApply();
    // Sends the sender's command identifier ("vxIdentifier") with the sender to the document.
    void onReaction(QWidget* sender);
    void appTransitChangeCheck(const ns::Notification& notification);
    void closeWithApply(bool apply);

    void adjustDiameterButton();
    void adjustOpacityButton();
    void adjustSoftnessButton();
    void updateBrushIcon();
    void configureFineTuneLabels();

    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // Outlets.
    VXButton* diameterButton() const { return diameterButton_; }
    VXButton* opacityButton() const { return opacityButton_; }
    VXButton* softnessButton() const { return softnessButton_; }
    VXButton* brushButton() const { return brushButton_; }
    VXButton* applyButton() const { return applyButton_; }
    VXFineTuneTextField* sizeFineTuneTextField() const { return sizeFineTuneTextField_; }
    VXFineTuneTextField* opacityFineTuneTextField() const { return opacityFineTuneTextField_; }
    VXFineTuneTextField* softnessFineTuneTextField() const { return softnessFineTuneTextField_; }
    VXSingleSliderPopoverController* sizeSliderPopoverController() const { return sizeSliderPopoverController_; }
    VXSingleSliderPopoverController* opacitySliderPopoverController() const { return opacitySliderPopoverController_; }
    VXSingleSliderPopoverController* softnessSliderPopoverController() const { return softnessSliderPopoverController_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;
    std::shared_ptr<VXAppStateService> appState() const;
    VXCloneAndStampSettings* cloneSettings() const;
    // The clone brush cursor with its adjust arrows.
    std::optional<QCursor> brushCursor() const;
    void setFineTuneCursorsEnabled(bool enabled);
    // A popover over the value, kept in `slot` until it closes.
    void presentPopover(QWidget* sender, const std::array<int, 3>& values, double initial,
                        std::function<void(VXCloneAndStampSettings&, double)> store,
                        VXSingleSliderPopoverController* VXCloneModeViewController::*slot);

    QPointer<VXButton> diameterButton_, opacityButton_, softnessButton_, brushButton_, applyButton_;
    QPointer<VXFineTuneTextField> sizeFineTuneTextField_, opacityFineTuneTextField_, softnessFineTuneTextField_;
    // Set while their popover is shown; the popover owns them.
    VXSingleSliderPopoverController* sizeSliderPopoverController_ = nullptr;
    VXSingleSliderPopoverController* opacitySliderPopoverController_ = nullptr;
    VXSingleSliderPopoverController* softnessSliderPopoverController_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
