#pragma once

#include "VX500px/View/VXSecureTextField.h"
#include "VX500px/View/VXView.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class VXAbstractButton;

// E-mail, password and remember me. What is typed goes to the VXAPIHelper at once: the e-mail
// address into the secure store, the password into memory only.
class VXLoginView : public VXView, public VXSecureTextFieldDelegate {
    Q_OBJECT

public:
    explicit VXLoginView(QWidget* parent = nullptr);

    QLineEdit* emailTextField() const { return emailTextField_; }
    VXSecureTextField* passwdTextField() const { return passwdTextField_; }
    QLabel* passwdLable() const { return passwdLable_; }
    VXAbstractButton* passwdButton() const { return passwdButton_; }
    QCheckBox* rememberMeButton() const { return rememberMeButton_; }
    VXAbstractButton* privacyPolicyButton() const { return privacyPolicyButton_; }

    void emailButtonClick();
    void passwdButtonClick();
    void rememberMeButtonClick(bool pushed);
    void privacyPolicyButtonClick();
    void secureTextField(VXSecureTextField* field, bool becomeFirstResponder) override;

private:
    void passwordDidEndEditing();
    void emailDidEndEditing();

    QLineEdit* emailTextField_;
    VXSecureTextField* passwdTextField_;
    QLabel* passwdLable_;
    VXAbstractButton* passwdButton_;
    QCheckBox* rememberMeButton_;
    VXAbstractButton* privacyPolicyButton_;
};
