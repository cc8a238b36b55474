#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "Classes/Application/UserStories/Option/Controllers/VXCropModeViewController/VXCropRatioFormatter.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/VXServices/Qt/VXEditableTextField.h"


// The modal dialog in which the user enters a custom proportion, two terms of 0.001 to 99999.
// An out-of-range or empty term is corrected in its field and OK is ignored once; the callback
// is told the ratio and answers whether the dialog may close.
class VXCropCustomRatioWindow {
public:
    using Callback = std::function<bool(ns::Size ratio)>;
    VXCropCustomRatioWindow(QWidget* ownerWindow, Callback callback);
    ~VXCropCustomRatioWindow();

    QDialog* window() const { return window_; }
    VXEditableTextField* widthTextField() const { return widthTextField_; }
    VXEditableTextField* heightTextField() const { return heightTextField_; }
    QPushButton* okButton() const { return okButton_; }
    ns::Size ratio() const { return ratio_; }

    // Runs the dialog until it closes.
    void runModal();
    void onOk();
    void onCancel();
    void widthChanged();
    void heightChanged();
    // Writes the formatter's number back into the field (0 when none came back); true only
    // when the text was already a number in range.
    bool validateValueForTextField(VXEditableTextField* field);
    void closeWindow();

private:
    QPointer<QWidget> ownerWindow_;
    Callback callback_;
    QPointer<QDialog> window_;
    QPointer<VXEditableTextField> widthTextField_, heightTextField_;
    QPointer<QPushButton> okButton_;
    VXCropRatioFormatter formatter_;
    ns::Size ratio_{1, 1};
};
