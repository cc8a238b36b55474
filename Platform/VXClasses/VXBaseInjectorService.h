#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/VXClasses/VXObject.h"

// Base of the injectors that map interfaces to classes. On its own it knows the classes that
// were bound to an interface here; the injectors above it add their tables.
class VXBaseInjectorService {
public:
    virtual ~VXBaseInjectorService() = default;

    // The name of the class bound to the interface, or nothing.
    static std::optional<std::string> resolveImplementationClassForProtocol(const VXProtocol& protocol);
    // Binds (or, with an empty name, unbinds) a class to an interface.
    static void bindImplementationClass(const VXProtocol& protocol, const std::string& className);
    // A new object of the resolved class, or nothing.
    static std::shared_ptr<VXObject> makeInstanceByProtocol(const VXProtocol& protocol);
};
