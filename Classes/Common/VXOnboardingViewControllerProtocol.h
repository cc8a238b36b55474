#pragma once

#include "Platform/VXClasses/VXObject.h"

// The first-run tour, as a document asks about it before it loads.
class VXOnboardingViewControllerProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXOnboardingViewControllerProtocol";
    virtual bool onboardingAlreadyShown() const = 0;
};
