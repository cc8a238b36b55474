#pragma once

#include <QCursor>
#include <QPoint>

class QEvent;
class QWidget;

namespace VXCursorManager {
// Makes the cursor the view's current one only when the view's window is the frontmost of the
// application's windows under the pointer; otherwise leaves the cursor alone. The event is not
// used. Returns whether the cursor was set.
bool vxSetForView(const QCursor& cursor, QWidget* view, const QEvent* event = nullptr);
// The same for a pointer at a global (screen) position.
bool vxSetForViewAtPoint(const QCursor& cursor, QWidget* view, QPoint globalPosition);
}  // namespace VXCursorManager
