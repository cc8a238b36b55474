#pragma once

#include <memory>
#include <string>

#include "Platform/VXClasses/VXObject.h"

class VXAppStateService;

// What the onboarding screens ask of a document: the image it was opened with, and loading it
// once the tour ends. The document implements it.
class VXOnboardingMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXOnboardingMainModelProtocol";

    // Empty when the document has no image yet.
    virtual std::string originalImagePath() const = 0;
    virtual void loadModel() = 0;
    // The mode machine the screens leave through; nothing for a document without one.
    virtual std::shared_ptr<VXAppStateService> appState() { return nullptr; }
};
