#pragma once

#include <functional>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

// Sees every event of the application (mouse moves over other views, keys anywhere) and hands
// it to `onEvent` while `owner` lives; the events go on to their receivers untouched.
class VXApplicationEventMonitor final : public QObject {
public:
    VXApplicationEventMonitor(QWidget* owner, std::function<void(QEvent*)> onEvent)
        : owner_(owner), onEvent_(std::move(onEvent)) {
        qApp->installEventFilter(this);
    }
    ~VXApplicationEventMonitor() override {
        if (qApp) qApp->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (owner_) onEvent_(e);
        return false;
    }

private:
    QPointer<QWidget> owner_;
    std::function<void(QEvent*)> onEvent_;
};
