#pragma once

#include "Platform/VXServices/Qt/VXAbstractButton.h"

// The framework's button with the title lowered by two points.
class VXButton : public VXAbstractButton {
public:
    explicit VXButton(QWidget* parent = nullptr) : VXAbstractButton(parent) { commonInit(); }

protected:
    void commonInit() { setTextOffset(QPointF(0, 2)); }
};
