#pragma once

#include <QCursor>
#include <QImage>
#include <cstdint>

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXSliderValues.h"
#include "Platform/AppKit/Event.h"
#include "Platform/VXClasses/VXAbstractModel.h"

inline constexpr VXSliderValues VXBrushSizeValues{5, 200, 50};
inline constexpr VXSliderValues VXBrushSoftnessValues{0, 100, 100};
inline constexpr VXSliderValues VXBrushOpacityValues{0, 100, 100};

// The settings objects of the painting and editing tools, as the app state keeps them; the app
// state hands them the modifier-key and pen-proximity events while their mode is current.
class VXToolEventSettings {
public:
    virtual ~VXToolEventSettings() = default;
    virtual void flagsChanged(const ns::Event&) {}
    virtual void proximityChanged(const ns::Event&) {}
};

// What every round brush has: radius (view points), softness and opacity (percent), each held to
// its range by the setters, and the pen-pressure switches. Starts at the defaults, silently.
class VXBaseSettings : public VXAbstractModel {
public:
    static constexpr uint64_t kOptionKeyMask = 0x80000;
    static constexpr uint32_t kTabletEraserDevice = 3;

    double brushRadius() const { return brushRadius_; }
    virtual void setBrushRadius(double radius);
    double softness() const { return softness_; }
    virtual void setSoftness(double softness);
    double opacity() const { return opacity_; }
    virtual void setOpacity(double opacity);

    VXSliderValues sizeValues() const { return sizeValues_; }
    void setSizeValues(VXSliderValues v) { sizeValues_ = v; }
    VXSliderValues softnessValues() const { return softnessValues_; }
    void setSoftnessValues(VXSliderValues v) { softnessValues_ = v; }
    VXSliderValues opacityValues() const { return opacityValues_; }
    void setOpacityValues(VXSliderValues v) { opacityValues_ = v; }

    bool penAdjustRadius() const { return penAdjustRadius_; }
    void setPenAdjustRadius(bool v) { penAdjustRadius_ = v; }
    bool penAdjustOpacity() const { return penAdjustOpacity_; }
    void setPenAdjustOpacity(bool v) { penAdjustOpacity_ = v; }

    // Radius, opacity and softness back to their defaults, through the setters.
    void resetSettings();
    virtual bool isEraseBrush() const { return false; }

    // The arrows are shown while a size, softness or opacity control is dragged.
    QCursor currentBrushCursorInAdjustMode(bool adjust) const;
    QCursor currentBrushCursor() const { return currentBrushCursorInAdjustMode(false); }
    // The option bar's brush icon: 100 × 100 pixels shown at 11 × 11 points; orange when pushed.
    QImage brushImagePushed(bool pushed) const;

protected:
    // Stores v held to [min, max] of the range; false when v equals the stored value.
    static bool store(double& field, double v, VXSliderValues range);

    double brushRadius_ = double(VXBrushSizeValues.def);
    double softness_ = double(VXBrushSoftnessValues.def);
    double opacity_ = double(VXBrushOpacityValues.def);
    VXSliderValues sizeValues_ = VXBrushSizeValues;
    VXSliderValues softnessValues_ = VXBrushSoftnessValues;
    VXSliderValues opacityValues_ = VXBrushOpacityValues;
    bool penAdjustRadius_ = false;
    bool penAdjustOpacity_ = false;
};

// The mask brush: draws into or erases from the edited layer's mask. Option held swaps drawing
// and erasing, the pen's eraser end inverts the state while it is near the tablet.
class VXBrushSettings : public VXBaseSettings, public VXToolEventSettings {
public:
    // 0 draw, 1 erase, 2 not drawing.
    int64_t drawState() const { return drawState_; }
    // Announced also when the state stays.
    void setDrawState(int64_t state);
    bool showMask() const { return showMask_; }
    void setShowMask(bool show);
    bool altPressed() const { return altPressed_; }
    void setAltPressed(bool pressed);
    bool tabletEraserActivated() const { return tabletEraserActivated_; }
    void setTabletEraserActivated(bool v) { tabletEraserActivated_ = v; }

    // A request equal to the stored value changes nothing; any other is held to its range and
    // announced, even when holding leaves the value as it was.
    void setBrushRadius(double radius) override;
    void setSoftness(double softness) override;
    void setOpacity(double opacity) override;

    bool isBrushRadiusMin() const;
    bool isBrushRadiusMax() const;
    bool isSoftnessMin() const { return softness_ == double(softnessValues_.min); }
    bool isSoftnessMax() const { return softness_ == double(softnessValues_.max); }
    bool isEraseBrush() const override { return (drawState_ == 1) != tabletEraserActivated_; }

    void flagsChanged(const ns::Event& event) override;
    void proximityChanged(const ns::Event& event) override;
    // ±1: 6 points of radius, 10 of softness, 1 of opacity.
    void changeBrushRadiusWithStep(double step);
    void changeSoftnessWithStep(double step);
    void changeOpacityWithStep(double step);
    // Whether Option is down now, from the keyboard rather than an event.
    static bool optionKeyPressed();

private:
    void postValueChange();

    int64_t drawState_ = 0;
    bool showMask_ = false;
    bool altPressed_ = false;
    bool tabletEraserActivated_ = false;
};
