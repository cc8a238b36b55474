/*
 * Puts one check box in a view and keeps it in step with toneMappingOn_; clicks and outside calls
 * meet in setToneMappingOn, which reports a change to the delegate.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXToneMappingBracketViewController.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include "Platform/VXServices/VXSLocalization.h"

void VXToneMappingBracketViewController::loadView() {
    auto* root = new QWidget;
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    box_ = new QCheckBox(QString::fromStdString(VXSLocalization::localizedStringForKey("Tone mapping")), root);
    box_->setObjectName("toneMappingCheckBox");
    layout->addWidget(box_);
    // setChecked doesn't emit clicked, so update doesn't lead back here.
    QObject::connect(box_, &QCheckBox::clicked, root, [this](bool on) { setToneMappingOn(on); });
    setView(root);
}

void VXToneMappingBracketViewController::setToneMappingOn(bool on) {
    if (on == toneMappingOn_) return;
    toneMappingOn_ = on;
    update();
    // Told last, when the value and the box already agree.
    if (delegate_) delegate_->controllerDidChange(*this);
}

void VXToneMappingBracketViewController::update() {
    if (isViewLoaded()) box_->setChecked(toneMappingOn_);
}
