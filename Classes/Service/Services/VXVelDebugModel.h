#pragma once

#include "Platform/Foundation/Geometry.h"
#include "Platform/VXClasses/VXAbstractModel.h"

class VXVelDebugModel;

// Hears the tuning model's changes, one method per value.
class VXVelDebugModelObservingProtocol : public virtual VXModelObserver {
public:
    virtual void debugModelDidChangeEnableLowResFlag(VXVelDebugModel&) {}
    virtual void debugModelDidChangeShowDevelopFiltersFlag(VXVelDebugModel&) {}
    virtual void debugModelDidChangeShowFPSFlag(VXVelDebugModel&) {}
    virtual void debugModelDidChangeFastRAWFlag(VXVelDebugModel&) {}
    virtual void debugModelDidChangeLowResRetinaScale(VXVelDebugModel&) {}
    virtual void debugModelDidChangeLowResNonRetinaScale(VXVelDebugModel&) {}
    virtual void debugModelDidChangeMinSideLength(VXVelDebugModel&) {}
    virtual void debugModelDidChangeMaxSideLength(VXVelDebugModel&) {}
};

inline constexpr const char* kVXVelDebugStoreKey = "kVXVelDebugStoreKey";
// The keys inside that entry.
inline constexpr const char* kVXVelDebugEnableLowResKey = "kVXVelDebugEnableLowResKey";
inline constexpr const char* kVXVelDebugShowDevelopFiltersKey = "kVXVelDebugShowDevelopFiltersKey";
inline constexpr const char* kVXVelDebugLowResRetinaScaleKey = "kVXVelDebugLowResRetinaScaleKey";
inline constexpr const char* kVXVelDebugLowResNonRetinaScaleKey = "kVXVelDebugLowResNonRetinaScaleKey";
inline constexpr const char* kVXVelDebugMinSideLengthKey = "kVXVelDebugMinSideLengthKey";
inline constexpr const char* kVXVelDebugMaxSideLengthKey = "kVXVelDebugMaxSideLengthKey";

// The preview tuning of one document: whether quick low-resolution renders are used, at which
// fraction of full quality, and the side bounds of a reduced request. Every document's model
// shares one user-defaults entry, read when the model is made and written on each change (the
// FPS and fast-raw flags are not stored). Main thread only.
class VXVelDebugModel : public VXAbstractModel {
public:
    static constexpr double kDefaultLowResRetinaScale = double(0.6f);
    static constexpr double kDefaultLowResNonRetinaScale = double(0.85f);
    static constexpr double kDefaultMinSideLength = 200.0;
    static constexpr double kDefaultMaxSideLength = 20000.0;

    // Restores the stored values (the defaults, stored at once, when there are none).
    VXVelDebugModel();

    bool enableLowRes() const { return enableLowRes_; }
    void setEnableLowRes(bool v);
    bool showDevelopFilters() const { return showDevelopFilters_; }
    void setShowDevelopFilters(bool v);
    bool showFPS() const { return showFPS_; }
    void setShowFPS(bool v);
    bool fastRAWOpeningEnabled() const { return fastRAWOpeningEnabled_; }
    void setFastRAWOpeningEnabled(bool v);
    double lowresRetinaScale() const { return lowresRetinaScale_; }
    void setLowresRetinaScale(double v);
    double lowresNonRetinaScale() const { return lowresNonRetinaScale_; }
    void setLowresNonRetinaScale(double v);
    double minSideLength() const { return minSideLength_; }
    void setMinSideLength(double v);
    double maxSideLength() const { return maxSideLength_; }
    void setMaxSideLength(double v);

    // The stored values back to their defaults; the FPS and fast-raw flags stay.
    void resetToDefault();
    void storeInUserDefaults() const;
    void restoreFromUserDefaults();

    // A reduced request's size: a shorter side below the minimum is enlarged to it, then a
    // longer side above the maximum is brought down to it. A size with a zero side is returned
    // as it is; a bound of zero or less counts as its default.
    ns::Size properSizeFromSize(ns::Size size) const;

private:
    bool setDouble(double& field, double v);

    bool enableLowRes_ = true;
    bool showDevelopFilters_ = false;
    bool showFPS_ = false;
    bool fastRAWOpeningEnabled_ = false;
    double lowresRetinaScale_ = kDefaultLowResRetinaScale;
    double lowresNonRetinaScale_ = kDefaultLowResNonRetinaScale;
    double minSideLength_ = kDefaultMinSideLength;
    double maxSideLength_ = kDefaultMaxSideLength;
};
