#include "Classes/Application/UserStories/Layers/VXLayerEffectsAmountViewController/VXLayerEffectsAmountViewController.h"

#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"

VXLayerEffectsAmountViewController::VXLayerEffectsAmountViewController(const std::shared_ptr<VXIPLayer>& layer)
    : VXViewController("VXLayerEffectsAmountViewController"), layer_(layer) {}

VXLayerEffectsAmountViewController::~VXLayerEffectsAmountViewController() = default;

void VXLayerEffectsAmountViewController::loadView() {
    slider_ = new VXVelmoraSliderView;
    slider_->setObjectName("VXLayerEffectsAmountViewController");
    slider_->setTitle(QString::fromStdString(VXSLocalization::localizedStringForKey("Filters Amount")));
    slider_->setMinValue(0);
    slider_->setMaxValue(100);
    slider_->setDefaultValue(100);
    slider_->setFixedSize(int(preferredContentSize().width()), int(preferredContentSize().height()));
    auto layer = layer_.lock();
    slider_->setValue(layer ? layer->effectsAmount() * 100 : 100);
    std::weak_ptr<VXIPLayer> weak = layer_;
    slider_->valueDidChangeBlock = [weak](double value) {
        if (auto l = weak.lock()) l->setEffectsAmount(value / 100);
    };
    QPointer<VXVelmoraSliderView> slider = slider_;
    if (layer)
        observation_ = ns::NotificationCenter::defaultCenter().addObserver(
            kVXImageLayerEffectsAmountDidChange, static_cast<const VXIPLayer*>(layer.get()), [weak, slider](const ns::Notification&) {
                auto l = weak.lock();
                if (l && slider) slider->setValue(l->effectsAmount() * 100);
            });
    setView(slider_);
}
