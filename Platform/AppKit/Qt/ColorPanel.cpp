/*
 * Keeps one colour for the application and mirrors it in a Qt dialog made on first show: setColor
 * changes it silently, while a change made in the dialog arrives through pickColor, which runs the
 * action.
 */
#include "Platform/AppKit/Qt/ColorPanel.h"

#include <QColorDialog>

namespace ns {

ColorPanel& ColorPanel::sharedColorPanel() {
    static ColorPanel* panel = new ColorPanel();  // lives for the process, as the platform's does
    return *panel;
}

void ColorPanel::setColor(const QColor& color) {
    color_ = color;
    if (dialog_) {
        // Unblocked, setCurrentColor would emit currentColorChanged and come back through
        // pickColor.
        const QSignalBlocker quiet(dialog_);
        dialog_->setCurrentColor(color);
    }
}

void ColorPanel::orderFront() {
    if (!dialog_) {
        dialog_ = new QColorDialog(color_);
        dialog_->setOption(QColorDialog::NoButtons, true);
        dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
        QObject::connect(dialog_, &QColorDialog::currentColorChanged, dialog_, [this](const QColor& c) { pickColor(c); });
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

bool ColorPanel::isVisible() const { return dialog_ && dialog_->isVisible(); }

void ColorPanel::pickColor(const QColor& color) {
    color_ = color;
    if (action_) {
        // Runs a copy, because the action may call setAction and replace the function being
        // executed.
        auto action = action_;
        action(*this);
    }
}

}  // namespace ns
