#pragma once

#include "Platform/VXClasses/VXObject.h"

// The start screen as the main view controller obtains it: a container (its view is the screen)
// that fills its views anew when asked.
class VXOpenImageControllerProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXOpenImageControllerProtocol";
    virtual void configureController() = 0;
};
