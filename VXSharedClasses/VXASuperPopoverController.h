#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "Platform/VXServices/Qt/VXSuperPopoverController.h"

class QEvent;
class VXAExtensionPopover;
class VXAExtensionPopoverBackgroundView;

// The application's popover controller. In the application it shows the framework's own
// popover; the Photos extension shows its content in a platform popover (the system form), kept
// in the system fields.
class VXASuperPopoverController : public VXSuperPopoverController,
                                  public std::enable_shared_from_this<VXASuperPopoverController> {
public:
    // The side of the anchor the system popover hangs from.
    enum class Edge { MinX, MaxX, MinY, MaxY };
    // Side of the 10 by 10 view added at the click a popover opened by a mouse event hangs from.
    static constexpr int kClickAnchorSide = 10;

    VXASuperPopoverController(ns::ViewController* contentViewController, QWidget* ownerWindow);
    ~VXASuperPopoverController() override;

    // Settings the system popover reads.
    bool closesWhenPopoverResignsKey = true;
    bool skipMouseAndKeyEventsHandling = false;

    std::shared_ptr<VXAExtensionPopover> systemPopover;
    QPointer<QWidget> systemPopoverFromView;
    // Event filters installed on the application while the platform popover shows.
    QPointer<QObject> eventHandler;
    QPointer<QObject> globalEventMonitor;
    // What the system popover shows: a background view holding the content view.
    QPointer<VXAExtensionPopoverBackgroundView> systemPopoverBackground;
    // "NSAppearanceNameVibrantDark" over a blurred background, else "NSAppearanceNameVibrantLight".
    QString systemPopoverAppearance;
    Edge shownEdge = Edge::MinY;

    // 2 the max-X edge, 4 the min-X edge, 16 the max-Y edge (above), anything else min-Y (below).
    static Edge preferredEdgeForArrowDirection(unsigned direction);

    void presentPopoverFromRect(const QRectF& rect, QWidget* view, QEvent* event, unsigned preferredArrowDirection,
                                bool anchorsToPositionView) override;
    void closePopover(const void* sender) override;
    void forceClosePopover(const void* sender) override;
    // Posts kVXSuperPopoverDidClose and drops the platform popover, its view and the monitors.
    void closeSystemPopover();
    // The platform popover has closed.
    void popoverDidClose(VXAExtensionPopover* popover);
    // The local monitor's decision on one event of the popover's time: true swallows it.
    bool handleLocalEvent(QObject* watched, QEvent* event);

private:
    void makeSystemPopover();
    void releaseContentView();
    QPointer<QWidget> anchorWindow_;
};
