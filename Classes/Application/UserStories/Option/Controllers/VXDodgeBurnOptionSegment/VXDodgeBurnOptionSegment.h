#pragma once

#include <QPointer>
#include <array>
#include <memory>
#include <vector>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"

class VXDodgeBurnSettings;
class VXSingleSliderPopoverController;

// Slider ranges of the popovers: minimum (where the fill starts), maximum, the slider's default.
inline constexpr std::array<int, 3> kVXDodgeBurnBrushRadiusValues{5, 200, 35};
inline constexpr std::array<int, 3> kVXDodgeBurnStrengthValues{1, 100, 50};
inline constexpr std::array<int, 3> kVXDodgeBurnSoftnessValues{0, 100, 100};

// The option bar of dodge and burn (VXModeDodgeBurn): lighten, darken and erase, size (shown as the
// diameter), strength and softness with their popovers and fine-tune labels, Reset and Done. All
// it shows and sets belongs to the app state's dodge-and-burn settings, which stay the same for
// the bar's life. Main thread only.
class VXDodgeBurnOptionSegment : public VXViewController {
public:
    VXDodgeBurnOptionSegment();
    ~VXDodgeBurnOptionSegment() override;

    // Actions.
    void onDodge();
    void onBurn();
    void onErase();
    void onDone();
    void onReset();
    void onSizeButtonClicked(QWidget* sender);
    void onStrengthButtonClicked(QWidget* sender);
    void onSoftnessButtonClicked(QWidget* sender);

    // Handlers of the settings' and the popovers' notifications.
    void cursorDidChange();
    void stateDidChange();
    void strengthDidChange();
    void popoverDidOpen();
    void popoverDidClose();

    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    VXDodgeBurnSettings* settings() const;

    VXButton* dodgeButton() const { return dodgeButton_; }
    VXButton* burnButton() const { return burnButton_; }
    VXButton* eraseButton() const { return eraseButton_; }
    VXButton* sizeButton() const { return sizeButton_; }
    VXButton* strengthButton() const { return strengthButton_; }
    VXButton* softnessButton() const { return softnessButton_; }
    VXButton* resetButton() const { return resetButton_; }
    VXButton* doneButton() const { return doneButton_; }
    VXFineTuneTextField* sizeLabel() const { return sizeLabel_; }
    VXFineTuneTextField* strengthLabel() const { return strengthLabel_; }
    VXFineTuneTextField* softnessLabel() const { return softnessLabel_; }
    VXSingleSliderPopoverController* sizeSliderPopoverController() const { return sizePopover_; }
    VXSingleSliderPopoverController* strengthSliderPopoverController() const { return strengthPopover_; }
    VXSingleSliderPopoverController* softnessSliderPopoverController() const { return softnessPopover_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    VXEditorContext editor() const;
    void configureFineTuneLabels();
    using Setter = void (VXDodgeBurnSettings::*)(double);
    using Getter = double (VXDodgeBurnSettings::*)() const;
    void openPopover(QWidget* anchor, const std::array<int, 3>& values, Getter getter, Setter setter,
                     VXSingleSliderPopoverController* VXDodgeBurnOptionSegment::*slot, bool followCursor);

    QPointer<VXButton> dodgeButton_, burnButton_, eraseButton_;
    QPointer<VXButton> sizeButton_, strengthButton_, softnessButton_, resetButton_, doneButton_;
    QPointer<VXFineTuneTextField> sizeLabel_, strengthLabel_, softnessLabel_;
    // Set while their popover shows; the popover owns them.
    VXSingleSliderPopoverController* sizePopover_ = nullptr;
    VXSingleSliderPopoverController* strengthPopover_ = nullptr;
    VXSingleSliderPopoverController* softnessPopover_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
