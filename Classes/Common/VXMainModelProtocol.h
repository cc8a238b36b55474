#pragma once

#include "Platform/VXClasses/VXObject.h"

// The document as its controllers see it (their main model).
class VXMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXMainModelProtocol";
};
