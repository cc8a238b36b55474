#pragma once

#include <string>

#include "Classes/Common/VXOnboardingViewControllerProtocol.h"
#include "Classes/Common/VXViewController.h"
#include "Platform/Foundation/Value.h"

// The base of the onboarding screens. It remembers, across launches and across the
// application and its Photos extension, whether the tour has been shown ("settings.plist" in
// the shared container), and ends the tour by loading the document's image, or by the
// screen's own path for a new user when the document has none.
class VXOnboardingViewController : public VXViewController, public VXOnboardingViewControllerProtocol {
public:
    using VXViewController::VXViewController;

    static std::string settingsPlistPath();
    // Empty when the file is missing or is not a dictionary.
    static ns::Dictionary savedSettings();
    // Atomic; a failed write leaves the previous file and is not reported.
    static void setSavedSettings(const ns::Dictionary& settings);
    static bool savedOnboardingAlreadyShown();
    bool onboardingAlreadyShown() const override { return savedOnboardingAlreadyShown(); }
    // Marks the tour as shown, keeping every other key.
    static void setOnboardingAlreadyShown();

    static constexpr const char* kOnboardingAlreadyShownKey = "onboardingAlreadyShown";

    // A document without a way to load (not a document) ends nothing.
    void startTransitFromOnboarding() override;
    virtual void newUserTransitFromOnboarding() = 0;
};
