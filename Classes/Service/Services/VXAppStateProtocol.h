/*
 * Declares the interface through which other code reads a document's current, source and target
 * mode and drives a transition: start one, hold it with a retain, let it go on with a release, or
 * cancel it.
 */
#pragma once

#include <string>

#include "Classes/Service/Services/VXModeService.h"
#include "Platform/VXClasses/VXObject.h"

// A document's mode, its transitions and its tool and panel state.
class VXAppStateProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXAppStateProtocol";

    virtual VXMode currentMode() const = 0;
    virtual VXMode fromMode() const = 0;
    virtual VXMode toMode() const = 0;
    virtual void transitStart(VXMode mode) = 0;
    virtual void transitStartWithRelease(VXMode mode) = 0;
    virtual void transitRetain(const std::string& label) = 0;
    virtual void transitRelease(const std::string& label) = 0;
    virtual void transitCancel() = 0;
};
