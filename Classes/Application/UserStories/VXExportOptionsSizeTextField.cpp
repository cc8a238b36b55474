/*
 * Selects the text from a zero timer; the QPointer covers a field destroyed before the timer
 * fires.
 */
#include "Classes/Application/UserStories/VXExportOptionsSizeTextField.h"

#include <QPointer>
#include <QTimer>

void VXExportOptionsSizeTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    QPointer<VXExportOptionsSizeTextField> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->selectAll();
    });
}
