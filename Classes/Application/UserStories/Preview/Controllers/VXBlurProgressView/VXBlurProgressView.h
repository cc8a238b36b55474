#pragma once

#include <QWidget>
#include <functional>

// The veil over the image views while the canvas leaves the transform mode: it lets every event
// through to what lies below.
class VXBlurProgressView : public QWidget {
public:
    explicit VXBlurProgressView(QWidget* parent = nullptr);
    // The completion runs at once; the view argument is not used.
    void showWithContentsOfView(QWidget* view, const std::function<void()>& completion);
};
