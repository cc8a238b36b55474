#pragma once

#include <QAbstractButton>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Classes/Application/Document/VXEditorContext.h"

class VXContainer;
class VXVelmoraSliderView;
class VXIPLayer;
class VXIPParameter;
class VXParamViewController;

// The base of the hand-made effect panels: ready-made parameter controls placed into the
// containers of the panel's own layout, found by parameter identifier, and a wider inset while
// the filter's layer is the one being edited. The generic rows are not built unless a subclass
// asks for them. Main thread only.
class VXCustomEffectViewController : public VXEffectViewController {
public:
    using ParamDict = std::map<std::string, std::shared_ptr<VXIPParameter>>;

    VXCustomEffectViewController() = default;

    // A different view model also drops the parameter dictionary.
    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;

    // The effect's parameters, then those of every effect of the layer and its sublayers in
    // order; a later entry of one identifier replaces an earlier one. Built on first use.
    const ParamDict& paramDict();
    static void addParametersFromLayer(const std::shared_ptr<VXIPLayer>& layer, ParamDict& dictionary);
    std::shared_ptr<VXIPParameter> paramForIdentifier(const std::string& identifier) { return paramOf(paramDict(), identifier); }

    // Places the control of the parameter into the container (or gives an existing control the
    // parameter); nothing without a container or a parameter of that identifier.
    void configureContainer(VXContainer* container, const std::string& identifier);
    std::shared_ptr<VXParamViewController> paramViewControllerForIdentifier(const std::string& identifier) const;
    void setParamViewController(const std::shared_ptr<VXParamViewController>& controller, const std::string& identifier);

    bool selected() const { return selected_; }
    virtual void setSelected(bool selected);
    double selectionLeadingInset() const { return selectionLeading_; }
    double selectionTrailingInset() const { return selectionTrailing_; }
    void effectViewModelEditedLayerDidChange(VXEffectViewModel& viewModel) override;

    // The generic rows only for a panel that shows them.
    void configureOutlineView() override;

    // The colour panels' slider setup from a parameter: range, number format, half-pixel
    // rounding on a dense display (scale above 1), default and value, fonts.
    static void configureSliderFromParameter(VXVelmoraSliderView& slider, const VXIPParameter& parameter, double scale);
    // The slider's title: the parameter's localised name, its identifier without one.
    static void titleSliderWithParameter(VXVelmoraSliderView& slider, const VXIPParameter& parameter);
    // The slider's drags write the parameter as one history step each; `then` follows a write.
    void bindSlider(VXVelmoraSliderView& slider, const std::shared_ptr<VXIPParameter>& parameter,
                    std::function<void(double)> then = {});

protected:
    // The button's clicks run the action (a method of the panel, or a function of it) while the
    // panel lives; a click after the panel has gone does nothing.
    template <class Panel, class Action>
    void connectButton(QAbstractButton* button, Action action) {
        std::weak_ptr<VXViewController> weak = weak_from_this();
        QObject::connect(button, &QAbstractButton::clicked, button, [weak, action] {
            if (auto me = std::static_pointer_cast<Panel>(weak.lock())) std::invoke(action, *me);
        });
    }
    // The same for a push button of ours, whose pushed state flips before the action.
    template <class Panel, class Action>
    void connectToggle(VXAbstractButton* button, Action action) {
        connectButton<Panel>(button, [button, action](Panel& me) {
            button->setPushed(!button->isPushed());
            std::invoke(action, me);
        });
    }
    virtual bool showsGenericRows() const { return false; }
    // The display scale of the panel's view.
    double displayScale() const;
    // The shown document's parts.
    VXEditorContext editor() const;
    static std::shared_ptr<VXIPParameter> paramOf(const ParamDict& dictionary, const std::string& identifier);

private:
    std::optional<ParamDict> paramDict_;
    std::map<std::string, std::shared_ptr<VXParamViewController>> paramControllers_;
    bool selected_ = false;
    double selectionLeading_ = 1;
    double selectionTrailing_ = 1;
};
