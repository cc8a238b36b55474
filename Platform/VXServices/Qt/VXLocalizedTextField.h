#pragma once

#include <QLabel>

#include <string>

// A label that shows the text it is given, looked up in the localisation first.
class VXLocalizedTextField : public QLabel {
public:
    explicit VXLocalizedTextField(QWidget* parent = nullptr) : QLabel(parent) {}
    void setStringValue(const std::string& text);
    std::string stringValue() const { return text().toStdString(); }
};
