#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/VXServices/Qt/VXSuperMenuSettings.h"

class QEvent;

// Posted, with no object, whenever a popover of the services framework has closed.
inline constexpr const char* kVXSuperPopoverDidClose = "kVXSuperPopoverDidClose";
// Posted, with no object, whenever one has been shown.
inline constexpr const char* kVXSuperPopoverDidShow = "kVXSuperPopoverDidShow";
// Set on a popover's window: the window's "popoverControllerIfAvailable" answer.
inline constexpr const char* kVXPopoverWindowProperty = "vxPopoverWindow";

class VXSuperPopoverController;

// What a popover asks of its data source: the rectangle its arrow points from, in the content
// view's coordinates (its x is where the arrow's tip sits along the content).
class VXSuperPopoverControllerDataSource {
public:
    virtual ~VXSuperPopoverControllerDataSource() = default;
    virtual QRectF selectedItemRectForSuperPopover(VXSuperPopoverController& popover) = 0;
};

// A frameless popup window that shows a view controller's view inside a rounded panel with an
// arrow toward the view it was shown from, drawn from the look fields below.
class VXSuperPopoverController {
public:
    static constexpr unsigned kArrowUp = 8;
    static constexpr unsigned kArrowAny = 128;

    // The content stays the caller's; the owner window is where the popup belongs.
    VXSuperPopoverController(ns::ViewController* contentViewController, QWidget* ownerWindow);
    virtual ~VXSuperPopoverController();
    VXSuperPopoverController(const VXSuperPopoverController&) = delete;
    VXSuperPopoverController& operator=(const VXSuperPopoverController&) = delete;

    ns::ViewController* contentViewController() const { return content_; }
    QWidget* ownerWindow() const { return owner_; }

    // Look.
    QSizeF arrowSize = QSizeF(16, 8);
    double cornerRadius = 6;
    QColor borderColor = QColor(0, 0, 0, 51);
    double borderWidth = 1;
    QColor backgroundColor = QColor(40, 40, 40);
    VXShadowSettings shadowSettings;
    bool backgroundBlur = false;
    VXEdgeInsets contentEdgeInsets;
    VXEdgeInsets offsetsFromPositionView;
    QPointF popoverOffset;
    // Behaviour.
    bool alignWithFromViewEdge = false;
    bool blocksMouseMoveEventsOfOtherWindows = true;
    bool showsArrowCursor = true;
    ns::ViewController* dataSource = nullptr;
    std::function<void()> closeCallback;

    void setArrowSize(const QSizeF& s) { arrowSize = s; }
    void setCornerRadius(double r) { cornerRadius = r; }
    void setBorderColor(const QColor& c) { borderColor = c; }
    void setBorderWidth(double w) { borderWidth = w; }
    void setBackgroundColor(const QColor& c) { backgroundColor = c; }
    void setShadowSettings(const VXShadowSettings& s) { shadowSettings = s; }
    void setBackgroundBlur(bool b) { backgroundBlur = b; }
    void setContentEdgeInsets(const VXEdgeInsets& i) { contentEdgeInsets = i; }
    void setOffsetsFromPositionView(const VXEdgeInsets& i) { offsetsFromPositionView = i; }
    void setPopoverOffset(const QPointF& p) { popoverOffset = p; }
    void setAlignWithFromViewEdge(bool a) { alignWithFromViewEdge = a; }

    // Shows the popup for the rectangle of the view (in the view's coordinates).
    virtual void presentPopoverFromRect(const QRectF& rect, QWidget* view, QEvent* event,
                                        unsigned preferredArrowDirection, bool anchorsToPositionView);
    // Closes it, calls closeCallback and posts kVXSuperPopoverDidClose; nothing when not shown.
    virtual void closePopover(const void* sender);
    virtual void forceClosePopover(const void* sender);

    bool isShown() const;
    // The size of the panel's body (content and content insets) while shown; empty otherwise.
    QSizeF contentSize() const;
    // The popover showing the window, or none (the window's "popoverControllerIfAvailable").
    static VXSuperPopoverController* popoverControllerIfAvailable(QWidget* window);
    // Where the arrow's tip sits along the panel: from the data source, moved with a panel pushed
    // in from the window's or the screen's edge; none: the middle.
    std::optional<double> arrowPosition() const { return arrowX_; }
    // The popup window while shown.
    QWidget* popoverWindow() const { return window_; }
    unsigned shownArrowDirection() const { return shownArrow_; }

private:
    void finishClose();

    ns::ViewController* content_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> window_;
    unsigned shownArrow_ = kArrowUp;
    std::optional<double> arrowX_;
    bool closing_ = false;
};
