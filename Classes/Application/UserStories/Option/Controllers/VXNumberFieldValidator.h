#pragma once

#include <QValidator>
#include <functional>
#include <string>

// Puts a formatter's keystroke check behind a Qt text field: a text the check refuses never
// reaches the field. Range and conversion stay with the formatter, on commit.
class VXNumberFieldValidator : public QValidator {
public:
    using Check = std::function<bool(const std::string&)>;
    VXNumberFieldValidator(Check check, QObject* parent) : QValidator(parent), check_(std::move(check)) {}

    State validate(QString& input, int&) const override {
        return check_(input.toStdString()) ? Acceptable : Invalid;
    }

private:
    Check check_;
};
