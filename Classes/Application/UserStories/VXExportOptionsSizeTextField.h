#pragma once

#include <QLineEdit>

// A size field that selects its whole text when it gets the focus, on the next turn of the
// event loop (after the click that gave the focus has placed the caret).
class VXExportOptionsSizeTextField : public QLineEdit {
public:
    explicit VXExportOptionsSizeTextField(QWidget* parent = nullptr) : QLineEdit(parent) {}

protected:
    void focusInEvent(QFocusEvent* event) override;
};
