#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>

namespace zaze {
class curve_t;
}

namespace vexa {

// What a cached effect result was computed from: the region and the size of the source, and
// every other input the result depends on (settings as numbers, and a fingerprint of content
// that numbers cannot name). Results are reused only for keys equal in all of them.
struct ImageCacheKey {
    Rect rect;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> values;
    uint64_t content = 0;

    bool operator==(const ImageCacheKey&) const = default;
};

namespace detail {
// A private deep copy of an image argument, so the background task owns what it reads;
// other arguments pass as they are.
template <typename A>
auto captureArgument(A&& a) {
    using D = std::decay_t<A>;
    if constexpr (requires { typename D::element_type::Pixel; }) {
        using Img = std::remove_const_t<typename D::element_type>;
        return a ? std::shared_ptr<const Img>(std::make_shared<Img>(*a)) : std::shared_ptr<const Img>();
    } else {
        return D(std::forward<A>(a));
    }
}
}  // namespace detail

// The last N results of a background computation, least recently used first. A miss starts
// the computation on a thread of its own and stores its shared result at once, so concurrent
// askers of one key wait for the same run. A run that ended with an exception hands that
// exception to every waiter and is dropped when it is next asked for, so the following call
// computes again. Disabled, the cache keeps nothing and computes on the caller's arguments.
template <typename T, typename Key = ImageCacheKey, int N = 5>
class Cache {
public:
    using Result = std::shared_future<T>;

    Cache() = default;
    // Copies share the results and the lock, not the list.
    Cache(const Cache& other) {
        std::lock_guard lock(*other.mutex_);
        entries_ = other.entries_;
        enabled_ = other.enabled_;
        limit_ = other.limit_;
        mutex_ = other.mutex_;
    }
    Cache& operator=(const Cache&) = delete;

    bool enabled() const {
        std::lock_guard lock(*mutex_);
        return enabled_;
    }
    void setEnabled(bool enabled) {
        std::lock_guard lock(*mutex_);
        enabled_ = enabled;
    }
    // The same, under the name the raw developer calls.
    void setEnabledLocked(bool enabled) { setEnabled(enabled); }
    // Waiters keep their own copies of the results, so they still receive them.
    void clear() {
        Entries dropped;
        std::lock_guard lock(*mutex_);
        dropped.swap(entries_);
    }
    size_t size() const {
        std::lock_guard lock(*mutex_);
        return entries_.size();
    }
    // Keeps at most `limit` results from now on (N until set), dropping the oldest at once;
    // 0 keeps none, so every ask computes.
    void setLimit(size_t limit) {
        Entries dropped;
        std::lock_guard lock(*mutex_);
        limit_ = limit;
        while (entries_.size() > limit_) dropped.splice(dropped.end(), entries_, entries_.begin());
    }

    // The shared result of task(args...) for the key. Image arguments (shared pointers to
    // images) are deep-copied for a stored run so later changes by the caller do not reach it.
    template <typename F, typename... Args>
    Result get(const Key& key, F&& task, Args&&... args) {
        // Released after the lock: the last reference to a running result waits for its run.
        Entries dropped;
        std::lock_guard lock(*mutex_);
        if (!enabled_) {
            dropped.swap(entries_);
            return start(std::forward<F>(task), std::forward<Args>(args)...);
        }
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!(it->first == key)) continue;
            if (failed(it->second)) {
                dropped.splice(dropped.end(), entries_, it);
                break;
            }
            entries_.splice(entries_.end(), entries_, it);
            return entries_.back().second;
        }
        Result result = start(std::forward<F>(task), detail::captureArgument(std::forward<Args>(args))...);
        entries_.emplace_back(key, result);
        while (entries_.size() > limit_) dropped.splice(dropped.end(), entries_, entries_.begin());
        return result;
    }

private:
    template <typename F, typename... Args>
    static Result start(F&& task, Args&&... args) {
        return std::async(std::launch::async, std::forward<F>(task), std::forward<Args>(args)...).share();
    }
    static bool failed(const Result& r) {
        if (r.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        try {
            r.get();
            return false;
        } catch (...) {
            return true;
        }
    }

    using Entries = std::list<std::pair<Key, Result>>;

    Entries entries_;
    bool enabled_ = true;
    size_t limit_ = size_t(N);
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
};

// The last tone curve of an effect, keyed by the one value it was sampled for.
using CacheCurve = Cache<std::shared_ptr<const zaze::curve_t>, float, 1>;

}  // namespace vexa
