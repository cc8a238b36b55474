#pragma once

#include <QPoint>
#include <memory>

#include "Classes/Common/Views/VXArrowCursorView/VXCustomCursorProtocol.h"
#include "Classes/Common/Views/VXBackgroundView.h"

class VXApplicationEventMonitor;

// A panel lying over the canvas that forces the plain arrow over its plain subviews (labels,
// buttons), not over its own background nor over subviews that manage their own cursor.
class VXArrowCursorView : public VXBackgroundView, public VXCustomCursorProtocol {
public:
    explicit VXArrowCursorView(QWidget* parent = nullptr);
    ~VXArrowCursorView() override;

    // Looks at the pointer; nothing unless the view's window is the active one.
    void adjustCursor();
    // The same for a pointer at a point in this view's coordinates (y down), window test aside.
    void adjustCursorAtPoint(QPoint point);

    bool isCursorRectsDisabled() const { return cursorRectsDisabled_; }
    void setCursorRectsDisabled(bool disabled);

    bool isCustomCursorEnabled() const override { return customCursorEnabled_; }
    void setCustomCursorEnabled(bool enabled) override { customCursorEnabled_ = enabled; }
    // Always the arrow; a stored cursor is kept for the protocol only.
    QCursor customCursor() const override { return QCursor(Qt::ArrowCursor); }
    void setCustomCursor(const QCursor& cursor) override { storedCursor_ = cursor; }

protected:
    bool event(QEvent* event) override;

private:
    bool customCursorEnabled_ = false;
    bool cursorRectsDisabled_ = false;
    QCursor storedCursor_;
    QWidget* lastWindow_ = nullptr;
    std::unique_ptr<VXApplicationEventMonitor> eventsMonitor_;
};
