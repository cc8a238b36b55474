#pragma once

#include <QPointer>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXCustomEffectViewController/VXCustomEffectViewController.h"
#include "Classes/Service/Services/VXModeService.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"


// A custom panel with an orientation button, usable only while brushing or moving the picture
// on the effect's own layer.
class VXEffectWithOrientationViewController : public VXCustomEffectViewController {
public:
    bool isOrientationControlButtonEnabledForMode(VXMode mode) const;
    VXAbstractButton* showOrientationViewButton() const { return showOrientationViewButton_; }
    void setShowOrientationViewButton(VXAbstractButton* button) { showOrientationViewButton_ = button; }

private:
    QPointer<VXAbstractButton> showOrientationViewButton_;
};
