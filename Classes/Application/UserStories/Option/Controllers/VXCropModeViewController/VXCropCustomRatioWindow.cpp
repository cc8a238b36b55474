/*
 * Runs a small dialog that asks for the two terms of a proportion. Leaving a field checks its text
 * and copies it into ratio_; OK checks both fields again, re-reads them and offers the pair to the
 * callback, which decides whether the dialog closes. Both ways out end in closeWindow with the
 * same Rejected result, so the caller learns of a chosen ratio through the callback and not from
 * the dialog's result code.
 */
#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropCustomRatioWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "Classes/Application/UserStories/Option/Controllers/VXNumberFieldValidator.h"
#include "Platform/VXServices/Qt/VXSLocalizationQt.h"
#include "Platform/VXServices/VXSLocalization.h"


VXCropCustomRatioWindow::VXCropCustomRatioWindow(QWidget* ownerWindow, Callback callback)
    : ownerWindow_(ownerWindow), callback_(std::move(callback)) {
    window_ = new QDialog(ownerWindow);
    window_->setObjectName("VXCropCustomRatioWindow");
    window_->setWindowTitle(vxLocalizedQString("Enter Custom Aspect Ratio"));
    auto* grid = new QGridLayout(window_);
    widthTextField_ = new VXEditableTextField(window_);
    widthTextField_->setObjectName("widthTextField");
    heightTextField_ = new VXEditableTextField(window_);
    heightTextField_->setObjectName("heightTextField");
    for (VXEditableTextField* field : {widthTextField_.data(), heightTextField_.data()}) {
        // Both fields start at 1, matching the initial ratio_ of 1 by 1, so OK without typing
        // offers 1:1.
        field->setText(QString::fromStdString(formatter_.stringForNumber(1)));
        field->setValidator(new VXNumberFieldValidator(
            [this](const std::string& text) { return formatter_.isPartialStringValid(text); }, field));
        field->setFixedWidth(80);
    }
    QObject::connect(widthTextField_, &QLineEdit::editingFinished, window_, [this] { widthChanged(); });
    QObject::connect(heightTextField_, &QLineEdit::editingFinished, window_, [this] { heightChanged(); });
    grid->addWidget(widthTextField_, 0, 0);
    grid->addWidget(new QLabel(":", window_), 0, 1);
    grid->addWidget(heightTextField_, 0, 2);
    auto* cancel = new QPushButton(vxLocalizedQString("Cancel"), window_);
    okButton_ = new QPushButton(vxLocalizedQString("OK"), window_);
    okButton_->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, window_, [this] { onCancel(); });
    QObject::connect(okButton_, &QPushButton::clicked, window_, [this] { onOk(); });
    grid->addWidget(cancel, 1, 0);
    grid->addWidget(okButton_, 1, 2);
}

// The dialog's connections and validators capture this and use formatter_, so the dialog has to go
// before the members do. If the owner window already deleted it, the QPointer is null and the
// delete does nothing.
VXCropCustomRatioWindow::~VXCropCustomRatioWindow() { delete window_.data(); }

void VXCropCustomRatioWindow::runModal() {
    if (window_) window_->exec();
}

bool VXCropCustomRatioWindow::validateValueForTextField(VXEditableTextField* field) {
    std::optional<double> number;
    const bool ok = formatter_.getObjectValue(&number, field->text().toStdString(), nullptr);
    field->setText(QString::fromStdString(formatter_.stringForNumber(number.value_or(0.0))));
    return ok;
}

void VXCropCustomRatioWindow::widthChanged() {
    validateValueForTextField(widthTextField_);
    ratio_.width = widthTextField_->text().toFloat();
}

void VXCropCustomRatioWindow::heightChanged() {
    validateValueForTextField(heightTextField_);
    ratio_.height = heightTextField_->text().toFloat();
}

void VXCropCustomRatioWindow::onOk() {
    // A failed check has already rewritten the field, so the user sees the corrected number and a
    // further OK can accept it.
    if (!validateValueForTextField(widthTextField_)) return;
    if (!validateValueForTextField(heightTextField_)) return;
    widthChanged();
    heightChanged();
    if (callback_ && callback_(ratio_)) closeWindow();
}

void VXCropCustomRatioWindow::onCancel() { closeWindow(); }

void VXCropCustomRatioWindow::closeWindow() {
    // Ends the exec() loop started in runModal.
    if (window_) window_->done(QDialog::Rejected);
}
