#pragma once

#include <QCursor>
#include <QPoint>
#include <functional>
#include <optional>

#include "Platform/VXServices/Qt/VXLocalizedTextField.h"

// A label that turns a horizontal drag over it into value steps: every point the pointer moves
// right is +1, left −1, handed to the handler as they add up. Over the label the pointer shows
// the custom cursor while that is enabled; a disabled label hands nothing on.
class VXFineTuneTextField : public VXLocalizedTextField {
public:
    using FineTuneHandler = std::function<void(int64_t delta)>;

    explicit VXFineTuneTextField(QWidget* parent = nullptr);

    void setFineTuneHandler(FineTuneHandler handler) { handler_ = std::move(handler); }
    const FineTuneHandler& fineTuneHandler() const { return handler_; }
    void setCustomCursor(const QCursor& cursor);
    std::optional<QCursor> customCursor() const { return customCursor_; }
    void setCustomCursorEnabled(bool enabled);
    bool isCustomCursorEnabled() const { return customCursorEnabled_; }
    bool isDragging() const { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyCursor();

    FineTuneHandler handler_;
    std::optional<QCursor> customCursor_;
    bool customCursorEnabled_ = true;
    bool dragging_ = false;
    int lastX_ = 0;
};
