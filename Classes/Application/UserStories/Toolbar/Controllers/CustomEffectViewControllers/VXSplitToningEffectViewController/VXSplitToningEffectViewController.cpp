/*
 * Lays out six sliders and two colour swatches for a split-toning effect and keeps the swatches in
 * step with the hue and saturation sliders. configureView pairs each known parameter with its
 * slider by identifier, and updateUI then paints both sides from the slider positions. User moves
 * reach recolour through the slider callbacks, while changes reported by the model refresh sliders
 * without binding them anew. The colours are derived from the sliders, so a slider has to hold its
 * new value before its side is painted.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXSplitToningEffectViewController/VXSplitToningEffectViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/VXServices/Qt/VXSView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {

const QColor kSaturationGrey(28, 28, 28);

// The first and last colours are equal because the hue circle closes: swatchColor also treats hue
// 1 as hue 0.
std::vector<QColor> hueTrack() {
    return {QColor(140, 24, 24), QColor(185, 165, 37), QColor(41, 122, 59), QColor(21, 23, 118), QColor(125, 21, 119), QColor(140, 24, 24)};
}

// The value over the maximum, so 180 of 360 gives 0.5. A missing slider or a zero maximum gives 0
// instead of a division by zero.
double fraction(const VXVelmoraSliderView* slider) {
    return slider && slider->maxValue() != 0 ? slider->value() / slider->maxValue() : 0.0;
}

}  // namespace

QColor VXSplitToningEffectViewController::swatchColor(double hue, double saturation) {
    // Hue wraps and does not clamp at the top: 1.25 becomes 0.25 and 1.0 becomes 0. Negative hues
    // become 0 first, since fmod would keep their sign.
    const double h = std::fmod(std::max(hue, 0.0), 1.0);
    const double s = std::clamp(saturation, 0.0, 1.0);
    // Brightness rises with saturation from 0.1 to 1.0, so saturation 0 shows a near-black grey,
    // 0.5 a brightness of 0.55, and 1 the full colour.
    return QColor::fromHsvF(float(h), float(s), float(0.9 * s + 0.1), 1.0f);
}

void VXSplitToningEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& model) {
    VXCustomEffectViewController::setViewModel(model);
    const auto effect = model ? model->effect() : nullptr;
    // The same live effect is already bound, so nothing is rebuilt. The test for a non-null effect
    // matters because an expired weak pointer also locks to null and would otherwise equal a
    // missing effect.
    if (effect == shownEffect_.lock() && effect) return;
    shownEffect_ = effect;
    configureView();
}

void VXSplitToningEffectViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXSplitToningEffectViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(1, 6, 1, 6);
    column->setSpacing(4);
    const auto slider = [&](const char* name, QBoxLayout* into) {
        auto* s = new VXVelmoraSliderView(root);
        s->setObjectName(name);
        s->setFixedHeight(20);
        into->addWidget(s);
        return s;
    };
    // Builds one tint's row, a swatch beside its hue and saturation sliders, and fills the members
    // through the references, so highlights and shadows share the layout code.
    const auto side = [&](QPointer<VXSView>& swatch, QPointer<VXVelmoraSliderView>& hue,
                          QPointer<VXVelmoraSliderView>& sat, const char* swatchName, const char* hueName, const char* satName) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(8, 0, 0, 0);
        auto* sliders = new QVBoxLayout;
        sliders->setSpacing(4);
        swatch = new VXSView(root);
        swatch->setObjectName(swatchName);
        swatch->setFixedSize(36, 44);
        row->addWidget(swatch, 0, Qt::AlignVCenter);
        hue = slider(hueName, sliders);
        sat = slider(satName, sliders);
        row->addLayout(sliders, 1);
        column->addLayout(row);
    };
    // The order of these calls is the order on screen, from top to bottom.
    amountSlider_ = slider("amountSlider", column);
    side(highlightsColorView_, highlightsHueSlider_, highlightsSatSlider_, "highlightsColorView", "highlightsHueSlider",
         "highlightsSatSlider");
    balanceSlider_ = slider("balanceSlider", column);
    side(shadowsColorView_, shadowsHueSlider_, shadowsSatSlider_, "shadowsColorView", "shadowsHueSlider", "shadowsSatSlider");
    column->addStretch(1);
    root->setFixedHeight(int(kHeight));
    setView(root);
}

void VXSplitToningEffectViewController::viewDidLoad() {
    VXCustomEffectViewController::viewDidLoad();
    // A model set before the view was loaded found no sliders and bound nothing, so the binding is
    // done here once they exist.
    configureView();
}

void VXSplitToningEffectViewController::configureView() {
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (effect && effect->parameters())
        for (const auto& p : *effect->parameters()) configureSliderForParameter(p);
    updateUI();
}

void VXSplitToningEffectViewController::configureSliderForParameter(const std::shared_ptr<VXIPParameter>& p, bool bind) {
    if (!p || !p->identifier()) return;
    const std::string& id = *p->identifier();
    // Identifiers outside this table yield no slider and are skipped, as is a slider that does not
    // exist yet.
    VXVelmoraSliderView* slider = id == "Amount"                 ? amountSlider_.data()
                                  : id == "HighlightsHue"        ? highlightsHueSlider_.data()
                                  : id == "HighlightsSaturation" ? highlightsSatSlider_.data()
                                  : id == "ShadowsHue"           ? shadowsHueSlider_.data()
                                  : id == "ShadowsSaturation"    ? shadowsSatSlider_.data()
                                  : id == "Balance"              ? balanceSlider_.data()
                                                                 : nullptr;
    if (!slider) return;
    const bool hue = id == "HighlightsHue" || id == "ShadowsHue";
    // A starts-with test: true for "HighlightsHue", false for "ShadowsHue". It matters only for
    // the four tint sliders, since Amount and Balance get no follow-up callback.
    const bool highlights = id.rfind("Highlights", 0) == 0;
    if (hue) slider->setGradientColors(hueTrack());
    if (id == "Balance") slider->setGradientColors({QColor(11, 11, 11), QColor(150, 150, 150)});
    std::weak_ptr<VXViewController> weak = weak_from_this();
    std::function<void(double)> then;
    if (hue || id == "HighlightsSaturation" || id == "ShadowsSaturation")
        then = [weak, highlights, hue](double) {
            // Passing the hue flag as `track` repaints the saturation track when the hue moves; a
            // saturation move changes the swatch alone.
            if (auto me = std::static_pointer_cast<VXSplitToningEffectViewController>(weak.lock())) me->recolour(highlights, hue);
        };
    if (bind) bindSlider(*slider, p, std::move(then));
    configureSliderFromParameter(*slider, *p, displayScale());
    titleSliderWithParameter(*slider, *p);
}

void VXSplitToningEffectViewController::recolour(bool highlights, bool track) {
    VXVelmoraSliderView* hue = highlights ? highlightsHueSlider_ : shadowsHueSlider_;
    VXVelmoraSliderView* sat = highlights ? highlightsSatSlider_ : shadowsSatSlider_;
    VXSView* swatch = highlights ? highlightsColorView_ : shadowsColorView_;
    if (swatch) swatch->setBackgroundColor(swatchColor(fraction(hue), fraction(sat)));
    // The track runs from grey to the current hue at full saturation, so it depends on the hue
    // slider and not on the saturation slider's own position.
    if (track && sat) sat->setGradientColors({kSaturationGrey, swatchColor(fraction(hue), 1.0)});
}

void VXSplitToningEffectViewController::updateUI() {
    recolour(true, true);
    recolour(false, true);
}

void VXSplitToningEffectViewController::effectViewModelEffectParameterDidChange(VXEffectViewModel& model, const ns::Dictionary& info) {
    VXCustomEffectViewController::effectViewModelEffectParameterDidChange(model, info);
    const ns::Value* changed = ns::find(info, kVXChangedParameterUserInfoKey);
    if (const auto parameter = changed ? changed->objectAs<VXIPParameter>() : nullptr) {
        // Only the reported parameter's slider is refreshed. Without a parameter in the info, the
        // code below refreshes them all, again with binding off.
        configureSliderForParameter(parameter, false);
        // An undo of a hue or saturation must not leave its swatch behind.
        updateUI();
        return;
    }
    const auto effect = viewModel() ? viewModel()->effect() : nullptr;
    if (effect && effect->parameters())
        for (const auto& p : *effect->parameters()) configureSliderForParameter(p, false);
    updateUI();
}

VX_REGISTER_CLASS(VXSplitToningEffectViewController)
