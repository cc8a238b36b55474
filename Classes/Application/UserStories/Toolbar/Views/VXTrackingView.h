#pragma once

#include <QWidget>
#include <functional>

// A plain view that tells when the pointer comes in (true) or goes out (false), and when the
// mouse is pressed on it. A callback that is not set is skipped.
class VXTrackingView : public QWidget {
public:
    explicit VXTrackingView(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_Hover); }
    void setUpdateCallback(std::function<void(bool)> callback) { updateCallback_ = std::move(callback); }
    void setSelectedCallback(std::function<void()> callback) { selectedCallback_ = std::move(callback); }

protected:
    void enterEvent(QEnterEvent*) override {
        setCursor(Qt::ArrowCursor);
        if (updateCallback_) updateCallback_(true);
    }
    void leaveEvent(QEvent*) override {
        if (updateCallback_) updateCallback_(false);
    }
    void mousePressEvent(QMouseEvent*) override {
        if (selectedCallback_) selectedCallback_();
    }

private:
    std::function<void(bool)> updateCallback_;
    std::function<void()> selectedCallback_;
};
