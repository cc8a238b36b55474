#pragma once

#include <algorithm>
#include <concepts>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

// The one way this code hands work to oneTBB: the image library's loops, the stand-ins below it
// and the framework's pixel work all call these instead of tbb::parallel_for and its kin. They
// take the same arguments and split the same way.
//
// Debian's oneTBB is not built with the thread sanitizer, so the hand-over of a body to the
// pool's workers, and of their writes back to the caller, happens inside an uninstrumented
// library. Under the sanitizer these marks state that order, and only it: the bodies stay
// unordered among themselves, so a race between two of them is still reported. Nothing at all
// in other builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace loops {

namespace detail {

#if defined(__SANITIZE_THREAD__)
inline void acquire(const void* address) { __tsan_acquire(const_cast<void*>(address)); }
inline void release(const void* address) { __tsan_release(const_cast<void*>(address)); }
#else
inline void acquire(const void*) {}
inline void release(const void*) {}
#endif

// The way back: a finished body's writes to the caller.
class HandOver {
public:
    HandOver() = default;
    HandOver(const HandOver&) = delete;
    ~HandOver() { acquire(&done_); }
    void bodyEnds() const { release(&done_); }

private:
    char done_ = 0;
};

// What oneTBB is given in place of a body: two pointers, to the body and to the loop's hand-over.
// oneTBB copies a loop's body into its tasks, on the caller and on workers that split a range,
// and recycles a finished task's memory for its next tasks and tree nodes on any thread, both
// inside its own library. So each copy marks its words when made and when gone, and a reader, a
// new copy and oneTBB's own atomics later placed there take those marks first: a copy is read as
// it was written, the body as the caller left it, and recycled memory after its last use.
template <typename F>
class Handed {
public:
    Handed(const F& f, const HandOver& handOver) : f_(&f), handOver_(&handOver) { marks(); }
    Handed(const Handed& other) : f_((takes(), other.takes(), other.f_)), handOver_(other.handOver_) { marks(); }
    Handed& operator=(const Handed&) = delete;
    ~Handed() { marks(); }

    template <typename... Args>
    decltype(auto) operator()(Args&&... args) const {
        takes();
        const Ends ends{*handOver_};
        return (*f_)(std::forward<Args>(args)...);
    }

private:
    struct Ends {
        const HandOver& handOver;
        ~Ends() { handOver.bodyEnds(); }
    };
    void marks() const {
        release(&f_);
        release(&handOver_);
    }
    void takes() const {
        acquire(&f_);
        acquire(&handOver_);
    }
    const F* f_;
    const HandOver* handOver_;
};

// oneTBB keeps a loop's wait node and context on the caller's stack: its workers read them
// before they run a body and count the node down with atomics after their last, and the caller
// learns they are done inside the library. So the loop runs in a frame of its own, and the stack
// below that frame's top is handed over like a body: marked before the loop, so a worker reads
// those words after the caller's last use of them, and taken back after it, before the caller
// uses them again (the marks the workers' atomics left there: the wait node's, and those of
// loops nested in bodies the caller ran itself).
#if defined(__SANITIZE_THREAD__)
class SharedStack {
public:
    explicit SharedStack(const void* frame) : top_(static_cast<const char*>(frame)) { each(release); }
    SharedStack(const SharedStack&) = delete;
    ~SharedStack() { each(acquire); }

private:
    template <typename Mark>
    void each(Mark mark) const {
        for (const char* at = top_ - kDepth; at < top_; at += alignof(int)) mark(at);
    }
    // oneTBB's frames between this one and its library: a few hundred bytes each.
    static constexpr long kDepth = 4096;
    const char* top_;
};

template <typename Call>
[[gnu::noinline]] decltype(auto) inFrameOfItsOwn(const Call& call) {
    const SharedStack shared(__builtin_frame_address(0));
    return call();
}
#else
template <typename Call>
decltype(auto) inFrameOfItsOwn(const Call& call) {
    return call();
}
#endif

}  // namespace detail

// tbb::parallel_for(range, body[, partitioner]).
template <typename Range, typename Body, typename... Partitioner>
    requires std::invocable<const Body&, const Range&>
void parallelFor(const Range& range, const Body& body, Partitioner&&... partitioner) {
    const detail::HandOver handOver;
    detail::inFrameOfItsOwn(
        [&] { tbb::parallel_for(range, detail::Handed<Body>(body, handOver), partitioner...); });
}

// tbb::parallel_for(first, last, perIndex).
template <typename Index, typename Body>
void parallelFor(Index first, Index last, const Body& perIndex) {
    const detail::HandOver handOver;
    detail::inFrameOfItsOwn([&] { tbb::parallel_for(first, last, detail::Handed<Body>(perIndex, handOver)); });
}

// tbb::parallel_reduce(range, identity, body, reduction) over a blocked range, the joins made
// in order on the calling thread: the range is cut into a few parts a thread, each folded by a
// body through parallelFor. oneTBB's own reduction hands its values and tree nodes between
// threads inside its library, where the thread sanitizer cannot follow them; the parts here
// travel as a loop's results do. Our reductions are a few per picture (extremes, a best match).
template <typename T, typename Value, typename Body, typename Reduction>
Value parallelReduce(const tbb::blocked_range<T>& range, const Value& identity, const Body& body,
                     const Reduction& reduction) {
    const size_t n = range.size();
    if (n == 0) return identity;
    const size_t grain = std::max<size_t>(1, range.grainsize());
    const size_t most = 4 * size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
    const size_t count = std::clamp<size_t>(n / grain, 1, most);
    std::vector<std::optional<Value>> parts(count);
    parallelFor(size_t(0), count, [&](size_t c) {
        const T first = T(range.begin() + (n * c) / count), last = T(range.begin() + (n * (c + 1)) / count);
        parts[c].emplace(body(tbb::blocked_range<T>(first, last, range.grainsize()), identity));
    });
    Value value = std::move(*parts[0]);
    for (size_t c = 1; c < count; ++c) value = reduction(value, *parts[c]);
    return value;
}

// The lowest and highest of `count` floats, (+inf, -inf) for none. NaN is passed over, as
// the running extremes come first to std::min and std::max.
inline std::pair<float, float> extremes(const float* values, size_t count) {
    using Range = std::pair<float, float>;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    return parallelReduce(
        tbb::blocked_range<size_t>(0, count, 1), Range(kInf, -kInf),
        [&](const tbb::blocked_range<size_t>& r, Range m) {
            for (size_t i = r.begin(); i != r.end(); ++i) {
                m.first = std::min(m.first, values[i]);
                m.second = std::max(m.second, values[i]);
            }
            return m;
        },
        [](Range a, const Range& b) { return Range(std::min(a.first, b.first), std::max(a.second, b.second)); });
}

// tbb::parallel_invoke(f...).
template <typename... F>
void parallelInvoke(const F&... f) {
    const detail::HandOver handOver;
    detail::inFrameOfItsOwn([&] { tbb::parallel_invoke(detail::Handed<F>(f, handOver)...); });
}

// tbb::parallel_invoke(f, g, context).
template <typename F, typename G>
void parallelInvoke(const F& f, const G& g, tbb::task_group_context& context) {
    const detail::HandOver handOver;
    detail::inFrameOfItsOwn([&] {
        tbb::parallel_invoke(detail::Handed<F>(f, handOver), detail::Handed<G>(g, handOver), context);
    });
}

}  // namespace loops
