#include "Platform/VXClasses/VXAsyncOperation.h"

void VXAsyncOperation::complete() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    completed_.notify_all();
}

bool VXAsyncOperation::isFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void VXAsyncOperation::waitUntilFinished() {
    std::unique_lock<std::mutex> lock(mutex_);
    completed_.wait(lock, [this] { return done_; });
}

void VXAsyncOperation::main() {
    if (!isCancelled()) asyncMain();
    // The queue moves on only when the work has really ended.
    waitUntilFinished();
}
