#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "Classes/Application/UserStories/VXStartViewOutlets.h"

class VXSOpenDragView;

// The start screen's layout: a drop area holding the Open button, the sample and batch buttons
// below it, the four links with their captions, and the version and copyright lines at the
// bottom. Its controller fills and answers it.
class VXStartView : public QWidget, public VXStartViewOutlets {
    Q_OBJECT
public:
    explicit VXStartView(QWidget* parent = nullptr);

    // The line written once the start view is up (the end of the road so far when run headless).
    static constexpr const char* kShownLogLine = "VXStartView: start view shown";

    VXSOpenDragView* dragView() const { return dragView_; }

    // Called each time the view is shown.
    std::function<void()> onShow;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool announced_ = false;
    VXSOpenDragView* dragView_ = nullptr;
};
