#pragma once

#include <QObject>
#include <functional>

// The one object the tour's page reaches through its web channel, as "ObjCConnector". Its only
// method the page can call is skipPcView; it holds nothing else the page could read or change.
class VXOnboardTourConnector : public QObject {
    Q_OBJECT
public:
    explicit VXOnboardTourConnector(std::function<void()> skip, QObject* parent = nullptr)
        : QObject(parent), skip_(std::move(skip)) {}

    Q_INVOKABLE void skipPcView() {
        if (skip_) skip_();
    }

private:
    std::function<void()> skip_;
};
