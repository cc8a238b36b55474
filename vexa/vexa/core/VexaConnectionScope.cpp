#include <vexa/core/VexaConnectionScope.h>

#include <algorithm>

namespace vexa {
namespace detail {

namespace {
// Connections whose slot runs on this thread right now, innermost last.
thread_local std::vector<const VexaConnection*> tCalling;
}  // namespace

VexaConnection::Call::Call(VexaConnection& c) : lock_(c.calls_) {
    if (c.connected()) {
        live_ = true;
        tCalling.push_back(&c);
    } else {
        lock_.unlock();
    }
}

VexaConnection::Call::~Call() {
    if (live_) tCalling.pop_back();
}

void VexaConnection::disconnect() noexcept {
    connected_.store(false, std::memory_order_release);
    scope_.store(nullptr);
    // Waiting for our own call would never end; the caller's own slot is finishing anyway.
    if (std::find(tCalling.begin(), tCalling.end(), this) != tCalling.end()) return;
    std::unique_lock wait(calls_);
}

}  // namespace detail

void VexaConnectionScope::disconnectAll() noexcept {
    std::vector<std::shared_ptr<detail::VexaConnection>> ending;
    {
        std::lock_guard lock(mutex_);
        ending.swap(connections_);
    }
    for (const auto& c : ending) c->disconnect();
}

std::size_t VexaConnectionScope::connectionCount() const {
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(connections_.begin(), connections_.end(),
                                     [](const auto& c) { return c->connected(); }));
}

void VexaConnectionScope::attach(std::shared_ptr<detail::VexaConnection> connection) {
    std::lock_guard lock(mutex_);
    std::erase_if(connections_, [](const auto& c) { return !c->connected(); });
    connections_.push_back(std::move(connection));
}

}  // namespace vexa
