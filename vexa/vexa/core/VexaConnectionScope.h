#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace vexa {

class VexaConnectionScope;

namespace detail {

// One connection, shared by the signal's slot and the subscriber's scope, so whichever side
// goes first can end it without touching the other's memory.
class VexaConnection {
public:
    explicit VexaConnection(const VexaConnectionScope* scope) : scope_(scope) {}

    bool connected() const noexcept { return connected_.load(std::memory_order_acquire); }
    bool belongsTo(const VexaConnectionScope* scope) const noexcept { return scope_.load() == scope; }

    // Ends the connection; returns once no other thread is inside a call through it, so the
    // subscriber may be destroyed right after. A slot may end its own connection while it runs.
    void disconnect() noexcept;

    // Held around one call: the call happens only when the connection is still live, and
    // disconnect() waits for it.
    class Call {
    public:
        explicit Call(VexaConnection& c);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        explicit operator bool() const noexcept { return live_; }

    private:
        std::shared_lock<std::shared_mutex> lock_;
        bool live_ = false;
    };

private:
    std::atomic<bool> connected_{true};
    std::atomic<const VexaConnectionScope*> scope_;
    std::shared_mutex calls_;
};

}  // namespace detail

// Owned by a subscriber, as a member: every connection made with it ends when it is
// destroyed (or when the signal goes first). Destroy it before the parts of the subscriber
// that its slots use, i.e. declare it last.
class VexaConnectionScope {
public:
    VexaConnectionScope() = default;
    ~VexaConnectionScope() { disconnectAll(); }
    VexaConnectionScope(const VexaConnectionScope&) = delete;
    VexaConnectionScope& operator=(const VexaConnectionScope&) = delete;

    void disconnectAll() noexcept;
    // Live connections made with this scope.
    std::size_t connectionCount() const;
    bool empty() const { return connectionCount() == 0; }

    // Called by signals when they connect a slot with this scope.
    void attach(std::shared_ptr<detail::VexaConnection> connection);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<detail::VexaConnection>> connections_;
};

}  // namespace vexa
