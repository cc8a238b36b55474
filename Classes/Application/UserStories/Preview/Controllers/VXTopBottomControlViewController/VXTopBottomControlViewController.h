#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>

#include "Classes/Application/UserStories/Preview/Views/VXGradientControlView/VXGradientControlView.h"
#include "Classes/Common/VXVelAbstractViewController.h"
#include "Classes/Service/Services/VXTopBottomViewModel.h"

// Binds the linear gradient handle to the top/bottom toning settings, both ways, through the
// picture's orientation: the handle works on the picture as shown, the settings on the picture
// as stored.
class VXTopBottomControlViewController : public VXVelAbstractViewController {
public:
    struct HandleValues {
        ns::Point origin;
        double tilt;
    };
    struct ModelValues {
        double horizontal;  // fractions: the model's shift ÷ 100
        double vertical;
        double rotation;  // degrees
    };

    VXTopBottomControlViewController();

    std::shared_ptr<VXTopBottomViewModel> topBottomViewModel() const {
        return std::dynamic_pointer_cast<VXTopBottomViewModel>(viewModel());
    }
    VXGradientControlView* controlView();
    // Model to handle.
    void reloadUI();
    VXGradientControlView::Callback controlViewCallback();

    static HandleValues handleValuesForOrientation(uint64_t orientation, double horizontal, double vertical,
                                                   double rotationDegrees);
    static ModelValues modelValuesForOrientation(uint64_t orientation, ns::Point origin, double tilt);

protected:
    void loadView() override;

private:
    uint64_t orientation() const;
    QPointer<VXGradientControlView> controlView_;
};
