/*
 * Shows a self-deleting window over a parent or as an application-wide modal, and runs a stored
 * completion when it closes. Both ways of showing replace the completion, and closeEvent consumes
 * it. Without a frame, the mouse handlers move the window instead.
 */
#include "Platform/VXServices/Qt/VXAbstractOverlayWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <utility>

VXAbstractOverlayWindow::VXAbstractOverlayWindow() : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
}

VXAbstractOverlayWindow::~VXAbstractOverlayWindow() = default;

void VXAbstractOverlayWindow::setTitlebarAppearsTransparent(bool transparent) {
    titlebarTransparent_ = transparent;
    // Without a title bar of its own the window is dragged by its background (when movable).
    setWindowFlag(Qt::FramelessWindowHint, transparent);
}

void VXAbstractOverlayWindow::showInWindow(QWidget* parent, std::function<void()> completion) {
    completion_ = std::move(completion);
    parent_ = parent ? parent->window() : nullptr;
    if (parent_) {
        // setParent replaces all the window flags, so the frameless one has to be carried over by
        // hand.
        const Qt::WindowFlags keep = windowFlags() & Qt::FramelessWindowHint;
        setParent(parent_, Qt::Tool | keep);
        // The centring below uses the window's own size, so that must be settled first.
        adjustSize();
        move(parent_->geometry().center() - rect().center());
    }
    show();
    raise();
}

void VXAbstractOverlayWindow::showModal(std::function<void()> completion) {
    completion_ = std::move(completion);
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
}

void VXAbstractOverlayWindow::closeOverlay() { close(); }

void VXAbstractOverlayWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A refused close keeps the completion for a later one.
    if (!event->isAccepted()) return;
    // Emptied before the call, so a completion that closes the window again cannot run twice.
    if (auto done = std::exchange(completion_, {})) done();
}

void VXAbstractOverlayWindow::mousePressEvent(QMouseEvent* event) {
    dragging_ = isMovable() && titlebarTransparent_ && event->button() == Qt::LeftButton;
    // The distance from the frame's corner to the pointer; subtracting it on each move keeps the
    // grabbed point under the pointer.
    if (dragging_) dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void VXAbstractOverlayWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton) && isMovable())
        move(event->globalPosition().toPoint() - dragOffset_);
    QWidget::mouseMoveEvent(event);
}
