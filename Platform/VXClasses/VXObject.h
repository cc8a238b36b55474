#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// The root of the classes that are made by name or by interface: objects made that way come
// back as this base and are cast to what the caller asked for.
class VXObject {
public:
    virtual ~VXObject() = default;
};

// Classes by name, as the platform's runtime knows them. A class registers itself once (see
// VX_REGISTER_CLASS); making an object of a name nobody registered gives nothing.
class VXClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<VXObject>()>;

    // A second registration under a name replaces the first (tests swap classes this way).
    static void registerClass(const std::string& name, Factory factory);
    static void unregisterClass(const std::string& name);
    static bool hasClass(const std::string& name);
    static std::shared_ptr<VXObject> makeInstance(const std::string& name);
    static std::vector<std::string> classNames();
};

// An interface is known by its name, as the platform compares protocols. A protocol class
// declares `static constexpr const char* protocolName`.
using VXProtocol = std::string;
template <class P>
VXProtocol protocolOf() {
    return P::protocolName;
}

// Registers the class under its own name at load time; the class needs a default constructor.
#define VX_REGISTER_CLASS(Class)                                                              \
    namespace {                                                                               \
    [[maybe_unused]] const bool vxRegistered##Class = [] {                                    \
        VXClassRegistry::registerClass(#Class, [] { return std::make_shared<Class>(); });     \
        return true;                                                                          \
    }();                                                                                      \
    }

// The identity of an object as notifications carry it: the address of the whole object, the
// same whichever base the pointer is typed as.
template <class T>
const void* vxIdentity(const T* object) {
    if constexpr (std::is_polymorphic_v<T>)
        return object ? dynamic_cast<const void*>(object) : nullptr;
    else
        return object;
}
