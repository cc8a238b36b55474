#pragma once

#include <QLineEdit>

// A text field the program can take out of editing: finishEditing commits what was typed (the
// field's editingFinished fires once) and gives up the keyboard focus.
class VXEditableTextField : public QLineEdit {
public:
    explicit VXEditableTextField(QWidget* parent = nullptr) : QLineEdit(parent) {}

    bool isEditing() const { return hasFocus(); }
    void finishEditing();
};
