#pragma once

#include <utility>

namespace vexa {

template <typename Signature>
class VexaDelegate;

// A callable made of an object pointer and a stub that calls one member function on it: two
// words, no allocation, comparable. The member is a template argument of the stub, so each
// bound delegate carries its own target and binding another member never redirects it.
template <typename R, typename... Args>
class VexaDelegate<R(Args...)> {
public:
    using StubFunction = R (*)(void*, Args...);

    template <typename T, R (T::*Method)(Args...)>
    struct SMemberFunctionStub {
        static R Invoke(void* object, Args... args) {
            return (static_cast<T*>(object)->*Method)(std::forward<Args>(args)...);
        }
    };

    constexpr VexaDelegate() noexcept = default;
    constexpr VexaDelegate(void* object, StubFunction stub) noexcept : object_(object), stub_(stub) {}

    // VexaDelegate<void(int)>::fromMember<&Foo::bar>(foo)
    template <auto Method, typename T>
    static VexaDelegate fromMember(T* object) noexcept {
        return VexaDelegate(object, &SMemberFunctionStub<T, Method>::Invoke);
    }

    R operator()(Args... args) const { return stub_(object_, std::forward<Args>(args)...); }
    explicit operator bool() const noexcept { return stub_ != nullptr; }
    void* object() const noexcept { return object_; }
    friend bool operator==(const VexaDelegate&, const VexaDelegate&) = default;

private:
    void* object_ = nullptr;
    StubFunction stub_ = nullptr;
};

}  // namespace vexa
