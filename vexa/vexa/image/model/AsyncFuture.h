#pragma once

#include <future>
#include <memory>
#include <utility>

#include <vexa/image/model/IFuture.h>

namespace vexa {

// A background result on a thread of its own (asynchronous launch, never deferred). Every get
// returns the result or rethrows what the task threw; an unbound future is not valid and its
// get throws std::future_error.
template <typename T>
class AsyncFuture : public IFuture<T> {
public:
    AsyncFuture() = default;
    explicit AsyncFuture(std::shared_future<T> f) : future_(std::move(f)) {}

    // Throws std::system_error when no thread can be started.
    template <typename F>
    static std::shared_ptr<AsyncFuture> start(F&& task) {
        return std::make_shared<AsyncFuture>(std::async(std::launch::async, std::forward<F>(task)).share());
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
