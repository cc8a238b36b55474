#pragma once

#include <QCursor>
#include <cstdint>
#include <memory>

#include "Classes/Service/Services/ToolSettings/VXFilterSettings.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/NotificationCenter.h"

inline constexpr const char* kVXDodgeBurnStateDidChangeNotification = "VXDodgeBurnStateDidChangeNotification";
inline constexpr const char* kVXDodgeBurnStrengthDidChangeNotification = "VXDodgeBurnStrengthDidChangeNotification";

// One step of a dodge-and-burn stroke as the canvas reports it.
struct VXDodgeBurnStrokeValues {
    // 0 begins, 1 paints a dab at the point, 2 ends.
    uint64_t state = 0;
    // Relative to the canvas, as for mask strokes.
    ns::Point point{};
    // The preview's zoom (view points per image pixel).
    double scale = 1;
    // Of the image being edited, in pixels.
    ns::Size canvasSize{};
    char lowRes = 0;
};

// The dodge-and-burn brush: three painting states (erase, lighten, darken), each remembering its
// own radius (view points), strength and softness (percent), and the painted layer, the last
// sub-layer of the dodge-and-burn adjustment layer, whose mask starts at a neutral 0.5. A preset
// set on any layer of the same document resets that mask. Main thread.
class VXDodgeBurnSettings : public VXFilterSettings {
public:
    enum : uint64_t { kErase = 0, kDodge = 1, kBurn = 2 };

    VXDodgeBurnSettings();
    ~VXDodgeBurnSettings() override;

    // The painted layer; null without a layer or sub-layers.
    std::shared_ptr<VXIPLayer> dodgeBurnLayer() const;

    uint64_t state() const { return state_; }
    // Loads the state's remembered values; announced also when the state stays.
    void setState(uint64_t state);
    double brushRadius() const { return brushRadius_; }
    void setBrushRadius(double radius);
    double strength() const { return strength_; }
    void setStrength(double strength);
    double softness() const { return softness_; }
    void setSoftness(double softness);

    double dodgeRadius = 50, burnRadius = 50, eraseRadius = 50;
    double dodgeStrength = 50, burnStrength = 50;
    double dodgeSoftness = 100, burnSoftness = 100, eraseSoftness = 100;
    double strengthForState(uint64_t state) const;
    double radiusForState(uint64_t state) const;
    double softnessForState(uint64_t state) const;

    bool isBrushRadiusMin() const { return brushRadius_ == kMinRadius; }
    bool isBrushRadiusMax() const { return brushRadius_ == kMaxRadius; }
    bool isSoftnessMin() const { return softness_ == 0; }
    bool isSoftnessMax() const { return softness_ == 100; }
    // Steps of 6 points of radius, 5 of strength (not while erasing) and 10 of softness.
    void changeBrushRadiusWithStep(int64_t step);
    void changeStrengthWithStep(int64_t step);
    void changeSoftnessWithStep(int64_t step);
    // A plus sign while lightening, a minus while darkening, a plain circle while erasing.
    QCursor dodgeBurnCursor() const;

    // Gives the painted layer its neutral mask unless it has one.
    void prepareDodgeLayer();
    // Back to the neutral mask with the adjustment layer off.
    void resetDodgeBurnMask();
    void updateWithValues(const VXDodgeBurnStrokeValues& values);

    static constexpr double kMinRadius = 5, kMaxRadius = 200;
    // The radius a dab takes: relative to the shorter canvas side at the zoom, in single
    // precision; 0 when the canvas or the zoom gives it no size.
    static double relativeBrushRadius(double radius, ns::Size canvasSize, double scale);

private:
    // Whether the posted layer is in the document of the dodge-and-burn layer.
    bool isLayerOfThisDocument(const void* object) const;
    void post(const char* name);
    void fillNeutralMask(VXIPLayer& painted);
    double* rememberedRadius();
    double* rememberedSoftness();

    uint64_t state_ = kDodge;
    double brushRadius_ = 50;
    double strength_ = 50;
    double softness_ = 100;
    ns::Observation presetObservation_;
};
