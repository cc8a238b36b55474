/*
 * Declares the form shown for uploading, whose getters read the widgets at the moment of the call,
 * so there is no separate copy of the values to keep in step.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "VX500px/View/VXView.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class VXAbstractButton;

// The photo's name, description, category and privacy, the signed-in address and log out.
class VXShareView : public VXView {
    Q_OBJECT

public:
    explicit VXShareView(QWidget* parent = nullptr);

    QLineEdit* nameTextField() const { return nameTextField_; }
    QPlainTextEdit* descriptionTextField() const { return descriptionTextField_; }
    QComboBox* categoryPopUpButton() const { return categoryPopUpButton_; }
    QComboBox* privatecyPopUpButton() const { return privatecyPopUpButton_; }
    QLabel* emailTextField() const { return emailTextField_; }
    QLabel* descriptionLable() const { return descriptionLable_; }
    VXAbstractButton* logOutButton() const { return logOutButton_; }
    // A new callback replaces the earlier one. Without one, logOut still removes the
    // authentication and simply calls nothing.
    void setCloseCallback(std::function<void()> callback) { closeCallback_ = std::move(callback); }

    void setEmail(const std::string& email);
    std::string getName() const;
    std::string getDescription() const;
    // Gives 0 when the chosen title is not in the table.
    int64_t getCategory() const;
    int64_t getPrivacy() const;
    void logOut();

protected:
    // Watches the description editor for Tab and Shift+Tab.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void configPopUp();

    // The widgets are created in the constructor and belong to the Qt parent tree, so they are not
    // deleted by hand.
    QLineEdit* nameTextField_;
    QPlainTextEdit* descriptionTextField_;
    QComboBox* categoryPopUpButton_;
    QComboBox* privatecyPopUpButton_;
    QLabel* emailTextField_;
    QLabel* descriptionLable_;
    VXAbstractButton* logOutButton_;
    std::function<void()> closeCallback_;
};
