#pragma once

#include <QColor>
#include <QPointer>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXCustomEffectViewController/VXCustomEffectViewController.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"


// The body of a split-toning filter: amount, hue and saturation of the highlights and of the
// shadows with a swatch of each tint, and the balance between them. The swatches and the
// saturation tracks follow the sliders as they move. Main thread only.
class VXSplitToningEffectViewController : public VXCustomEffectViewController {
public:
    static constexpr double kHeight = 256;

    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;
    // The selection is only noted: this panel keeps its margins.
    void setSelected(bool selected) override { ownSelected_ = selected; }

    void configureView();
    // Binds the parameter to its slider; `bind` off only refreshes the slider (a change heard
    // while the slider's own callback runs must not replace that callback).
    void configureSliderForParameter(const std::shared_ptr<VXIPParameter>& parameter, bool bind = true);
    void updateUI();
    // The swatch of a hue and a saturation (slider values over their maxima).
    static QColor swatchColor(double hue, double saturation);

    void effectViewModelEffectParameterDidChange(VXEffectViewModel&, const ns::Dictionary& info) override;

    VXSView* highlightsColorView() const { return highlightsColorView_; }
    VXSView* shadowsColorView() const { return shadowsColorView_; }
    VXVelmoraSliderView* highlightsHueSlider() const { return highlightsHueSlider_; }
    VXVelmoraSliderView* highlightsSatSlider() const { return highlightsSatSlider_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void recolour(bool highlights, bool track);

    bool ownSelected_ = false;
    QPointer<VXVelmoraSliderView> amountSlider_, highlightsHueSlider_, highlightsSatSlider_, shadowsHueSlider_, shadowsSatSlider_,
        balanceSlider_;
    QPointer<VXSView> highlightsColorView_, shadowsColorView_;
    std::weak_ptr<VXIPEffect> shownEffect_;
};
