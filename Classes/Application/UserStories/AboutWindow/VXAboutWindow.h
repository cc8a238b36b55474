#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "Platform/VXServices/Qt/VXSAboutWindow.h"

class QLabel;
class QTextEdit;

// The application's about box: product, version, copyright and the credited names.
class VXAboutWindow : public VXSAboutWindow {
public:
    VXAboutWindow();

    void awakeFromNib() override;
    bool isMovable() const override { return false; }
    void configure();

    QTextEdit* namesTextView() const { return namesTextView_; }
    QLabel* copyrightLable() const { return copyrightLable_; }

    // The names sorted case-insensitively in the user's locale (equal ones keep their order),
    // joined by ", ".
    static std::string joinedNames(std::vector<std::string> names);

private:
    QPointer<QTextEdit> namesTextView_;
    QPointer<QLabel> copyrightLable_;
};
