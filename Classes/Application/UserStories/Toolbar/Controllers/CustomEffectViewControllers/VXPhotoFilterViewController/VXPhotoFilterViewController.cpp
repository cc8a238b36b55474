/*
 * Lays out three 20-high containers and a toggle in a fixed-height column, then has the base
 * class's configureContainer put the parameter controls into the containers. The toggle is bound
 * by hand in both directions: a click writes the parameter, and the parameter's change
 * notification sets the button's pushed state. Both handlers look the parameter up by its
 * identifier on each call and do nothing when it is missing.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXPhotoFilterViewController/VXPhotoFilterViewController.h"

#include <QVBoxLayout>

#include "Classes/Common/Views/VXContainer.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

namespace {
constexpr const char* kPreserveLuminosity = "PreserveLuminosity";
}

void VXPhotoFilterViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("VXPhotoFilterViewController");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(1, 4, 1, 4);
    column->setSpacing(2);
    const auto container = [&](const char* name) {
        auto* c = new VXContainer(root);
        c->setObjectName(name);
        c->setFixedHeight(20);
        column->addWidget(c);
        return c;
    };
    amountContainer_ = container("amountContainer");
    hueContainer_ = container("hueContainer");
    saturationContainer_ = container("saturationContainer");
    preserveLuminocityButton_ = new VXAbstractButton(root);
    preserveLuminocityButton_->setObjectName("preserveLuminocityButton");
    preserveLuminocityButton_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Preserve Luminosity")));
    preserveLuminocityButton_->setFixedHeight(20);
    column->addWidget(preserveLuminocityButton_, 0, Qt::AlignLeft);
    // The four 20-high rows, three gaps of 2 and the two margins of 4 take 94 of the 101; the
    // stretch takes the rest, so the rows stay packed at the top.
    column->addStretch(1);
    root->setFixedHeight(int(kHeight));
    setView(root);
    connectToggle<VXPhotoFilterViewController>(preserveLuminocityButton_, &VXPhotoFilterViewController::preserveLuminocityAction);
}

void VXPhotoFilterViewController::viewDidLoad() {
    VXCustomEffectViewController::viewDidLoad();
    configureView();
    configureNotifications();
    // The observation reports later changes only, so the button's first state has to be read here.
    preserveLuminocityParameterDidChange();
}

void VXPhotoFilterViewController::configureView() {
    configureContainer(amountContainer_, "Amount");
    configureContainer(hueContainer_, "Hue");
    configureContainer(saturationContainer_, "Saturation");
}

void VXPhotoFilterViewController::configureNotifications() {
    // Dropped before the lookup, so a repeated call neither doubles the observer nor keeps one on
    // a former parameter. The callback holds the controller weakly, so observing does not keep it
    // alive.
    luminosityObservation_.remove();
    const auto parameter = paramForIdentifier(kPreserveLuminosity);
    if (!parameter) return;
    std::weak_ptr<VXViewController> weak = weak_from_this();
    luminosityObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
        VXEffectParamDidChangeNotification, vxIdentity(parameter.get()), [weak](const ns::Notification&) {
            if (auto me = std::static_pointer_cast<VXPhotoFilterViewController>(weak.lock())) me->preserveLuminocityParameterDidChange();
        });
}

void VXPhotoFilterViewController::preserveLuminocityParameterDidChange() {
    const auto parameter = paramForIdentifier(kPreserveLuminosity);
    if (parameter && preserveLuminocityButton_) preserveLuminocityButton_->setPushed(parameter->value() > 0);
}

void VXPhotoFilterViewController::preserveLuminocityAction() {
    const auto parameter = paramForIdentifier(kPreserveLuminosity);
    if (parameter && preserveLuminocityButton_) parameter->setValue(preserveLuminocityButton_->isPushed() ? 10 : 0);
}

VX_REGISTER_CLASS(VXPhotoFilterViewController)
