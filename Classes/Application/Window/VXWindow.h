#pragma once

#include <QWidget>

// The document window's frame keeping: its default place and the frame it records.
class VXWindow : public QWidget {
    Q_OBJECT
public:
    explicit VXWindow(QWidget* parent = nullptr) : QWidget(parent) {}

    // 1.2 times the minimum size, centred on the screen, and recorded.
    void locateDefault();
    // Records the frame under "kVXCachedWindowSizeKey" unless it is already stored, the window
    // has no minimum size, or the frame is both narrower and lower than that minimum.
    void saveInfo();
    // The whole available area of the window's screen.
    void switchFitScreen();
};
