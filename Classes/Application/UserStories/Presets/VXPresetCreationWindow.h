#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The sheet in which the user names a new preset (and, for a raw picture with its own camera
// profile, chooses whether the profile goes with it). OK hands the trimmed name to the callback;
// when the callback refuses it the sheet stays open with its error shown.
class VXPresetCreationWindow : public QDialog {
public:
    // (always false, trimmed name, option) → whether the name is accepted.
    using Callback = std::function<bool(bool, const std::string&, uint64_t)>;

    // Option 0: no camera-profile choice; 1: shown and on; 2: shown and off.
    static VXPresetCreationWindow* executeForWindow(QWidget* window, const std::string& title, const std::string& text,
                                                    const std::string& okButtonTitle, Callback callback) {
        return executeForWindow(window, title, text, okButtonTitle, 0, std::move(callback));
    }
    static VXPresetCreationWindow* executeForWindow(QWidget* window, const std::string& title, const std::string& text,
                                                    const std::string& okButtonTitle, uint64_t option, Callback callback);

    QLabel* titleLabel() const { return titleLabel_; }
    QLineEdit* nameTextField() const { return nameTextField_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QCheckBox* saveDCPButton() const { return saveDCPButton_; }
    QWidget* optionsView() const { return optionsView_; }
    uint64_t option() const { return option_; }

    void okAction();
    void cancelAction();

private:
    explicit VXPresetCreationWindow(QWidget* owner);

    QLabel* titleLabel_ = nullptr;
    QLineEdit* nameTextField_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QWidget* optionsView_ = nullptr;
    QCheckBox* saveDCPButton_ = nullptr;
    QPointer<QWidget> ownerWindow_;
    Callback callback_;
    uint64_t option_ = 0;
};
