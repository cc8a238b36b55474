/*
 * Builds the row with the cancel and apply buttons and turns their clicks into one delegate call
 * with a type number. The stored sign-in state, asked through the API helper, picks both the apply
 * caption and the type sent.
 */
#include "VX500px/View/VXButtonView.h"

#include <QHBoxLayout>

#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VX500px/API/VXApiRequest.h"

namespace {
// With no helper installed this is false, so the row offers "Sign In".
bool oAuthReady() {
    auto helper = VXApiRequest::apiHelper();
    return helper && helper->oAuthReady();
}
}  // namespace

// The caption is chosen here once and does not follow a later sign-in; a new view has to be built
// to show "Upload".
VXButtonView::VXButtonView(QWidget* parent) : VXView(parent) {
    setObjectName("VXButtonView");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    cancelButton_ = new VXAbstractButton(this);
    cancelButton_->setObjectName("cancelButton");
    cancelButton_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey("Cancel")));
    cancelButton_->setFontColor(QColor(180, 180, 180));
    cancelButton_->setMouseOverFontColor(QColor(255, 255, 255));
    applyButton_ = new VXAbstractButton(this);
    applyButton_->setObjectName("applyButton");
    applyButton_->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(oAuthReady() ? "Upload" : "Sign In")));
    applyButton_->setFontColor(QColor(0x3b, 0x9b, 0xff));
    applyButton_->setMouseOverFontColor(QColor(0x7f, 0xbf, 0xff));
    for (auto* b : {cancelButton_, applyButton_}) b->setMinimumSize(110, 32);
    layout->addWidget(cancelButton_);
    layout->addStretch();
    layout->addWidget(applyButton_);
    connect(applyButton_, &QAbstractButton::clicked, this, [this] { applyButtonClick(); });
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] { cancelButtonClick(); });
}

// The state is asked again at the click, so the type follows the helper and not the caption.
void VXButtonView::applyButtonClick() {
    if (delegate_) delegate_->vxButtonView(this, oAuthReady() ? 2 : 1);
}

void VXButtonView::cancelButtonClick() {
    if (delegate_) delegate_->vxButtonView(this, 0);
}
