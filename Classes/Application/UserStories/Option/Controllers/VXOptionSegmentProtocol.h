#pragma once

#include "Platform/VXClasses/VXObject.h"

// The option-bar slot of a document window, as the injector hands it out. Its object is also a
// VXContainerProtocol (through its view controller base), which is how the window places it.
class VXOptionSegmentProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXOptionSegmentProtocol";
};
