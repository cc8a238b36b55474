#pragma once

#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

// Hands the events of the views it watches to a controller that is not itself a Qt object; the
// handler answers true to stop an event there. Lives as a child of the first view it watches.
class VXEventForwarder final : public QObject {
public:
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;
    VXEventForwarder(QObject* view, Handler handler) : QObject(view), handler_(std::move(handler)) { watch(view); }
    void watch(QObject* view) { view->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_ && handler_(watched, event); }

private:
    Handler handler_;
};
