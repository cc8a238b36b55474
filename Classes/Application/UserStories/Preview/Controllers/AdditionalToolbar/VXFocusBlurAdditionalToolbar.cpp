/*
 * Builds a bar with a focus-area switch and an Apply button and turns their clicks into delegate
 * calls. A click flips the switch first, so the delegate hears the new state. Apply releases the
 * switch first, so the delegate gets a focus call with false before the apply call. The delegate
 * is held weakly; once it is gone, clicks reach nobody.
 */
#include "Classes/Application/UserStories/Preview/Controllers/AdditionalToolbar/VXFocusBlurAdditionalToolbar.h"

#include <QHBoxLayout>

#include "Classes/Common/Views/VXButton.h"

VXFocusBlurAdditionalToolbar::VXFocusBlurAdditionalToolbar() : VXBundleViewController("VXFocusBlurAdditionalToolbar") {}

void VXFocusBlurAdditionalToolbar::loadView() {
    auto* bar = new QWidget;
    bar->resize(240, 30);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 6, 2);
    focusAreaButton_ = new VXButton(bar);
    focusAreaButton_->setText("Focus Area");
    applyButton_ = new VXButton(bar);
    applyButton_->setText("Apply");
    layout->addWidget(focusAreaButton_);
    layout->addWidget(applyButton_);
    // The bar is the context object, so both connections end when it is destroyed.
    QObject::connect(focusAreaButton_, &QAbstractButton::clicked, bar, [this] {
        focusAreaButton_->setPushed(!focusAreaButton_->isPushed());
        focusButtonDidClick(focusAreaButton_);
    });
    QObject::connect(applyButton_, &QAbstractButton::clicked, bar, [this] { applyButtonDidClick(applyButton_); });
    setView(bar);
}

void VXFocusBlurAdditionalToolbar::simulateFocusAreaButtonPushed(bool pushed) {
    // The buttons are created in loadView, so the view must exist before they are used.
    view();
    focusAreaButton_->setPushed(pushed);
    focusButtonDidClick(focusAreaButton_);
}

void VXFocusBlurAdditionalToolbar::focusButtonDidClick(VXButton* sender) {
    if (auto d = delegate_.lock()) d->focusButtonDidClick(sender && sender->isPushed());
}

void VXFocusBlurAdditionalToolbar::applyButtonDidClick(VXButton* sender) {
    simulateFocusAreaButtonPushed(false);
    if (auto d = delegate_.lock()) d->applyButtonDidClick(sender && sender->isPushed());
}
