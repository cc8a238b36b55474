#pragma once

#include <QEvent>
#include <QObject>
#include <functional>
#include <memory>
#include <utility>

// Hands the events of the views it watches to a controller that is not itself a Qt object,
// while that owner lives (a view may outlive its controller inside a parent); the handler
// answers true to stop an event there. Lives as a child of the first view it watches.
class VXEventForwarder final : public QObject {
public:
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;
    VXEventForwarder(QObject* view, std::weak_ptr<const void> owner, Handler handler)
        : QObject(view), owner_(std::move(owner)), handler_(std::move(handler)) {
        watch(view);
    }
    void watch(QObject* view) { view->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto owner = owner_.lock();
        return owner && handler_ && handler_(watched, event);
    }

private:
    std::weak_ptr<const void> owner_;
    Handler handler_;
};

// A context click: the right button, or the left one with Control held (Qt calls this platform's
// Control key Meta).
inline bool isContextClick(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    return button == Qt::RightButton || (button == Qt::LeftButton && (modifiers & Qt::MetaModifier));
}
