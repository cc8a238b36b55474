/*
 * Builds the sign-in form and passes each edit straight to the API helper, so the form itself
 * starts no sign-in and holds no credentials beyond its fields. A placeholder label and a button
 * lie over the password field, and the pushed state of that button is shared by the click handler
 * and the two end-of-editing handlers to decide when the label may come back.
 */
#include "VX500px/View/VXLoginView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Platform/AppKit/Workspace.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VX500px/API/VXApiRequest.h"

namespace {

const char* kFieldStyle =
    "QLineEdit { background: #2a2a2a; color: #e0e0e0; border: 1px solid #3a3a3a; border-radius: 3px; padding: 6px; }"
    "QLineEdit:focus { border-color: #3b9bff; }";

}  // namespace

VXLoginView::VXLoginView(QWidget* parent) : VXView(parent) {
    setObjectName("VXLoginView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 8);
    layout->setSpacing(10);
    auto* title = new QLabel(vxLocalizedQString("Sign in to 500px"), this);
    title->setStyleSheet("color: #ffffff; font-size: 16pt;");
    layout->addWidget(title);

    emailTextField_ = new QLineEdit(this);
    emailTextField_->setObjectName("emailTextField");
    emailTextField_->setPlaceholderText(vxLocalizedQString("E-mail"));
    emailTextField_->setStyleSheet(kFieldStyle);
    layout->addWidget(emailTextField_);

    // The password field with its label laid over it while it is empty and not focused; the
    // button under the label takes the click that focuses the field.
    auto* passwordBox = new QWidget(this);
    // All three widgets share cell 0,0. They stack in the order of their creation: field, button,
    // label.
    auto* grid = new QGridLayout(passwordBox);
    grid->setContentsMargins(0, 0, 0, 0);
    passwdTextField_ = new VXSecureTextField(passwordBox);
    passwdTextField_->setObjectName("passwdTextField");
    passwdTextField_->setStyleSheet(kFieldStyle);
    passwdTextField_->setSecureDelegate(this);
    passwdButton_ = new VXAbstractButton(passwordBox);
    passwdButton_->setObjectName("passwdButton");
    // The button must not take the focus itself, because its click handler hands the focus to the
    // password field.
    passwdButton_->setFocusPolicy(Qt::NoFocus);
    passwdLable_ = new QLabel(vxLocalizedQString("Password"), passwordBox);
    passwdLable_->setObjectName("passwdLable");
    passwdLable_->setStyleSheet("color: #7a7a7a; padding-left: 8px;");
    // Lets a click on the label fall through to the button below it; without this the label would
    // swallow it.
    passwdLable_->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(passwdTextField_, 0, 0);
    grid->addWidget(passwdButton_, 0, 0);
    grid->addWidget(passwdLable_, 0, 0);
    layout->addWidget(passwordBox);

    rememberMeButton_ = new QCheckBox(vxLocalizedQString("Remember me"), this);
    rememberMeButton_->setObjectName("rememberMeButton");
    rememberMeButton_->setStyleSheet("color: #c0c0c0;");
    rememberMeButton_->setChecked(true);
    layout->addWidget(rememberMeButton_);

    privacyPolicyButton_ = new VXAbstractButton(this);
    privacyPolicyButton_->setObjectName("privacyPolicyButton");
    privacyPolicyButton_->setText(vxLocalizedQString("Privacy Policy"));
    privacyPolicyButton_->setFontColor(QColor(0x3b, 0x9b, 0xff));
    privacyPolicyButton_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(privacyPolicyButton_);
    layout->addStretch();

    // Runs before the signals are connected, so filling in the stored address does not write it
    // back through setEmail. setRemember(true) brings the helper in line with the box, which was
    // checked above without a toggled signal reaching anyone.
    if (auto helper = VXApiRequest::apiHelper()) {
        helper->setRemember(true);
        emailTextField_->setText(QString::fromStdString(helper->email()));
    }

    connect(emailTextField_, &QLineEdit::textChanged, this, [](const QString& text) {
        if (auto helper = VXApiRequest::apiHelper()) helper->setEmail(text.toStdString());
    });
    // Passed on at each change, so the helper has the current text even when the field still has
    // the focus at the time of the sign-in.
    connect(passwdTextField_, &QLineEdit::textChanged, this, [](const QString& text) {
        if (auto helper = VXApiRequest::apiHelper()) helper->setPasswd(text.toStdString());
    });
    connect(passwdTextField_, &QLineEdit::editingFinished, this, [this] { passwordDidEndEditing(); });
    connect(emailTextField_, &QLineEdit::editingFinished, this, [this] { emailDidEndEditing(); });
    connect(passwdButton_, &QAbstractButton::clicked, this, [this] { passwdButtonClick(); });
    connect(rememberMeButton_, &QCheckBox::toggled, this, [this](bool on) { rememberMeButtonClick(on); });
    connect(privacyPolicyButton_, &QAbstractButton::clicked, this, [this] { privacyPolicyButtonClick(); });
}

void VXLoginView::emailButtonClick() { emailTextField_->setFocus(); }

// The pushed state has to be set before setFocus. Moving the focus can end editing in the e-mail
// field at once, and emailDidEndEditing would then see an empty password and show the label again
// over the field about to be typed in.
void VXLoginView::passwdButtonClick() {
    passwdLable_->hide();
    passwdButton_->setPushed(true);
    passwdTextField_->setFocus();
}

// A set pushed state is used up here and the label stays as it is. Otherwise the label returns for
// an empty password and stays hidden for a typed one.
void VXLoginView::passwordDidEndEditing() {
    if (passwdButton_->isPushed())
        passwdButton_->setPushed(false);
    else
        passwdLable_->setVisible(passwdTextField_->text().isEmpty());
}

// Same rule when the e-mail field is left: the first call after a click on the password button
// clears the pushed state, and a later one may show the label. It does not hide the label when a
// password is present.
void VXLoginView::emailDidEndEditing() {
    if (passwdButton_->isPushed())
        passwdButton_->setPushed(false);
    else if (passwdTextField_->text().isEmpty())
        passwdLable_->show();
}

void VXLoginView::rememberMeButtonClick(bool pushed) {
    if (auto helper = VXApiRequest::apiHelper()) helper->setRemember(pushed);
}

// An empty address opens nothing.
void VXLoginView::privacyPolicyButtonClick() {
    const std::string address = VXAPIHelper::privacyPolicyAddress();
    if (!address.empty()) ns::Workspace::sharedWorkspace().openURL(address);
}

// Covers focus that arrives by keyboard, where passwdButtonClick does not run: the field reports
// true and the label is hidden.
void VXLoginView::secureTextField(VXSecureTextField* field, bool becomeFirstResponder) {
    if (field == passwdTextField_) passwdLable_->setVisible(!becomeFirstResponder);
}
