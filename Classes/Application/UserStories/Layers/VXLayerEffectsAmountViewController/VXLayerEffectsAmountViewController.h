#pragma once

#include <QPointer>
#include <memory>

#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"
#include "Platform/Foundation/NotificationCenter.h"

class VXIPLayer;


// The "Filters Amount" slider of a layer: 0 to 100, the layer's effects amount times 100, and
// a move sets the amount back; it follows the layer's own announcements. 240 × 20.
class VXLayerEffectsAmountViewController : public VXViewController {
public:
    explicit VXLayerEffectsAmountViewController(const std::shared_ptr<VXIPLayer>& layer);
    ~VXLayerEffectsAmountViewController() override;
    QSizeF preferredContentSize() const override { return {240, 20}; }
    std::shared_ptr<VXIPLayer> layer() const { return layer_.lock(); }
    VXVelmoraSliderView* slider() const { return slider_; }

protected:
    void loadView() override;

private:
    std::weak_ptr<VXIPLayer> layer_;
    QPointer<VXVelmoraSliderView> slider_;
    ns::Observation observation_;
};
