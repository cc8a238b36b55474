#pragma once

#include "Platform/VXClasses/VXObject.h"

// The first-run screen (the user-level chooser or the tour), as the document asks about it
// before it loads and as its window ends it.
class VXOnboardingViewControllerProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXOnboardingViewControllerProtocol";
    virtual bool onboardingAlreadyShown() const = 0;
    virtual void startTransitFromOnboarding() = 0;
};
