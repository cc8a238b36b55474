#pragma once

#include <concepts>
#include <utility>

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

namespace detail {

#if defined(__SANITIZE_THREAD__)
inline void acquire(const void* address) { __tsan_acquire(const_cast<void*>(address)); }
inline void release(const void* address) { __tsan_release(const_cast<void*>(address)); }
#else
inline void acquire(const void*) {}
inline void release(const void*) {}
#endif

// The way back: a finished body's writes to the caller, and to a reduction that joins it.
class HandOver {
public:
    HandOver() = default;
    HandOver(const HandOver&) = delete;
    ~HandOver() { acquire(&done_); }
    void bodyEnds() const { release(&done_); }
    void joinBegins() const { acquire(&done_); }

private:
    char done_ = 0;
};

// What oneTBB is given in place of a body: two pointers, to the body and to the loop's hand-over.
// oneTBB copies a loop's body into its tasks, on the caller and on workers that split a range,
// and recycles a finished task's memory for its next tasks and tree nodes on any thread, both
// inside its own library. So each copy marks its words when made and when gone, and a reader, a
// new copy and oneTBB's own atomics later placed there take those marks first: a copy is read as
// it was written, the body as the caller left it, and recycled memory after its last use.
template <typename F, bool Joins = false>
class Handed {
public:
    Handed(const F& f, const HandOver& handOver) : f_(&f), handOver_(&handOver) { marks(); }
    Handed(const Handed& other) : f_((takes(), other.takes(), other.f_)), handOver_(other.handOver_) { marks(); }
    Handed& operator=(const Handed&) = delete;
    ~Handed() { marks(); }

    template <typename... Args>
    decltype(auto) operator()(Args&&... args) const {
        takes();
        if constexpr (Joins) handOver_->joinBegins();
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

// A reduction's value as oneTBB holds it. oneTBB stores what a body or a join returns into its
// task after our call has ended, and a join on another thread reads it once the library has
// handed the task over; so each store marks the value's words and each read takes that mark.
template <typename V>
class Marked {
public:
    explicit Marked(V value) : value_(std::move(value)) { release(this); }
    Marked(const Marked& other) : value_(other.get()) { release(this); }
    Marked& operator=(const Marked& other) {
        value_ = other.get();
        release(this);
        return *this;
    }
    Marked& operator=(Marked&& other) {
        value_ = std::move(other.taken());
        release(this);
        return *this;
    }
    const V& get() const {
        acquire(this);
        return value_;
    }
    V& taken() {
        acquire(this);
        return value_;
    }

private:
    V value_;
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

// tbb::parallel_reduce(range, identity, body, reduction).
template <typename Range, typename Value, typename Body, typename Reduction>
Value parallelReduce(const Range& range, const Value& identity, const Body& body, const Reduction& reduction) {
    using Held = detail::Marked<Value>;
    const auto heldBody = [&body](const Range& r, const Held& v) { return Held(body(r, v.get())); };
    const auto heldReduction = [&reduction](const Held& a, const Held& b) { return Held(reduction(a.get(), b.get())); };
    const detail::HandOver handOver;
    return detail::inFrameOfItsOwn([&] {
        Held result = tbb::parallel_reduce(range, Held(identity), detail::Handed<decltype(heldBody)>(heldBody, handOver),
                                           detail::Handed<decltype(heldReduction), true>(heldReduction, handOver));
        return std::move(result.taken());
    });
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
