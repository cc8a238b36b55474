/*
 * Shows a parameter as a check box and writes clicks back to it. The parameter is the source of
 * truth: a click sets its value, then the box is redrawn from what it holds, as it is when the
 * parameter changes from outside.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXLensAndTransformAdjustVC/VXALCParameterViewController.h"

#include <QHBoxLayout>
#include <QLabel>

#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"

void VXALCParameterViewController::loadView() {
    auto* view = new QWidget;
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(8, 0, 8, 0);
    ALCCheck_ = new VXButton(view);
    ALCCheck_->setObjectName("ALCCheck");
    ALCCheck_->setCheckable(true);
    ALCCheck_->setFont(VXSystemFaces::fontWithName("SF UI Text Regular", 11));
    ALCCheck_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    textFieldName_ = new QLabel(view);
    textFieldName_->setObjectName("textFieldName");
    textFieldName_->hide();
    row->addWidget(ALCCheck_);
    row->addStretch(1);
    view->setFixedHeight(int(preferredContentSize().height()));
    // With the view as context, Qt drops the connection when the view is destroyed.
    QObject::connect(ALCCheck_.data(), &QAbstractButton::clicked, view, [this] { onALCCheck(ALCCheck_); });
    setView(view);
}

void VXALCParameterViewController::viewDidLoad() {
    VXParamViewController::viewDidLoad();
    configureName();
    validateALCCheck();
}

void VXALCParameterViewController::configureName() {
    if (!ALCCheck_) return;
    const auto& p = parameter();
    // Falls back from the name to the identifier and then to an empty title.
    const std::string name = p ? p->name().value_or(p->identifier().value_or("")) : std::string();
    // The bare title is kept in a property because showState puts the box in front of it on each
    // call; building on the button's text would pile up boxes.
    ALCCheck_->setProperty("title", QString::fromStdString(VXSLocalization::localizedStringForKey(name)));
    showState();
}

void VXALCParameterViewController::validateALCCheck() {
    if (!ALCCheck_) return;
    const auto& p = parameter();
    // No parameter shows as off.
    ALCCheck_->setChecked(p && p->value() > 0);
    showState();
}

void VXALCParameterViewController::showState() {
    // The box drawn in the title, as the flat button has no check look of its own.
    const bool on = ALCCheck_->isChecked();
    ALCCheck_->setText(QString(on ? u8"\u2611 " : u8"\u2610 ") + ALCCheck_->property("title").toString());
    ALCCheck_->setPushed(on);
}

void VXALCParameterViewController::onALCCheck(VXButton* sender) {
    const auto& p = parameter();
    if (!p || !sender) return;
    // With a multiplier of 1, checking writes 1, which reads back as on because it is above 0;
    // unchecking writes 0.
    p->setValue(sender->isChecked() ? p->discreteValuesMultiplier() : 0.0);
    validateALCCheck();
}

VX_REGISTER_CLASS(VXALCParameterViewController)
