#pragma once

#include <QCursor>
#include <cstdint>
#include <mutex>

#include "Classes/Service/Services/ToolSettings/VXBaseSettings.h"
#include "Platform/Foundation/Geometry.h"

class VXAppStateService;
class VXIPLayer;


// The erase tool of one document: which marking tool is active, the marking brush's radius
// (view points), the Option-key and pen-eraser swap, the space-bar hand, and the two rectangles
// the lasso maps with. Announcements carry the settings, except the pen's cursor change.
class VXEraseSettings : public VXToolEventSettings {
public:
    // Draw modes.
    enum : int64_t { kNone = 0, kBrush = 1, kEraser = 2, kPolygon = 3, kMotion = 4 };
    static constexpr double kMinRadius = 10, kMaxRadius = 100;

    explicit VXEraseSettings(VXAppStateService* appState);

    VXAppStateService* appState() const { return appState_; }
    void setAppState(VXAppStateService* appState) { appState_ = appState; }
    int64_t drawMode() const { return drawMode_; }
    void setDrawMode(int64_t mode);
    double brushRadius() const { return brushRadius_; }
    // Not held to the range: the size controls and the steps do that.
    void setBrushRadius(double radius);
    bool isHandMode() const { return handMode_; }
    void setHandMode(bool hand);
    bool altPressed() const { return altPressed_; }
    void setAltPressed(bool pressed);
    bool tabletEraserActivated() const { return tabletEraserActivated_; }
    void setTabletEraserActivated(bool v) { tabletEraserActivated_ = v; }
    // The visible picture's frame in the canvas view, and the image region (pixels) it shows;
    // read and written whole from any thread.
    ns::Rect polygonRect() const;
    void setPolygonRect(ns::Rect rect);
    ns::Rect visibleRegion() const;
    void setVisibleRegion(ns::Rect rect);

    void showBrushMode() { setDrawMode(kBrush); }
    void showEraseMode() { setDrawMode(kEraser); }
    void showPoligonMode() { setDrawMode(kPolygon); }
    void showMotionMode() { setDrawMode(kMotion); }
    void hidePoligonMode() { setDrawMode(kBrush); }
    void resetSettings();
    // Has the canvas build its cursor again.
    void invalidateCursor();

    bool isEraseBrush() const { return (drawMode_ == kEraser) != tabletEraserActivated_; }
    static bool optionKeyPressed();
    bool isEraseBrushRadiusMin() const { return brushRadius_ == kMinRadius; }
    bool isEraseBrushRadiusMax() const { return brushRadius_ == kMaxRadius; }
    QCursor eraseCursorInEraseMode() const { return eraseCursorInEraseModeForAdjustMode(false); }
    QCursor eraseCursorInEraseModeForAdjustMode(bool adjust) const;
    // The eraser needs a mask to take marks from.
    void prepareMaskOfLayer(VXIPLayer* layer) const;

    // Only for the brush and the eraser.
    void flagsChanged(const ns::Event& event) override;
    void proximityChanged(const ns::Event& event) override;
    // 6 points of radius a step, held to [10, 100].
    void changeEraseBrushRadiusWithStep(int64_t step);

private:
    VXAppStateService* appState_;
    int64_t drawMode_ = kNone;
    double brushRadius_ = kMinRadius;
    bool handMode_ = false;
    bool altPressed_ = false;
    bool tabletEraserActivated_ = false;
    mutable std::mutex rectsMutex_;
    ns::Rect polygonRect_{};
    ns::Rect visibleRegion_{};
};
