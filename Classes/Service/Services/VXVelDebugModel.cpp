/*
 * Keeps a set of preview tuning values, mirrors six of them into one user-defaults entry and fits
 * a requested size to two side bounds. A setter that sees a change updates its field, writes the
 * entry and then notifies observers; the scales and side lengths leave the first two steps to
 * setDouble. Construction, restoring and resetting run through the same setters, so they write and
 * notify once per differing value. The size calculation only reads the bounds.
 */
#include "Classes/Service/Services/VXVelDebugModel.h"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/UserDefaults.h"

namespace {

// A missing key reads as false, whatever the member's default is.
bool readBool(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v && v->boolValue();
}
// Stored values come back at single precision.
double readFloat(const ns::Dictionary& d, const char* key) {
    // The defaults 0.6f and 0.85f are floats widened to double, so they survive this narrowing
    // unchanged and the setters see no difference. A double such as 0.7 comes back slightly
    // altered.
    const ns::Value* v = ns::find(d, key);
    return v ? double(v->floatValue()) : 0.0;
}
}  // namespace

// The member initialisers have already run, so stored values are compared with the defaults.
VXVelDebugModel::VXVelDebugModel() { restoreFromUserDefaults(); }

void VXVelDebugModel::setEnableLowRes(bool v) {
    if (v == enableLowRes_) return;
    // The field is assigned before the write, which reads the fields, and before the notification,
    // so an observer setting the same value again returns at the check above.
    enableLowRes_ = v;
    storeInUserDefaults();
    notifyObserversWithSelector(&VXVelDebugModelObservingProtocol::debugModelDidChangeEnableLowResFlag);
}

void VXVelDebugModel::setShowDevelopFilters(bool v) {
    if (v == showDevelopFilters_) return;
    showDevelopFilters_ = v;
    storeInUserDefaults();
    notifyObserversWithSelector(&VXVelDebugModelObservingProtocol::debugModelDidChangeShowDevelopFiltersFlag);
}

void VXVelDebugModel::setShowFPS(bool v) {
    if (v == showFPS_) return;
    showFPS_ = v;
    storeInUserDefaults();
    notifyObserversWithSelector(&VXVelDebugModelObservingProtocol::debugModelDidChangeShowFPSFlag);
}

void VXVelDebugModel::setFastRAWOpeningEnabled(bool v) {
    if (v == fastRAWOpeningEnabled_) return;
    fastRAWOpeningEnabled_ = v;
    storeInUserDefaults();
    notifyObserversWithSelector(&VXVelDebugModelObservingProtocol::debugModelDidChangeFastRAWFlag);
}

bool VXVelDebugModel::setDouble(double& field, double v) {
    // NaN on either side counts as a change, so setting NaN twice writes and notifies twice.
    if (!(field != v || std::isnan(field) || std::isnan(v))) return false;
    field = v;
    storeInUserDefaults();
    return true;
}

void VXVelDebugModel::setLowresRetinaScale(double v) {
    if (setDouble(lowresRetinaScale_, v))
        notifyObserversWithSelector(&VXVelDebugModelObservingProtocol::debugModelDidChangeLowResRetinaScale);
}

void VXVelDebugModel::setLowresNonRetinaScale(double v) {
    if (setDouble(lowresNonRetinaScale_, v))
        notifyObserversWithSelector(&VXVelDebugModelObservingProtocol::debugModelDidChangeLowResNonRetinaScale);
}

void VXVelDebugModel::setMinSideLength(double v) {
    if (setDouble(minSideLength_, v))
        notifyObserversWithSelector(&VXVelDebugModelObservingProtocol::debugModelDidChangeMinSideLength);
}

void VXVelDebugModel::setMaxSideLength(double v) {
    if (setDouble(maxSideLength_, v))
        notifyObserversWithSelector(&VXVelDebugModelObservingProtocol::debugModelDidChangeMaxSideLength);
}

void VXVelDebugModel::resetToDefault() {
    setEnableLowRes(true);
    setShowDevelopFilters(false);
    setLowresRetinaScale(kDefaultLowResRetinaScale);
    setLowresNonRetinaScale(kDefaultLowResNonRetinaScale);
    setMinSideLength(kDefaultMinSideLength);
    setMaxSideLength(kDefaultMaxSideLength);
}

// Each write replaces the whole entry with this model's current six values, not just the changed
// one.
void VXVelDebugModel::storeInUserDefaults() const {
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    defaults.setObject(kVXVelDebugStoreKey, ns::Dictionary{
                                                {kVXVelDebugEnableLowResKey, enableLowRes_},
                                                {kVXVelDebugShowDevelopFiltersKey, showDevelopFilters_},
                                                {kVXVelDebugLowResRetinaScaleKey, lowresRetinaScale_},
                                                {kVXVelDebugLowResNonRetinaScaleKey, lowresNonRetinaScale_},
                                                {kVXVelDebugMinSideLengthKey, minSideLength_},
                                                {kVXVelDebugMaxSideLengthKey, maxSideLength_},
                                            });
    defaults.synchronize();
}

void VXVelDebugModel::restoreFromUserDefaults() {
    const auto stored = ns::UserDefaults::standardUserDefaults().dictionaryForKey(kVXVelDebugStoreKey);
    if (!stored) {
        // Nothing changes on a fresh model, so the setters would not write: store explicitly.
        resetToDefault();
        storeInUserDefaults();
        return;
    }
    // The setters below rewrite the entry while later fields still hold their old values, so the
    // reading goes on from this copy.
    const ns::Dictionary d = *stored;
    setEnableLowRes(readBool(d, kVXVelDebugEnableLowResKey));
    setShowDevelopFilters(readBool(d, kVXVelDebugShowDevelopFiltersKey));
    setLowresRetinaScale(readFloat(d, kVXVelDebugLowResRetinaScaleKey));
    setLowresNonRetinaScale(readFloat(d, kVXVelDebugLowResNonRetinaScaleKey));
    setMinSideLength(readFloat(d, kVXVelDebugMinSideLengthKey));
    setMaxSideLength(readFloat(d, kVXVelDebugMaxSideLengthKey));
}

ns::Size VXVelDebugModel::properSizeFromSize(ns::Size size) const {
    const double w = size.width, h = size.height;
    // Written as negations so that NaN is returned untouched too; past this line the division by
    // the shorter side cannot be by zero.
    if (!(w > 0.0) || !(h > 0.0)) return size;
    const double minSide = minSideLength_ > 0.0 ? minSideLength_ : kDefaultMinSideLength;
    const double maxSide = maxSideLength_ > 0.0 ? maxSideLength_ : kDefaultMaxSideLength;
    double w1 = w, h1 = h;
    const double shorter = std::min(w, h);
    // With a minimum of 200, 100 × 400 gets k = 2 and becomes 200 × 800; one factor for both sides
    // keeps the proportions.
    if (minSide > shorter) {
        const double k = minSide / shorter;
        w1 *= k;
        h1 *= k;
    }
    // The bound applies to the enlarged size, so the result never exceeds it.
    const double longer = std::max(w1, h1);
    // The maximum wins over the minimum: with 200 and 20000, 50 × 8000 is enlarged to 200 × 32000,
    // then f = 0.625 gives 125 × 20000.
    if (longer > maxSide) {
        const double f = maxSide / longer;
        w1 *= f;
        h1 *= f;
    }
    return {w1, h1};
}
