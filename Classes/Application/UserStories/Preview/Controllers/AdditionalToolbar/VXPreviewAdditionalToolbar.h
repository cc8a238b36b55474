#pragma once

#include <QPointer>
#include <QWidget>

#include "Platform/AppKit/Qt/ViewController.h"

// A strip of the preview area that shows one extra tool bar at a time and takes its height.
class VXPreviewAdditionalToolbar : public ns::ViewController {
public:
    void showView(QWidget* view);
    // Removes the first bar shown; the strip collapses.
    void hide();
    // The strip's height.
    int height() { return view()->maximumHeight(); }

protected:
    void loadView() override;
};
