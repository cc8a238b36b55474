#pragma once

#include <atomic>
#include <memory>

namespace vexa {

// Cancel flags are plain shared booleans in the reading interface; the requester writes them
// while decoders poll them on other threads, so every access goes through an atomic view.
inline void requestCancel(const std::shared_ptr<bool>& flag) {
    if (flag) std::atomic_ref<bool>(*flag).store(true, std::memory_order_relaxed);
}
inline bool isCancelRequested(const std::shared_ptr<bool>& flag) {
    return flag && std::atomic_ref<bool>(*flag).load(std::memory_order_relaxed);
}

}  // namespace vexa
