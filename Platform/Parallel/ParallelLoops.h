#pragma once

#include <concepts>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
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

class HandOver {
public:
#if defined(__SANITIZE_THREAD__)
    HandOver() { __tsan_release(&start_); }
    ~HandOver() { __tsan_acquire(&done_); }
    void bodyBegins() const { __tsan_acquire(const_cast<char*>(&start_)); }
    void bodyEnds() const { __tsan_release(const_cast<char*>(&done_)); }
    // A reduction reads what finished bodies wrote.
    void joinBegins() const { __tsan_acquire(const_cast<char*>(&done_)); }

private:
    char start_ = 0, done_ = 0;
#else
    void bodyBegins() const {}
    void bodyEnds() const {}
    void joinBegins() const {}
#endif
};

// tbb::parallel_for(range, body[, partitioner]).
template <typename Range, typename Body, typename... Partitioner>
    requires std::invocable<const Body&, const Range&>
void parallelFor(const Range& range, const Body& body, Partitioner&&... partitioner) {
    const HandOver handOver;
    tbb::parallel_for(
        range,
        [&](const Range& r) {
            handOver.bodyBegins();
            body(r);
            handOver.bodyEnds();
        },
        partitioner...);
}

// tbb::parallel_for(first, last, perIndex).
template <typename Index, typename Body>
void parallelFor(Index first, Index last, const Body& perIndex) {
    const HandOver handOver;
    tbb::parallel_for(first, last, [&](Index i) {
        handOver.bodyBegins();
        perIndex(i);
        handOver.bodyEnds();
    });
}

// tbb::parallel_reduce(range, identity, body, reduction).
template <typename Range, typename Value, typename Body, typename Reduction>
Value parallelReduce(const Range& range, const Value& identity, const Body& body, const Reduction& reduction) {
    const HandOver handOver;
    return tbb::parallel_reduce(
        range, identity,
        [&](const Range& r, const Value& value) {
            handOver.bodyBegins();
            Value result = body(r, value);
            handOver.bodyEnds();
            return result;
        },
        [&](const Value& a, const Value& b) {
            handOver.joinBegins();
            Value result = reduction(a, b);
            handOver.bodyEnds();
            return result;
        });
}

// tbb::parallel_invoke(f...).
template <typename... F>
void parallelInvoke(const F&... f) {
    const HandOver handOver;
    tbb::parallel_invoke([&] {
        handOver.bodyBegins();
        f();
        handOver.bodyEnds();
    }...);
}

// tbb::parallel_invoke(f, g, context).
template <typename F, typename G>
void parallelInvoke(const F& f, const G& g, tbb::task_group_context& context) {
    const HandOver handOver;
    tbb::parallel_invoke(
        [&] {
            handOver.bodyBegins();
            f();
            handOver.bodyEnds();
        },
        [&] {
            handOver.bodyBegins();
            g();
            handOver.bodyEnds();
        },
        context);
}

}  // namespace loops
