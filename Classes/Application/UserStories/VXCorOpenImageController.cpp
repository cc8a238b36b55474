/*
 * Puts this product's texts, button images and colours over the open-image screen that the base
 * class configures, skipping any control that is null.
 */
#include "Classes/Application/UserStories/VXCorOpenImageController.h"

#include <QLocale>

#include "Classes/Common/Views/VXBundleImage.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/VXSLocalization.h"

// The base receives its own class name here, not the name of this subclass.
VXCorOpenImageController::VXCorOpenImageController() : VXOpenImageController("VXOpenImageController") {}

void VXCorOpenImageController::configureController() {
    // The base configures first, so the values set below have the last word.
    VXOpenImageController::configureController();
    if (auto* b = appProductButton()) {
        b->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Velmora")));
        b->setImage(VXBundleImage::imageNamed("velmora_btn"));
        b->setAlternateImage(VXBundleImage::imageNamed("velmora_btn_on"));
    }
    if (auto* t = appProductTitle()) t->setStringValue("Meet the world's best photo editor");
    if (auto* t = appPresetsTitle()) {
        // The lookup key contains <AppName> literally, so the name is filled in after translation.
        const std::string text = VXBundleAdditions::replacingAppName(
            VXSLocalization::localizedStringForKey("Check out these free & premium <AppName> presets"));
        t->setText(QString::fromStdString(text));
    }
    // Matches regional names too, such as fr_FR and fr_CA.
    if (auto* b = appNewsButton(); b && QLocale().name().startsWith("fr")) {
        QFont f = b->font();
        f.setPointSizeF(11);
        b->setFont(f);
    }
    if (auto* b = loadSampleImagesButton()) b->setFontColor(Qt::white);
}

VX_REGISTER_CLASS(VXCorOpenImageController)
