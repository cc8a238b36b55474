#pragma once

#include "Platform/VXClasses/VXObject.h"

// The free-transform bar as the slot knows it: a container (through its view controller base)
// with no operations of its own.
class VXTransformModeProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXTransformModeProtocol";
};
