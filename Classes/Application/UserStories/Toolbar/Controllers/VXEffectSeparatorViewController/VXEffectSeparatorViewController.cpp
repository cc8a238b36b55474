/*
 * Builds a row of fixed height with a half-transparent black line in it, and lets callers change
 * the line's colour and height. The colour lives in the line view itself, so reading or setting it
 * goes through view() first, while the height is also kept in a field that loadView applies.
 */
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectSeparatorViewController/VXEffectSeparatorViewController.h"

#include <QVBoxLayout>
#include <cmath>

#include "Platform/VXServices/Qt/VXSView.h"

VXEffectSeparatorViewController::VXEffectSeparatorViewController()
    : VXBundleViewController("VXEffectSeparatorViewController") {}

VXEffectSeparatorViewController::~VXEffectSeparatorViewController() {
    // Without the check, view() could build a view just to delete it.
    if (isViewLoaded()) delete view();
}

void VXEffectSeparatorViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 4, 0, 4);
    separatorColorView_ = new VXSView(view);
    separatorColorView_->setBackgroundColor(QColor(0, 0, 0, 128));
    separatorColorView_->setFixedHeight(int(std::lround(separatorHeight_)));
    layout->addWidget(separatorColorView_);
    // The margins of 4 above and 4 below leave 1 of the 9, the default separatorHeight_.
    view->setFixedHeight(9);
    setView(view);
}

VXSView* VXEffectSeparatorViewController::separatorColorView() {
    view();
    return separatorColorView_;
}

QColor VXEffectSeparatorViewController::separatorColor() { return separatorColorView()->backgroundColor(); }

void VXEffectSeparatorViewController::setSeparatorColor(const QColor& color) { separatorColorView()->setBackgroundColor(color); }

double VXEffectSeparatorViewController::separatorHeight() { return separatorHeight_; }

void VXEffectSeparatorViewController::setSeparatorHeight(double height) {
    separatorHeight_ = height;
    separatorColorView()->setFixedHeight(int(std::lround(height)));
}
