#pragma once

#include <QWidget>

#include "Classes/Common/KLCommon.h"

namespace VXBatchAppearance {

// Fills the widget's background with the "UIProperties" colour of the key; a key without one
// leaves the background as it is.
inline void setBackgroundColorForKey(QWidget* widget, const char* key) {
    const auto color = KLCommon::uiPropertiesColorForKey(key);
    if (!widget || !color) return;
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, *color);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

}  // namespace VXBatchAppearance
