#pragma once

#include <QWidget>

#include "Classes/Common/KLCommon+UIProperties.h"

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

// The batch windows' dark look for the plain controls they hold: light text on the panels'
// greys, the selection in the application's amber.
inline void applyDarkPalette(QWidget* window) {
    if (!window) return;
    QPalette p = window->palette();
    const QColor text("#DDDDDD"), dim("#6E7379");
    p.setColor(QPalette::Window, QColor("#1F1F1F"));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor("#181B1F"));
    p.setColor(QPalette::AlternateBase, QColor("#22262B"));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor("#2E3339"));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor("#FDB841"));
    p.setColor(QPalette::HighlightedText, QColor("#12161B"));
    p.setColor(QPalette::ToolTipBase, QColor("#2E3339"));
    p.setColor(QPalette::ToolTipText, text);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(QPalette::Disabled, role, dim);
    window->setPalette(p);
    window->setAutoFillBackground(true);
}

}  // namespace VXBatchAppearance
