#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLensAndTransformAdjustVC/VXLensAndTransformAdjustVC.h"

#include "Classes/Common/KLCommon.h"
#include "Platform/VXServices/Qt/VXSView.h"

void VXLensAndTransformAdjustVC::loadView() {
    auto* band = new VXSView;
    band->setObjectName("VXLensAndTransformAdjustVC");
    band->setFixedHeight(int(kHeight));
    band->setBackgroundColor(KLCommon::uiPropertiesColorForKey("VXAdjustViewControllerBackgroundColorKey").value_or(QColor(38, 38, 38)));
    setView(band);
}

VX_REGISTER_CLASS(VXLensAndTransformAdjustVC)
