#pragma once

#include <QCursor>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/Common/Helpers/VXShadowpin/VXShadowpin.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/Qt/VXSMouseEventTrackingView.h"

class VXApplicationEventMonitor;

class QTabletEvent;
class VXCloneAndStampView;

// The preview controller as the clone overlay sees it; points in the view's coordinates (y up).
class VXCloneAndStampViewDelegate : public VXSMouseEventTrackingViewDelegate {
public:
    virtual void viewChooseClonePoint(VXCloneAndStampView*, ns::Point) {}
    virtual void viewChooseStampPoint(VXCloneAndStampView*, ns::Point, double /*pressure*/) {}
    virtual void viewBeginDrawAtPoint(VXCloneAndStampView*, ns::Point, double /*pressure*/) {}
    virtual void viewDrawToPoint(VXCloneAndStampView*, ns::Point, double /*pressure*/) {}
    virtual void viewEndDrawAtPoint(VXCloneAndStampView*, ns::Point) {}
    virtual void viewDidShowBrushCursor(VXCloneAndStampView*) {}
    virtual void viewDidHideBrushCursor(VXCloneAndStampView*) {}
    // Optional: asked first whether they are answered.
    virtual bool respondsToMoveToPoint() const { return false; }
    virtual void viewMoveToPoint(VXCloneAndStampView*, ns::Point) {}
    virtual bool respondsToOptionFlagDidChange() const { return false; }
    virtual void viewOptionFlagDidChange(VXCloneAndStampView*, bool) {}
    virtual bool respondsToMagnifyWithEvent() const { return false; }
    virtual void magnifyWithEvent(double /*magnification*/, Qt::KeyboardModifiers) {}
    virtual bool respondsToSmartZoom() const { return false; }
    virtual void viewSmartZoom(VXCloneAndStampView*) {}
};

// The transparent overlay of the clone-and-stamp tool: picks the clone (source) and stamp
// (target) points, stamps, chooses the cursor over the picture and keeps the second cursor on
// the source. Alt is the Option key. Main thread only.
class VXCloneAndStampView : public VXSMouseEventTrackingView {
public:
    explicit VXCloneAndStampView(QWidget* parent = nullptr);
    ~VXCloneAndStampView() override;

    std::shared_ptr<VXCloneAndStampViewDelegate> cloneDelegate() const { return delegate_.lock(); }
    void setCloneDelegate(const std::shared_ptr<VXCloneAndStampViewDelegate>& d) { delegate_ = d; }

    // 0 pick the clone point, 1 pick the stamp point, 2 stamp.
    int32_t mode() const { return mode_; }
    void setMode(int32_t mode);
    bool isEraseMode() const { return eraseMode_; }
    void setEraseMode(bool v);
    bool isAdjustMode() const { return adjustMode_; }
    void setAdjustMode(bool v);
    bool forceHideShadowpin() const { return forceHideShadowpin_; }
    void setForceHideShadowpin(bool v);
    bool isOptionPressed() const { return optionPressed_; }
    void setOptionPressed(bool v);
    bool isCursorRectsDisabled() const { return cursorRectsDisabled_; }
    void setCursorRectsDisabled(bool v);
    bool popoverShown() const { return popoverShown_; }
    void setPopoverShown(bool v) { popoverShown_ = v; }
    bool mouseOverPopover() const { return mouseOverPopover_; }
    void setMouseOverPopover(bool v) { mouseOverPopover_ = v; }
    bool isBrushCursorShown() const { return brushCursorShown_; }
    void setBrushCursorShown(bool v) { brushCursorShown_ = v; }

    double brushRadius() const { return brushRadius_; }
    void setBrushRadius(double r);
    double softness() const { return softness_; }
    void setSoftness(double s);
    double opacity() const { return opacity_; }
    void setOpacity(double o);
    // Made on demand and kept until a brush value changes.
    const QCursor& brushCursor();
    bool hasCachedBrushCursor() const { return brushCursor_.has_value(); }
    const QCursor& selectClonePointCursor();

    ns::Point clonePoint() const { return clonePoint_; }
    void setClonePoint(ns::Point p);
    ns::Point stampPoint() const { return stampPoint_; }
    void setStampPoint(ns::Point p);
    ns::Point currentPosition() const { return currentPosition_; }
    void setCurrentPosition(ns::Point p);
    ns::Rect workingRegion() const { return workingRegion_; }
    void setWorkingRegion(const ns::Rect& r);

    // The second-cursor link, made on first use (a test hands in its own first).
    VXShadowpin& shadowpin();
    void setShadowpin(std::unique_ptr<VXShadowpin> link) { shadowpin_ = std::move(link); }
    bool hasShadowpin() const { return shadowpin_ != nullptr; }

    void showBrushCursor();
    // View coordinates (y up) to Qt's global screen points (y down); zero without a window.
    ns::Point convertPointToScreen(ns::Point p) const;
    void adjustCursor();
    // The same decision for a pointer at a point of this view, window tests aside.
    void adjustCursorAtPoint(ns::Point p);
    void adjustShadowpinVisibility();
    void adjustShadowpinOffset();
    void adjustEventsMonitor();
    void detectPopoverPresence();
    // The Photos extension draws the clone source in the view instead of a second cursor: where
    // its image goes now (view coordinates, y up), none while it is not drawn.
    std::optional<ns::Rect> cloneSourceImageRect() const;
    // Marks for redrawing where the source's image goes for the pointer at p.
    void updateAtPoint(ns::Point p);
    bool hasEventsMonitor() const { return monitor_ != nullptr; }
    // Whether the window counts as key (tests may stand in for the window system).
    bool isWindowKey() const;
    void setWindowKeyOverride(std::optional<bool> key) { keyOverride_ = key; }

protected:
    void leftMouseDown(QMouseEvent* event) override;
    void leftMouseDragged(QMouseEvent* event) override;
    void leftMouseUp(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCursorAndNotify();
    void notifyDelegateOfMouseMovement(ns::Point p);
    void adjustShadowpinOffsetImpl();
    bool hitsThisView(ns::Point p) const;
    bool visibleWithAncestors() const { return isVisible(); }
    void observeWindow();
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowDidMove();
    ns::Point eventPoint(const QMouseEvent* e) const { return convertFromWidget(e->position()); }
    const QImage& selectClonePointCursorImage() const;
    QRect widgetRect(const ns::Rect& r) const;

    bool eraseMode_ = false;
    bool adjustMode_ = false;
    bool forceHideShadowpin_ = false;
    bool optionPressed_ = false;
    bool cursorRectsDisabled_ = false;
    bool popoverShown_ = false;
    bool mouseOverPopover_ = false;
    bool brushCursorShown_ = false;
    int32_t mode_ = 0;
    std::weak_ptr<VXCloneAndStampViewDelegate> delegate_;
    std::unique_ptr<VXShadowpin> shadowpin_;
    bool applicationEnds_ = false;
    std::optional<QCursor> selectClonePointCursor_;
    double brushRadius_ = 0;
    double softness_ = 0;
    double opacity_ = 0;
    std::optional<QCursor> brushCursor_;
    std::unique_ptr<VXApplicationEventMonitor> monitor_;
    ns::Point clonePoint_;
    ns::Point stampPoint_;
    ns::Point currentPosition_;
    ns::Rect workingRegion_;

    float eventPressure_ = 1.0f;
    bool tabletDown_ = false;
    uint64_t offsetPerform_ = 0;
    std::optional<bool> keyOverride_;
    QPointer<QWidget> observedWindow_;
    std::vector<ns::Observation> observations_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
