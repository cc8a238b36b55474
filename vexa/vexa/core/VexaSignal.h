#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <vexa/core/VexaConnectionScope.h>
#include <vexa/core/VexaDelegate.h>

namespace vexa {

// The slots of a signal, in connection order. The list is copy-on-write: emitting takes a
// snapshot under the mutex and calls without it, so connecting, disconnecting and dropping
// slots on other threads never changes the list an emission is walking.
template <typename DelegateType>
class VexaScopedConnectionManager {
public:
    VexaScopedConnectionManager() = default;
    VexaScopedConnectionManager(const VexaScopedConnectionManager&) = delete;
    VexaScopedConnectionManager& operator=(const VexaScopedConnectionManager&) = delete;

    // Disconnects every slot connected with `scope`; they leave the list at the next emission.
    void Remove(VexaConnectionScope& scope) {
        const auto list = snapshot();
        for (const Slot& s : *list)
            if (s.connection->belongsTo(&scope)) s.connection->disconnect();
    }

    // Slots in the list, connected or not yet dropped.
    std::size_t slotCount() const { return snapshot()->size(); }

protected:
    struct Slot {
        DelegateType delegate;
        std::shared_ptr<detail::VexaConnection> connection;
    };
    using SlotList = std::vector<Slot>;

    ~VexaScopedConnectionManager() {
        for (const Slot& s : *snapshot()) s.connection->disconnect();
    }

    std::shared_ptr<const SlotList> snapshot() const {
        std::lock_guard lock(mutex_);
        return slots_;
    }

    void append(DelegateType delegate, VexaConnectionScope& scope) {
        auto connection = std::make_shared<detail::VexaConnection>(&scope);
        scope.attach(connection);
        std::lock_guard lock(mutex_);
        auto list = std::make_shared<SlotList>(*slots_);
        list->push_back(Slot{delegate, std::move(connection)});
        slots_ = std::move(list);
    }

    void dropDisconnected() {
        std::lock_guard lock(mutex_);
        auto list = std::make_shared<SlotList>();
        list->reserve(slots_->size());
        for (const Slot& s : *slots_)
            if (s.connection->connected()) list->push_back(s);
        slots_ = std::move(list);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const SlotList> slots_ = std::make_shared<const SlotList>();
};

template <typename Signature>
class VexaSignal;

// Calls every connected slot, in connection order, on the emitting thread. A connection ends
// when its scope or the signal is destroyed, whichever comes first.
template <typename R, typename... Args>
class VexaSignal<R(Args...)> : public VexaScopedConnectionManager<VexaDelegate<R(Args...)>> {
    using Base = VexaScopedConnectionManager<VexaDelegate<R(Args...)>>;

public:
    using Delegate = VexaDelegate<R(Args...)>;

    void Connect(Delegate delegate, VexaConnectionScope& scope) { this->append(delegate, scope); }

    void Emit(Args... args) {
        const auto list = this->snapshot();
        bool anyDisconnected = false;
        for (const auto& slot : *list) {
            detail::VexaConnection::Call call(*slot.connection);
            if (call)
                slot.delegate(args...);
            else
                anyDisconnected = true;
        }
        if (anyDisconnected) this->dropDisconnected();
    }
};

}  // namespace vexa
