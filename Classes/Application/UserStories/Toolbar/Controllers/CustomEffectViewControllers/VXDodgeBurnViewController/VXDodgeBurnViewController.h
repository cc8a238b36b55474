#pragma once

#include <QPointer>
#include <memory>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXSegmentModeEffectViewController.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Service/Services/VXModes.h"

class VXDodgeBurnSettings;
class VXIPLayer;
class VXLayerAmountViewController;

// The body of a dodge-and-burn filter: the amount of its first sub-layer and the button of mode
// 1003, the brush. One settings object lives as long as the panel, so the brush keeps its state,
// radius, strength and softness between entries; it paints under the first sub-layer. Undo and
// redo leave the brush on. Without a sub-layer there is nothing to paint and the button is off.
// Main thread only.
class VXDodgeBurnViewController : public VXSegmentModeEffectViewController {
public:
    static constexpr double kHeight = 60;

    ~VXDodgeBurnViewController() override;

    VXMode modeForEffect() const override { return VXModeDodgeBurn; }
    std::shared_ptr<VXFilterSettingsProtocol> makeEffectSettings() const override;
    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;

    void configureView();
    // Made on first use.
    const std::shared_ptr<VXDodgeBurnSettings>& settings();
    const std::shared_ptr<VXIPLayer>& dodgeBurnLayer() const { return dodgeBurnLayer_; }
    const std::shared_ptr<VXLayerAmountViewController>& amountViewController() const { return amountViewController_; }

    bool shouldEnableOperationButton() const override;
    void historyCurrentLevelDidChange(const ns::Notification&) override {}

protected:
    void loadView() override;
    void viewDidLoad() override;
    std::shared_ptr<VXFilterSettingsProtocol> settingsForOperation() override;

private:
    QPointer<VXContainer> amountContainer_;
    std::shared_ptr<VXLayerAmountViewController> amountViewController_;
    std::shared_ptr<VXDodgeBurnSettings> settings_;
    std::shared_ptr<VXIPLayer> dodgeBurnLayer_;
};
