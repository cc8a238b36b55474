#pragma once

#include <QPointer>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXCustomEffectViewController/VXCustomEffectViewController.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"


// The body of a photo-filter filter: the standard controls of "Amount", "Hue" and "Saturation"
// and the "PreserveLuminosity" toggle (10 on, 0 off; any positive value shows it on).
class VXPhotoFilterViewController : public VXCustomEffectViewController {
public:
    static constexpr double kHeight = 101;

    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void configureView();
    void configureNotifications();
    void preserveLuminocityParameterDidChange();
    void preserveLuminocityAction();

    VXContainer* amountContainer() const { return amountContainer_; }
    VXAbstractButton* preserveLuminocityButton() const { return preserveLuminocityButton_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    QPointer<VXContainer> amountContainer_, hueContainer_, saturationContainer_;
    QPointer<VXAbstractButton> preserveLuminocityButton_;
    ns::Observation luminosityObservation_;
};
