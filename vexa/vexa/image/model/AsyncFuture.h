#pragma once

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <vexa/image/model/IFuture.h>

namespace vexa {

// A background result on a thread of its own (asynchronous launch, never deferred). Every get
// returns the result or rethrows what the task threw; an unbound future is not valid and its
// get throws std::future_error. Where the caller may use one thread only (the process's thread
// limit or the caller's arena), the task runs on the caller at start instead: a thread of its
// own would work beside the caller, past the limit (a third of a one-thread raw open did).
template <typename T>
class AsyncFuture : public IFuture<T> {
public:
    AsyncFuture() = default;
    explicit AsyncFuture(std::shared_future<T> f) : future_(std::move(f)) {}

    // Throws std::system_error when no thread can be started. The task, and what it captured,
    // goes when it has run: std::async's shared state would keep it as long as any copy of the
    // future lives, and a raw's detections, kept with the picture's record, held the sensor
    // data, the camera's preview and a reduced development for the life of the document.
    template <typename F>
    static std::shared_ptr<AsyncFuture> start(F&& task) {
        if (oneThreadAllowed()) {
            std::promise<T> promise;
            try {
                if constexpr (std::is_void_v<T>) {
                    task();
                    promise.set_value();
                } else {
                    promise.set_value(task());
                }
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
            return std::make_shared<AsyncFuture>(promise.get_future().share());
        }
        auto owned = std::make_unique<std::decay_t<F>>(std::forward<F>(task));
        return std::make_shared<AsyncFuture>(std::async(std::launch::async, [owned = std::move(owned)]() mutable {
                                                 const auto run = std::move(owned);
                                                 return (*run)();
                                             }).share());
    }

    static bool oneThreadAllowed() {
        const size_t limit = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
        return std::min<size_t>(limit, size_t(std::max(1, tbb::this_task_arena::max_concurrency()))) <= 1;
    }

    bool valid() const override { return future_.valid(); }
    void wait() override {
        if (future_.valid()) future_.wait();
    }
    T get() override {
        if (!future_.valid()) throw std::future_error(std::future_errc::no_state);
        return future_.get();
    }

private:
    std::shared_future<T> future_;
};

}  // namespace vexa
