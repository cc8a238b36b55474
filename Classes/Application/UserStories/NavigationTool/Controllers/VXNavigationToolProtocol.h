#pragma once

#include <memory>

#include "Classes/Common/VXContentProtocol.h"

// Told by the tool palette; nothing is asked of it yet.
class VXNavigationToolOutProtocol {
public:
    virtual ~VXNavigationToolOutProtocol() = default;
};

// What a window asks of the tool palette beyond its view and document.
class VXNavigationToolInProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXNavigationToolInProtocol";
};

// The tool palette as the injector makes it.
class VXNavigationToolProtocol : public VXNavigationToolInProtocol {
public:
    static constexpr const char* protocolName = "VXNavigationToolProtocol";
    virtual std::shared_ptr<VXNavigationToolOutProtocol> delegate() const = 0;
    // Only stored (weakly).
    virtual void setDelegate(const std::shared_ptr<VXNavigationToolOutProtocol>& delegate) = 0;
};
