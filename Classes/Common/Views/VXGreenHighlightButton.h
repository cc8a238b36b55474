#pragma once

#include "Platform/VXServices/Qt/VXAbstractButton.h"

// A button whose title turns green under the pointer.
class VXGreenHighlightButton : public VXAbstractButton {
public:
    explicit VXGreenHighlightButton(QWidget* parent = nullptr) : VXAbstractButton(parent) { commonInit(); }

protected:
    void commonInit() { setMouseOverFontColor(QColor(45, 200, 194)); }
};
