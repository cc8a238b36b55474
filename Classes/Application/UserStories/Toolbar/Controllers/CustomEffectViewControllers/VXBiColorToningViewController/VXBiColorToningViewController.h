#pragma once

#include <QColor>
#include <QPointer>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSegmentModeEffectViewController/VXSegmentModeEffectViewController.h"
#include "Classes/Application/UserStories/Toolbar/Views/GradientView.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/VXModes.h"

class VXASuperMenu;

// The body of a two-colour toning filter: amount and blend, a swatch (opening the shared colour
// panel) and an on/off box for each of the top and bottom colours, a preview of the pair, a
// menu of fifteen built-in pairs, and the button of VXModeBiColor that places the gradient on the
// canvas. A colour lives in three parameters (hue, saturation, brightness, each times the
// parameter's maximum); "Preset" is ten times the chosen pair's tag. Main thread only.
class VXBiColorToningViewController : public VXSegmentModeEffectViewController {
public:
    static constexpr double kHeight = 167;
    struct Pair {
        int64_t tag;
        const char* title;
        QColor top, bottom;
    };
    static const std::vector<Pair>& colorPairs();

    VXMode modeForEffect() const override { return VXModeBiColor; }
    std::shared_ptr<VXFilterSettingsProtocol> makeEffectSettings() const override;
    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setSelected(bool selected) override { ownSelected_ = selected; }

    void configureView();
    void updateUI();
    void setupPresetsMenu();
    void selectMenuItemWithTag(int64_t tag);
    void presetChoosen(int64_t tag);
    void colorButtonPressed(bool top);
    void colorChanged(bool top, const QColor& color);
    void colorCheckboxPressed(bool top);

    void effectViewModelEffectParameterDidChange(VXEffectViewModel&, const ns::Dictionary&) override { updateUI(); }
    void effectViewModelEffectDidResetParams(VXEffectViewModel&) override;

    const std::shared_ptr<VXASuperMenu>& presetsMenu() const { return presetsMenu_; }
    VXSView* topColorButton() const { return topColorButton_; }
    VXSView* bottomColorButton() const { return bottomColorButton_; }
    VXButton* topColorCheckbox() const { return topColorCheckbox_; }
    VXButton* bottomColorCheckbox() const { return bottomColorCheckbox_; }
    GradientView* presetView() const { return presetView_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<VXIPParameter> parameter(const std::string& identifier) const { return paramOf(parametersDictionary_, identifier); }
    void setComponents(bool top, const QColor& color);
    QColor colorOf(bool top) const;

    bool ownSelected_ = false;
    QPointer<VXVelmoraSliderView> amountSlider_, blendSlider_;
    QPointer<GradientView> presetView_;
    QPointer<VXSView> topColorButton_, bottomColorButton_;
    QPointer<VXButton> topColorCheckbox_, bottomColorCheckbox_, presetButton_;
    std::shared_ptr<VXASuperMenu> presetsMenu_;
    ParamDict parametersDictionary_;
};
