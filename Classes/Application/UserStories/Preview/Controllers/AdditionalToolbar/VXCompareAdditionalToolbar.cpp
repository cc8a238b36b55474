/*
 * Builds the two compare buttons and reports the chosen style to the delegate. A click flips the
 * button's pushed state first, then the matching show method releases the other button and passes
 * that state on. update reports the current choice again without a click.
 */
#include "Classes/Application/UserStories/Preview/Controllers/AdditionalToolbar/VXCompareAdditionalToolbar.h"

#include <QHBoxLayout>

#include "Classes/Common/Views/VXButton.h"

VXCompareAdditionalToolbar::VXCompareAdditionalToolbar() : ns::ViewController("VXCompareAdditionalToolbar") {}

void VXCompareAdditionalToolbar::loadView() {
    auto* root = new QWidget;
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(4, 2, 4, 2);
    curtainButton_ = new VXButton(root);
    curtainButton_->setText("Curtain");
    verticalModeButton_ = new VXButton(root);
    verticalModeButton_->setText("Vertical");
    layout->addWidget(curtainButton_);
    layout->addWidget(verticalModeButton_);
    // The flip must come first, because showCurtainSender reports whatever isPushed() returns.
    QObject::connect(curtainButton_, &QAbstractButton::clicked, root, [this] {
        curtainButton_->setPushed(!curtainButton_->isPushed());
        showCurtainSender(curtainButton_);
    });
    QObject::connect(verticalModeButton_, &QAbstractButton::clicked, root, [this] {
        verticalModeButton_->setPushed(!verticalModeButton_->isPushed());
        showVerticalModeSender(verticalModeButton_);
    });
    setView(root);
}

void VXCompareAdditionalToolbar::update() {
    // Called for its effect: the buttons exist only once loadView has run, and the code below uses
    // them unchecked.
    view();
    auto d = delegate_.lock();
    if (curtainButton_->isPushed()) {
        if (d) d->curtainModeDidClick(true);
    } else if (verticalModeButton_->isPushed()) {
        if (d) d->verticalModeDidClick(true);
    } else {
        // With neither button pushed, as right after loading, curtain becomes the default.
        curtainButton_->setPushed(true);
        if (d) d->curtainModeDidClick(true);
    }
}

void VXCompareAdditionalToolbar::showCurtainSender(VXButton* sender) {
    if (!sender) return;
    view();
    verticalModeButton_->setPushed(false);
    verticalModeButton_->setEnabled(true);
    sender->setEnabled(false);
    if (auto d = delegate_.lock()) d->curtainModeDidClick(sender->isPushed());
}

// Example: curtain is pushed and vertical is clicked. Vertical arrives here pushed, curtain is
// released and enabled again, vertical is disabled, and the delegate gets true.
void VXCompareAdditionalToolbar::showVerticalModeSender(VXButton* sender) {
    if (!sender) return;
    view();
    curtainButton_->setPushed(false);
    curtainButton_->setEnabled(true);
    sender->setEnabled(false);
    if (auto d = delegate_.lock()) d->verticalModeDidClick(sender->isPushed());
}
