/*
 * Connects one numeric parameter to a slider and carries values both ways between them.
 * configureSlider fills the slider from the parameter and then installs the change handlers; it
 * runs when the view loads and again on parameterDidChange. A move by the user goes from the
 * visible range back to the parameter's own range and into setValue, while parameterValueDidChange
 * carries a change of the parameter to the slider. The pixel flags and the disabled state are kept
 * in the controller, so they may be set before the slider exists.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"

#include <QHBoxLayout>
#include <QWindow>
#include <cmath>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"
#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/KLCommon+RangeMapping.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Platform/Foundation/Formatters.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"

namespace {

// Any missing link, from the processor to the EXIF data, counts as not raw. The cast gives null
// for an initial layer that carries no lens data, and for a null layer too.
bool documentImageIsRaw(const VXEditorContext& document) {
    const auto processor = document.imageProcessor();
    if (!processor) return false;
    const auto initial = processor->initialLayer();
    const auto* withLens = dynamic_cast<const VXLayerWithLensProtocol*>(initial.get());
    if (!withLens) return false;
    const auto info = withLens->exifInfo();
    return info && info->isRaw;
}

}  // namespace

std::vector<QColor> VXContinuousParamViewController::gradientColorsOf(const ns::Array& list) {
    std::vector<QColor> out;
    // Entries that are not arrays or have fewer than three components are skipped, so the result
    // may be shorter than the list. Without a fourth component the colour is opaque: [1, 0.5, 0]
    // becomes red 1, green 0.5, blue 0, alpha 1.
    for (const ns::Value& v : list) {
        const ns::Array* c = v.asArray();
        if (!c || c->size() < 3) continue;
        const double a = c->size() > 3 ? (*c)[3].doubleValue() : 1.0;
        out.push_back(QColor::fromRgbF(float((*c)[0].doubleValue()), float((*c)[1].doubleValue()),
                                       float((*c)[2].doubleValue()), float(a)));
    }
    return out;
}

std::shared_ptr<ns::NumberFormatter> VXContinuousParamViewController::numberFormatterFor(const VXIPParameter& p) {
    // A non-empty format or a multiplier alone is enough to need a formatter; with neither, the
    // slider is handed null.
    if (!(p.numberFormat() && !p.numberFormat()->empty()) && !p.numberMultiplier()) return nullptr;
    auto formatter = std::make_shared<ns::NumberFormatter>();
    formatter->setFormat(p.numberFormat().value_or(""));
    formatter->setMultiplier(p.numberMultiplier());
    return formatter;
}

VXContinuousParamViewController::VXContinuousParamViewController() : VXParamViewController("VXContinuousParamViewController") {}

void VXContinuousParamViewController::loadView() {
    auto* view = new QWidget;
    view->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    sliderView_ = new VXVelmoraSliderView(view);
    layout->addWidget(sliderView_);
    view->setFixedHeight(20);
    setView(view);
}

double VXContinuousParamViewController::visibleMin() const {
    const auto& p = parameter();
    if (!p) return 0;
    return p->visibleMin() ? double(float(*p->visibleMin())) : p->minValue();
}

double VXContinuousParamViewController::visibleMax() const {
    const auto& p = parameter();
    if (!p) return 0;
    return p->visibleMax() ? double(float(*p->visibleMax())) : p->maxValue();
}

// Maps by proportion: with an own range of 0 to 1 and a visible range of 0 to 100, 0.25 shows as
// 25, and paramValueFromVisibleValue turns 25 back into 0.25. Without a parameter both return the
// value unchanged.
double VXContinuousParamViewController::visibleParamValueFromValue(double value) const {
    const auto& p = parameter();
    if (!p) return value;
    return KLCommon::mappedValue(value, p->minValue(), p->maxValue(), visibleMin(), visibleMax());
}

double VXContinuousParamViewController::paramValueFromVisibleValue(double value) const {
    const auto& p = parameter();
    if (!p) return value;
    return KLCommon::mappedValue(value, visibleMin(), visibleMax(), p->minValue(), p->maxValue());
}

void VXContinuousParamViewController::configureSlider() {
    if (!sliderView_ || !parameter()) return;
    const auto& p = parameter();
    VXVelmoraSliderView& slider = *sliderView_;
    slider.setNumberFormatter(numberFormatterFor(*p));
    slider.setTitleString(QString::fromStdString(p->name().value_or("")));
    slider.setMinimumValue(visibleMin());
    slider.setMaximumValue(visibleMax());
    // A mapping without a finite answer (an empty range) leaves the slider where it is.
    const double def = visibleParamValueFromValue(p->defaultValue());
    if (std::isfinite(def)) slider.setDefaultValue(def);
    const double shown = visibleParamValueFromValue(p->value());
    if (std::isfinite(shown)) slider.setValue(shown);
    const bool raw = documentImageIsRaw(editor());
    // The raw gradient needs both a raw document and a parameter that has one. Otherwise the
    // default gradient is used, and if that is missing too, an empty list replaces the colours of
    // the parameter shown before.
    const auto& colors = raw && p->rawGradientColors() ? p->rawGradientColors() : p->defaultGradientColors();
    slider.setGradientColors(colors ? gradientColorsOf(*colors) : std::vector<QColor>{});
    if (!p->fillNonDefaultValue()) {
        slider.setShowKnobOnMouseInside(false);
        slider.setValueFillEnabled(false);
    }
    slider.setHighlightedCallback(highlightedCallback());
    const QFont font = VXSystemFaces::fontWithName("SF UI Text Regular", 11);
    slider.setTitleFont(font);
    slider.setValueFont(font);
    // A widget has no window handle until its native window is created; the view's own ratio
    // stands in until then.
    const QWindow* window = view()->window()->windowHandle();
    slider.setApplyHalfPixelRoundingOnDraw((window ? window->devicePixelRatio() : view()->devicePixelRatioF()) > 1);
    slider.setDisabled(disabled_);
    configureSliderValueBlocks();
}

// The handlers hold the controller weakly and do nothing once it is gone, so the slider cannot
// keep it alive. The flag setters call this again because the end handler is installed only when
// one of the flags is on.
void VXContinuousParamViewController::configureSliderValueBlocks() {
    if (!sliderView_) return;
    std::weak_ptr<VXViewController> weak = weak_from_this();
    const auto self = [weak] { return std::static_pointer_cast<VXContinuousParamViewController>(weak.lock()); };
    sliderView_->setSliderDidChangeValueBlock([self](double visible) {
        const auto me = self();
        if (!me || !me->parameter()) return;
        const auto doc = me->editor();
        if (doc && (me->handleBlackPixels_ || me->handleWhitePixels_)) {
            auto& overlay = doc.appState()->overlayPixelsManager();
            if (me->handleBlackPixels_) overlay.setBlackOverlaySliderIsDragging(true);
            else overlay.setWhiteOverlaySliderIsDragging(true);
        }
        const double value = me->paramValueFromVisibleValue(visible);
        // An empty range maps to no number; nothing is written then.
        if (!std::isfinite(value)) return;
        const auto parameter = me->parameter();
        // Declared after the parameter's shared copy and so destroyed before it, which keeps the
        // parameter alive for as long as the mark lasts.
        const VXContinuousChange held(*parameter);
        parameter->setValue(value);
    });
    if (handleBlackPixels_ || handleWhitePixels_) {
        sliderView_->setSliderDidEndChangingValueBlock([self](double) {
            const auto me = self();
            if (!me) return;
            if (const auto doc = me->editor()) {
                auto& overlay = doc.appState()->overlayPixelsManager();
                // Both are cleared whichever was set, so a flag switched during the drag leaves no
                // overlay on.
                overlay.setWhiteOverlaySliderIsDragging(false);
                overlay.setBlackOverlaySliderIsDragging(false);
            }
        });
    } else {
        sliderView_->setSliderDidEndChangingValueBlock(nullptr);
    }
}

void VXContinuousParamViewController::setHandleBlackPixels(bool on) {
    handleBlackPixels_ = on;
    configureSliderValueBlocks();
}

void VXContinuousParamViewController::setHandleWhitePixels(bool on) {
    handleWhitePixels_ = on;
    configureSliderValueBlocks();
}

void VXContinuousParamViewController::setHighlightedCallback(std::function<void(bool)> callback) {
    VXParamViewController::setHighlightedCallback(std::move(callback));
    // The argument has been moved from by now, so the callback is read back from the base class.
    if (sliderView_) sliderView_->setHighlightedCallback(highlightedCallback());
}

void VXContinuousParamViewController::parameterValueDidChange(const ns::Notification&) {
    if (!sliderView_ || !parameter()) return;
    const double shown = visibleParamValueFromValue(parameter()->visibleValue());
    if (std::isfinite(shown)) sliderView_->setValue(shown);
}

void VXContinuousParamViewController::parameterDisable(const ns::Notification& n) {
    const ns::Value* flag = ns::find(n.userInfo, kVXParameterUserInfo);
    // A notification without the entry counts as enabled.
    disabled_ = flag && flag->boolValue();
    if (sliderView_) sliderView_->setDisabled(disabled_);
}
