#pragma once

#include <QColor>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXSegmentModeEffectViewController.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/VXModes.h"

class VXASuperMenu;
class VXButton;
class VXIPParameter;

// The body of a white-balance filter (raster and raw): temperature and tint sliders, a menu of
// the effect's presets whose button shows the chosen one ("Custom" for hand-made values), and
// the pipette, which makes a clicked point of the canvas neutral. On the raster effect
// "Temperature" is the effect's slider position, on the raw one kelvin (through the
// parameter's value mapper). Main thread only.
class VXColorTemperatureEffectViewController : public VXSegmentModeEffectViewController {
public:
    static constexpr double kHeight = 64;
    static constexpr const char* kCustomPresetName = "Custom";

    ~VXColorTemperatureEffectViewController() override;

    VXMode modeForEffect() const override { return VXModePipette; }
    std::shared_ptr<VXFilterSettingsProtocol> makeEffectSettings() const override;
    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;

    std::shared_ptr<VXIPParameter> parameterForIdentifier(const std::string& identifier) const;
    void configureView();
    void configureSlider(VXVelmoraSliderView& slider, const std::shared_ptr<VXIPParameter>& parameter);
    // Gradient positions placing colour k at the slider position of `def`, the colours before
    // and after it spread over the two sides (by mapped value when there is a mapper). A default
    // index past the last but one colour is taken as the last but one.
    static std::vector<double> colorLocations(double def, double lo, double hi, const std::vector<QColor>& colors,
                                              int64_t defaultColorIndex, const std::function<double(bool, double)>& mapper);

    const std::shared_ptr<VXASuperMenu>& collectionMenu();
    void configureCollectionMenu();
    void validateCollectionMenuWithIndex(int64_t index);
    bool isDefaultValue() const;
    void onCollectionButton();
    void collectionSelected(std::size_t index);
    // The pipette's pick: the canvas point's colour made neutral.
    void validateHotSpot();

    void effectViewModelEffectParameterDidChange(VXEffectViewModel&, const ns::Dictionary& info) override;
    void effectViewModelEffectDidResetParams(VXEffectViewModel&) override;

    VXAbstractButton* collectionButton() const { return collectionButton_; }
    VXVelmoraSliderView* temperatureSlider() const { return temperatureSlider_; }
    VXVelmoraSliderView* tintSlider() const { return tintSlider_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    QPointer<VXAbstractButton> collectionButton_;
    QPointer<VXVelmoraSliderView> temperatureSlider_, tintSlider_;
    std::shared_ptr<VXASuperMenu> collectionMenu_;
    std::shared_ptr<VXIPParameter> temperatureParameter_, tintParameter_;
    ns::Observation hotSpotObservation_, processorObservation_;
};
