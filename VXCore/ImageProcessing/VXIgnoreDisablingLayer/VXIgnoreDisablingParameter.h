#pragma once

#include "VXCore/ImageProcessing/VXIPParameter.h"

class VXIgnoreDisablingEffectParameterProtocol {
public:
    virtual ~VXIgnoreDisablingEffectParameterProtocol() = default;
    virtual bool ignoreDisabling() const = 0;
    virtual void setIgnoreDisabling(bool ignore) = 0;
};

// A parameter of a layer that is never switched off in the library: while the layer is disabled
// the value is parked at the default (so the library sees a neutral effect) and the user's value
// is kept aside, shown, and brought back on enabling.
class VXIgnoreDisablingParameter : public VXIPParameter, public VXIgnoreDisablingEffectParameterProtocol {
public:
    bool ignoreDisabling() const override { return ignoreDisabling_; }
    void setIgnoreDisabling(bool ignore) override;
    void validateVisibleValue();
    double visibleValue() const override { return ignoreDisabling_ ? restoredValue_ : value(); }
    double restoredValue() const { return restoredValue_; }
    void setRestoredValue(double value) { restoredValue_ = value; }

private:
    bool ignoreDisabling_ = false;
    double restoredValue_ = 0;
};
