#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"

namespace ns {

// The object of a notification is an identity: observers filter on it and compare it with the
// objects they know; the center never owns or dereferences it.
struct Notification {
    std::string name;
    const void* object = nullptr;
    Dictionary userInfo;
};

// Keeps one observer registered: destroying it, or calling remove(), unregisters it. Once
// remove() has returned the observer is never called again, even from another thread's post
// under way (remove() waits for that call to end; a handler removing itself does not wait).
class Observation {
public:
    Observation() = default;
    ~Observation() { remove(); }
    Observation(Observation&& other) noexcept : entry_(std::move(other.entry_)) {}
    Observation& operator=(Observation&& other) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    void remove();
    bool isActive() const { return entry_ != nullptr; }

    struct Entry;

private:
    friend class NotificationCenter;
    explicit Observation(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
};

// Observers are called synchronously on the posting thread, in the order they registered.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name receives every name; a null object every object.
    [[nodiscard]] Observation addObserver(const std::string& name, const void* object, Handler handler);

    void post(const Notification& notification);
    void post(const std::string& name, const void* object, const Dictionary& userInfo = {});

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace ns
