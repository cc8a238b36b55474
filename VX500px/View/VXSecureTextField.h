#pragma once

#include <QLineEdit>

class VXSecureTextField;

class VXSecureTextFieldDelegate {
public:
    virtual ~VXSecureTextFieldDelegate() = default;
    virtual void secureTextField(VXSecureTextField* field, bool becomeFirstResponder) = 0;
};

// A password field that tells its delegate when it takes the focus, before it does.
class VXSecureTextField : public QLineEdit {
public:
    explicit VXSecureTextField(QWidget* parent = nullptr) : QLineEdit(parent) { setEchoMode(QLineEdit::Password); }
    void setSecureDelegate(VXSecureTextFieldDelegate* d) { secureDelegate_ = d; }

protected:
    void focusInEvent(QFocusEvent* e) override {
        if (secureDelegate_) secureDelegate_->secureTextField(this, true);
        QLineEdit::focusInEvent(e);
    }

private:
    VXSecureTextFieldDelegate* secureDelegate_ = nullptr;
};
