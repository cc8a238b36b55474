#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

// A window shown over a parent window (centred on it) or on its own as a modal window. Made by
// overlayWindowFromXib, which lays it out and then calls awakeFromNib; it deletes itself once
// closed. Main thread only.
class VXAbstractOverlayWindow : public QWidget {
public:
    VXAbstractOverlayWindow();
    ~VXAbstractOverlayWindow() override;

    template <class T>
    static T* overlayWindowFromXib() {
        auto* window = new T();
        window->awakeFromNib();
        return window;
    }

    virtual void awakeFromNib() {}
    virtual bool isMovable() const { return true; }

    // Shown centred over the parent's window; the completion runs once the overlay has closed.
    void showInWindow(QWidget* parent, std::function<void()> completion = {});
    // Shown on its own, blocking input to the other windows until it closes.
    void showModal(std::function<void()> completion = {});
    void closeOverlay();
    QWidget* parentOverlayWindow() const { return parent_; }

    bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool transparent);
    bool disabledAnimationForWindowMoving() const { return noMoveAnimation_; }
    void setDisabledAnimationForWindowMoving(bool disabled) { noMoveAnimation_ = disabled; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> parent_;
    std::function<void()> completion_;
    bool titlebarTransparent_ = false;
    bool noMoveAnimation_ = false;
    QPoint dragOffset_;
    bool dragging_ = false;
};
