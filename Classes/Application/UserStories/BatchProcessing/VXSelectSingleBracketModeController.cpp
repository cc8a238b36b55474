/*
 * Shows two buttons that act as a switch over one shared state. A click goes through setState,
 * which tells the delegate of a change, and update then draws both buttons from state_ alone.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXSelectSingleBracketModeController.h"

#include <QHBoxLayout>

#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"

void VXSelectSingleBracketModeController::loadView() {
    auto* root = new QWidget;
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    hdr_ = new VXAbstractButton(root);
    hdr_->setObjectName("hdrBracketButton");
    hdr_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("HDR Brackets")));
    single_ = new VXAbstractButton(root);
    single_->setObjectName("singleImageButton");
    single_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Single Images")));
    for (VXAbstractButton* b : {hdr_, single_}) {
        b->setMouseOverFontColor(QColor("#FDB841"));
        b->setMinimumSize(120, 26);
        layout->addWidget(b);
    }
    // With root as the context, the connections end when the view is destroyed.
    QObject::connect(hdr_, &QAbstractButton::clicked, root, [this] { onHDRBracketButton(); });
    QObject::connect(single_, &QAbstractButton::clicked, root, [this] { onSingleImageButton(); });
    setView(root);
}

// state_ is set before the delegate is told, so state() already answers the new value there. A
// repeated value skips the delegate but still redraws both buttons.
void VXSelectSingleBracketModeController::setState(unsigned state) {
    if (state != state_) {
        state_ = state;
        if (delegate_) delegate_->controller(*this, state);
    }
    update();
}

void VXSelectSingleBracketModeController::update() {
    // The buttons are null before loadView; viewDidLoad later draws a state set earlier.
    if (!isViewLoaded()) return;
    hdr_->setPushed(state_ == StateBrackets);
    single_->setPushed(state_ == StateSingle);
    hdr_->setFontColor(state_ == StateBrackets ? QColor("#FDB841") : QColor("#BBBBBB"));
    single_->setFontColor(state_ == StateSingle ? QColor("#FDB841") : QColor("#BBBBBB"));
}
