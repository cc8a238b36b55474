/*
 * Sets a widget's cursor only if the application window under the pointer is the one holding that
 * widget; the event form supplies the current pointer position.
 */
#include "Classes/Common/Categories/NSCursor+CursorManager.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace VXCursorManager {

bool vxSetForView(const QCursor& cursor, QWidget* view, const QEvent*) {
    return vxSetForViewAtPoint(cursor, view, QCursor::pos());
}

bool vxSetForViewAtPoint(const QCursor& cursor, QWidget* view, QPoint global) {
    if (!view || !view->window()) return false;
    // Qt answers with the topmost of our windows at that point.
    QWindow* top = QGuiApplication::topLevelAt(global);
    if (!top) return false;
    // Null until the window has a native handle, so it cannot match.
    const QWindow* own = view->window()->windowHandle();
    if (top != own) return false;
    view->setCursor(cursor);
    return true;
}

}  // namespace VXCursorManager
