/*
 * Builds a fixed-height row with one label and fills it with the localized form of the name when
 * the view loads.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectHeaderViewController/VXEffectHeaderViewController.h"

#include <QHBoxLayout>
#include <QLabel>

#include "Classes/Common/Categories/NSFont+VXSystemFaces.h"
#include "Platform/VXServices/VXSLocalization.h"

VXEffectHeaderViewController::VXEffectHeaderViewController() : VXBundleViewController("VXEffectHeaderViewController") {}

// The view is created without a parent and deleted here; the label goes with it as its child.
VXEffectHeaderViewController::~VXEffectHeaderViewController() {
    if (isViewLoaded()) delete view();
}

void VXEffectHeaderViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    lblName_ = new QLabel(view);
    lblName_->setFont(VXSystemFaces::fontWithName("SF UI Text Medium", 11));
    lblName_->setStyleSheet("color: rgb(230, 230, 230);");
    layout->addWidget(lblName_);
    view->setFixedHeight(18);
    setView(view);
}

// The name is read just here and serves as the localization key, so it has to be set before the
// view loads in order to show.
void VXEffectHeaderViewController::viewDidLoad() {
    lblName_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(name_)));
}
