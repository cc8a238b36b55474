#pragma once

#include <QPointer>
#include <array>
#include <memory>
#include <string>

#include "Classes/Application/UserStories/Option/Controllers/VXBaseModeComponentBuilder.h"
#include "Classes/Application/UserStories/Option/Controllers/VXBaseModeController.h"
#include "Classes/Common/VXContentProtocol.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXFineTuneTextField.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"

class VXSingleSliderPopoverController;
class VXTopBottomViewModel;

// The vignette's bar (VXModeVingette): its centre is placed on the canvas; the bar has a title and
// Done.
class VXVignetteModeController : public VXBaseModeController {
public:
    VXVignetteModeController() : VXBaseModeController("VXBaseModeController") {}
};

// The sun rays' bar (VXModeSunLightRays): the same layout, titled for the tool.
class VXSunLightRaysModeController : public VXBaseModeController {
public:
    VXSunLightRaysModeController() : VXBaseModeController("VXBaseModeController") {}

protected:
    void viewDidLoad() override;
};

class VXVignetteModeComponentBuilder : public VXBaseModeComponentBuilder {
public:
    std::string controllerClass() const override { return "VXVignetteModeController"; }
};

class VXSunLightRaysModeComponentBuilder : public VXBaseModeComponentBuilder {
public:
    std::string controllerClass() const override { return "VXSunLightRaysModeController"; }
};

// Slider ranges of the tuning popovers: minimum (where the fill starts), maximum, default.
inline constexpr std::array<int, 3> kVXTopBottomRotationValues{-180, 180, 0};
inline constexpr std::array<int, 3> kVXTopBottomHorizontalShiftValues{0, 100, 50};
inline constexpr std::array<int, 3> kVXTopBottomBlendValues{0, 200, 25};

// The bar of the bi-colour and adjustable-gradient modes (VXModeBiColor, VXModeAdjGradient): the gradient's rotation,
// horizontal shift and blend as buttons with popovers and as fine-tune labels. The view model
// holds, clamps and writes the values; the bar shows them again whenever it reports a change.
class VXTopBottomTuningModeViewController : public VXVelAbstractViewController, public VXContainerProtocol {
public:
    VXTopBottomTuningModeViewController();
    ~VXTopBottomTuningModeViewController() override;

    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { mainModel_ = model; }
    QWidget* contentView() override { return view(); }

    void onRotation(QWidget* sender);
    void onHorizontalShift(QWidget* sender);
    void onBlend(QWidget* sender);
    void reloadUI() override;

    std::shared_ptr<VXTopBottomViewModel> topBottomViewModel() const;
    VXLocalizedTextField* titleLabel() const { return titleLabel_; }
    VXButton* rotationButton() const { return rotationButton_; }
    VXButton* horizontalShiftButton() const { return horizontalShiftButton_; }
    VXButton* blendButton() const { return blendButton_; }
    VXFineTuneTextField* rotationLabel() const { return rotationLabel_; }
    VXFineTuneTextField* horizontalShiftLabel() const { return horizontalShiftLabel_; }
    VXFineTuneTextField* blendLabel() const { return blendLabel_; }
    VXSingleSliderPopoverController* rotationSliderPopoverController() const { return rotationPopover_; }
    VXSingleSliderPopoverController* horizontalShiftSliderPopoverController() const { return horizontalShiftPopover_; }
    VXSingleSliderPopoverController* blendSliderPopoverController() const { return blendPopover_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    using Getter = double (VXTopBottomViewModel::*)() const;
    using Setter = void (VXTopBottomViewModel::*)(double);
    void openPopover(QWidget* anchor, const std::array<int, 3>& values, Getter getter, Setter setter,
                     VXSingleSliderPopoverController* VXTopBottomTuningModeViewController::*slot);

    std::weak_ptr<VXMainModelProtocol> mainModel_;
    QPointer<VXLocalizedTextField> titleLabel_;
    QPointer<VXButton> rotationButton_, horizontalShiftButton_, blendButton_;
    QPointer<VXFineTuneTextField> rotationLabel_, horizontalShiftLabel_, blendLabel_;
    VXSingleSliderPopoverController* rotationPopover_ = nullptr;
    VXSingleSliderPopoverController* horizontalShiftPopover_ = nullptr;
    VXSingleSliderPopoverController* blendPopover_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class VXTopBottomTuningModeComponentBuilder : public VXBaseModeComponentBuilder {
public:
    std::string controllerClass() const override { return "VXTopBottomTuningModeViewController"; }
    // A VXTopBottomViewModel with the document's reaction, given the app state's active filter
    // model (which loads the effect's values into it).
    std::shared_ptr<VXVelAbstractViewModel> optionModeViewModelWithMainModel(
        const std::shared_ptr<VXMainModelProtocol>& mainModel) const override;
};
