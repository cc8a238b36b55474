#pragma once

#include <QCursor>

// A view that manages its own cursor. While it sets one it disables its window's cursor
// rectangles (the window property "vxCursorRectsDisabled") and enables them again as soon as
// it stops.
class VXCustomCursorProtocol {
public:
    virtual ~VXCustomCursorProtocol() = default;
    virtual bool isCustomCursorEnabled() const = 0;
    virtual void setCustomCursorEnabled(bool enabled) = 0;
    virtual QCursor customCursor() const = 0;
    virtual void setCustomCursor(const QCursor& cursor) = 0;
};

// Whether a window's cursor rectangles are disabled by a view that shows its own cursor.
bool VXWindowCursorRectsDisabled(const class QWidget* widget);
// A view starts or stops showing its own cursor over the window. A document window counts the
// requests, so that the rectangles come back only when every view that disabled them has
// enabled them again; other windows just take the state. Each view calls it only on a change.
void VXSetWindowCursorRectsDisabled(class QWidget* window, bool disabled);
