#pragma once

#include <QWidget>

// The view the main window shows before a document is open: where photos are opened or dropped.
class VXStartView : public QWidget {
    Q_OBJECT
public:
    explicit VXStartView(QWidget* parent = nullptr);

    // The line written once the start view is up (the end of the road so far when run headless).
    static constexpr const char* kShownLogLine = "VXStartView: start view shown";

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool announced_ = false;
};
