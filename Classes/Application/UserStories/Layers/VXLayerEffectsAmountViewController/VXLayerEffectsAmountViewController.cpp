/*
 * Ties a slider of 0 to 100 to one fraction of a layer in both directions. The getter, setter and
 * notification name passed to the constructor choose the fraction, so the two subclasses differ
 * only in those arguments, their titles and their defaults. A move writes to the layer, and the
 * layer's notification writes back to the slider. The layer is held weakly, and once it is gone
 * moves have no effect.
 */
#include "Classes/Application/UserStories/Layers/VXLayerEffectsAmountViewController/VXLayerEffectsAmountViewController.h"

#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

VXLayerFractionSliderController::VXLayerFractionSliderController(const std::shared_ptr<VXIPLayer>& layer, std::string nibName,
                                                                 std::string title, const char* notification, Getter get,
                                                                 Setter set, double defaultValue)
    : VXViewController(std::move(nibName)),
      layer_(layer),
      title_(std::move(title)),
      notification_(notification),
      get_(std::move(get)),
      set_(std::move(set)),
      defaultValue_(defaultValue) {}

VXLayerFractionSliderController::~VXLayerFractionSliderController() = default;

void VXLayerFractionSliderController::loadView() {
    slider_ = new VXVelmoraSliderView;
    slider_->setObjectName(QString::fromStdString(nibName()));
    slider_->setTitle(QString::fromStdString(VXSLocalization::localizedStringForKey(title_)));
    slider_->setMinValue(0);
    slider_->setMaxValue(100);
    slider_->setDefaultValue(defaultValue_);
    slider_->setFixedSize(int(preferredContentSize().width()), int(preferredContentSize().height()));
    auto layer = layer_.lock();
    // A fraction of 0.35 shows as 35. The change block is installed only after this, so showing
    // the first value can't write to the layer.
    slider_->setValue(layer ? get_(*layer) * 100 : defaultValue_);
    std::weak_ptr<VXIPLayer> weak = layer_;
    Setter set = set_;
    // Holds copies of the weak layer and the setter, not the controller, so it doesn't depend on
    // the controller's life.
    slider_->valueDidChangeBlock = [weak, set](double value) {
        if (auto l = weak.lock()) set(*l, value / 100);
    };
    // The view may be deleted before the observation ends, hence the guarded pointer.
    QPointer<VXVelmoraSliderView> slider = slider_;
    Getter get = get_;
    if (layer)
        observation_ = ns::NotificationCenter::defaultCenter().addObserver(
            notification_, static_cast<const VXIPLayer*>(layer.get()), [weak, slider, get](const ns::Notification&) {
                auto l = weak.lock();
                if (l && slider) slider->setValue(get(*l) * 100);
            });
    setView(slider_);
}

VXLayerEffectsAmountViewController::VXLayerEffectsAmountViewController(const std::shared_ptr<VXIPLayer>& layer)
    : VXLayerFractionSliderController(
          layer, "VXLayerEffectsAmountViewController", "Filters Amount", kVXImageLayerEffectsAmountDidChange,
          [](const VXIPLayer& l) { return l.effectsAmount(); }, [](VXIPLayer& l, double v) { l.setEffectsAmount(v); }, 100) {}

// The default is read once, here: a layer at 0.6 gets the default 60, and later changes of the
// amount don't move it. Without a layer it is 100.
VXLayerAmountViewController::VXLayerAmountViewController(const std::shared_ptr<VXIPLayer>& layer)
    : VXLayerFractionSliderController(
          layer, "VXLayerAmountViewController", "Amount", kVXImageLayerAmountDidChange,
          [](const VXIPLayer& l) { return l.amount(); }, [](VXIPLayer& l, double v) { l.setAmount(v); },
          layer ? layer->amount() * 100 : 100) {}
