#pragma once

#include <QMainWindow>

// The window the application opens with: the start view, where photos are opened or dropped.
class VXStartWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit VXStartWindow(QWidget* parent = nullptr);

    // The line written once the start view is up (the end of the road so far when run headless).
    static constexpr const char* kShownLogLine = "VXStartWindow: start view shown";

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool announced_ = false;
};
