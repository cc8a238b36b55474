#pragma once

// A window that can show its picture alone on the screen. The document window implements it; the
// main view, which sits inside the window and below it, asks its window through this.
class VXImageFullScreenWindow {
public:
    virtual ~VXImageFullScreenWindow() = default;
    virtual void switchImageFullScreen() = 0;
};
