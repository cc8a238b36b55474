/*
 * Keeps two maps keyed by parameter identifier, one of parameters and one of the controls made for
 * them, and fills a panel's containers and sliders from them. The parameter map is built from the
 * view model's effect and layer tree when first asked for and thrown away when another view model
 * arrives. The control map survives that change, so a further configureContainer call hands the
 * control already placed its new parameter. Slider drags travel the other way, into the parameter,
 * and a change of the edited layer alters the view's side margins.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXCustomEffectViewController/VXCustomEffectViewController.h"

#include <QLayout>

#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXContinuousParamViewController/VXContinuousParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewController.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXParamViewController/VXParamViewControllersFactory.h"
#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"

void VXCustomEffectViewController::setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) {
    // The test needs the previous model, so it runs before the base class is given the new one.
    // Setting the same model again keeps the dictionary already built.
    if (viewModel != this->viewModel()) paramDict_.reset();
    VXEffectViewController::setViewModel(viewModel);
}

void VXCustomEffectViewController::configureOutlineView() {
    if (showsGenericRows()) VXEffectViewController::configureOutlineView();
}

VXEditorContext VXCustomEffectViewController::editor() const { return VXEditorContext::of(effectiveMainModel()); }

// Walks depth first, a layer's own effects before its sublayers, so the deepest and last entry
// wins: if a layer and its second child both have a parameter "amount", the child's ends up in the
// dictionary. Null layers, effects and parameters, and parameters without an identifier, are
// skipped.
void VXCustomEffectViewController::addParametersFromLayer(const std::shared_ptr<VXIPLayer>& layer, ParamDict& dictionary) {
    if (!layer) return;
    if (const auto& effects = layer->effects())
        for (const auto& effect : *effects)
            if (effect && effect->parameters())
                for (const auto& p : *effect->parameters())
                    if (p && p->identifier()) dictionary[*p->identifier()] = p;
    for (const auto& child : layer->subLayers()) addParametersFromLayer(child, dictionary);
}

// Without a view model an empty dictionary is built and kept until a different model is set. The
// returned reference must not be held across such a change, because setViewModel destroys the map
// it points to.
const VXCustomEffectViewController::ParamDict& VXCustomEffectViewController::paramDict() {
    if (!paramDict_) {
        ParamDict dictionary;
        const auto& model = viewModel();
        if (const auto effect = model ? model->effect() : nullptr; effect && effect->parameters())
            for (const auto& p : *effect->parameters())
                if (p && p->identifier()) dictionary[*p->identifier()] = p;
        if (model) addParametersFromLayer(model->layer(), dictionary);
        paramDict_ = std::move(dictionary);
    }
    return *paramDict_;
}

// Uses find rather than operator[], which would not compile on a const map and would otherwise
// insert a null entry for an unknown identifier.
std::shared_ptr<VXIPParameter> VXCustomEffectViewController::paramOf(const ParamDict& dictionary, const std::string& identifier) {
    const auto it = dictionary.find(identifier);
    return it == dictionary.end() ? nullptr : it->second;
}

void VXCustomEffectViewController::configureContainer(VXContainer* container, const std::string& identifier) {
    if (!container) return;
    const auto parameter = paramForIdentifier(identifier);
    if (!parameter) return;
    // An identifier that already has a control keeps it where it was first placed; the container
    // passed this time is not used.
    if (const auto placed = paramViewControllerForIdentifier(identifier)) {
        placed->setParameter(parameter);
        return;
    }
    auto controller = VXParamViewControllersFactory::controllerForParameter(parameter);
    if (!controller) return;
    controller->setParameter(parameter);
    // The map's shared pointer keeps the controller alive once this local one goes out of scope,
    // while its view sits in the container.
    setParamViewController(controller, identifier);
    container->addContentWithFitToSize(controller->view());
}

std::shared_ptr<VXParamViewController> VXCustomEffectViewController::paramViewControllerForIdentifier(const std::string& identifier) const {
    const auto it = paramControllers_.find(identifier);
    return it == paramControllers_.end() ? nullptr : it->second;
}

void VXCustomEffectViewController::setParamViewController(const std::shared_ptr<VXParamViewController>& controller,
                                                          const std::string& identifier) {
    paramControllers_[identifier] = controller;
}

void VXCustomEffectViewController::effectViewModelEditedLayerDidChange(VXEffectViewModel& model) {
    const auto layer = model.layer();
    const auto processor = VXEditorContext::of(model.mainModel()).imageProcessor();
    // The check on layer matters when nothing is edited: two null pointers compare equal, and the
    // panel would count as selected.
    setSelected(layer && processor && processor->editedLayer() == layer);
}

void VXCustomEffectViewController::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    // The fields change even before the view is loaded; the layout is touched only once there is
    // one. Selecting takes the left and right margins from 1 to 2, and the top and bottom ones are
    // read back and kept.
    selectionLeading_ = selectionTrailing_ = selected ? 2 : 1;
    if (!isViewLoaded()) return;
    if (QLayout* layout = view()->layout()) {
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(int(selectionLeading_), m.top(), int(selectionTrailing_), m.bottom());
        layout->activate();
    }
}

void VXCustomEffectViewController::configureSliderFromParameter(VXVelmoraSliderView& slider, const VXIPParameter& p, double scale) {
    slider.setMinimumValue(p.minValue());
    slider.setMaximumValue(p.maxValue());
    // When no formatter comes back for the parameter, the slider keeps the number format it had.
    if (auto formatter = VXContinuousParamViewController::numberFormatterFor(p)) slider.setNumberFormatter(std::move(formatter));
    slider.setApplyHalfPixelRoundingOnDraw(scale > 1);
    slider.setDefaultValue(p.defaultValue());
    slider.setValue(p.value());
    const QFont font = VXSystemFaces::fontWithName("SF UI Text Regular", 11);
    slider.setTitleFont(font);
    slider.setValueFont(font);
}

void VXCustomEffectViewController::titleSliderWithParameter(VXVelmoraSliderView& slider, const VXIPParameter& p) {
    slider.setTitleString(QString::fromStdString(VXSLocalization::localizedStringForKey(p.name().value_or(p.identifier().value_or("")))));
}

void VXCustomEffectViewController::bindSlider(VXVelmoraSliderView& slider, const std::shared_ptr<VXIPParameter>& parameter,
                                              std::function<void(double)> then) {
    // The block stored in the slider holds the parameter weakly, so the slider does not prolong
    // its life. Once the parameter is gone a drag writes nothing and `then` is not called either.
    std::weak_ptr<VXIPParameter> weak = parameter;
    slider.setSliderDidChangeValueBlock([weak, then](double value) {
        const auto p = weak.lock();
        if (!p) return;
        {
            // The inner braces end this object's life right after the write, before `then` runs.
            const VXContinuousChange held(*p);
            p->setValue(value);
        }
        // `then` is empty by default, and calling an empty std::function throws.
        if (then) then(value);
    });
}

double VXCustomEffectViewController::displayScale() const {
    // Gives 1.0 until the view is loaded, which leaves half-pixel rounding off in
    // configureSliderFromParameter; a ratio of 2 turns it on. The cast is there because view() is
    // called on a non-const object.
    return isViewLoaded() ? const_cast<VXCustomEffectViewController*>(this)->view()->devicePixelRatioF() : 1.0;
}
