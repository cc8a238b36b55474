#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "Platform/VXServices/Qt/VXSView.h"

// The background of a platform popover: unless blurred, it lays a plain view of its colour
// under everything in the popover's window, following the window's size.
class VXAExtensionPopoverBackgroundView : public QWidget {
public:
    explicit VXAExtensionPopoverBackgroundView(QWidget* parent = nullptr);

    bool blurred() const { return blurred_; }
    void setBlurred(bool b) { blurred_ = b; }
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& c) { backgroundColor_ = c; }

    // Called when the view has moved into a window (on its first showing there).
    void viewDidMoveToWindow();
    VXSView* addedBackground() const { return background_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool blurred_ = false;
    QColor backgroundColor_;
    QPointer<VXSView> background_;
    QPointer<QWidget> window_;
};
