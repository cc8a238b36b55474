#pragma once

#include <QLineEdit>

// A text field the program can take out of editing: finishEditing leaves the field as a click
// elsewhere would, keeping what was typed and giving up the keyboard focus.
class VXEditableTextField : public QLineEdit {
public:
    explicit VXEditableTextField(QWidget* parent = nullptr) : QLineEdit(parent) {}

    bool isEditing() const { return hasFocus(); }
    void finishEditing();
};
