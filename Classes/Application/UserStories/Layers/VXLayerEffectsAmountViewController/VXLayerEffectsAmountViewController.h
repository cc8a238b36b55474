#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/Foundation/NotificationCenter.h"

class VXIPLayer;

// A slider of 0 to 100 over one of a layer's fractions (0 to 1): it shows the fraction times
// 100, a move sets the value divided by 100, and it follows the layer's announcement of that
// fraction. 240 × 20.
class VXLayerFractionSliderController : public VXViewController {
public:
    ~VXLayerFractionSliderController() override;
    QSizeF preferredContentSize() const override { return {240, 20}; }
    std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }
    VXVelmoraSliderView* slider() const { return slider_; }

protected:
    using Getter = std::function<double(const VXIPLayer&)>;
    using Setter = std::function<void(VXIPLayer&, double)>;
    VXLayerFractionSliderController(const std::shared_ptr<VXIPLayer>& layer, std::string nibName, std::string title,
                                    const char* notification, Getter get, Setter set, double defaultValue);
    void loadView() override;

private:
    std::weak_ptr<VXIPLayer> layer_;
    std::string title_;
    const char* notification_;
    Getter get_;
    Setter set_;
    double defaultValue_;
    QPointer<VXVelmoraSliderView> slider_;
    ns::Observation observation_;
};

// The "Filters Amount" slider: the layer's effects amount, default 100.
class VXLayerEffectsAmountViewController : public VXLayerFractionSliderController {
public:
    explicit VXLayerEffectsAmountViewController(const std::shared_ptr<VXIPLayer>& layer);
};

// The "Amount" slider: the layer's own amount, its default the amount it had.
class VXLayerAmountViewController : public VXLayerFractionSliderController {
public:
    explicit VXLayerAmountViewController(const std::shared_ptr<VXIPLayer>& layer);
};
