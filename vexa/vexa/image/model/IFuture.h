#pragma once

namespace vexa {

// What an owner needs to wait for a pending background result without knowing its type.
class IFutureBase {
public:
    virtual ~IFutureBase() = default;
    virtual bool valid() const = 0;
    // Blocks until the result is there; rethrows what the task threw.
    virtual void wait() = 0;
};

// A result that a background task delivers later. get() waits for it.
template <typename T>
class IFuture : public IFutureBase {
public:
    virtual T get() = 0;
};

}  // namespace vexa
