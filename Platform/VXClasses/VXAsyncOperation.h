#pragma once

#include <condition_variable>
#include <mutex>

#include "Platform/Foundation/OperationQueue.h"

// An operation whose work goes on after its main part returns: it counts as finished only once
// complete() is called, also when it was cancelled before it ran. On a serial queue the next
// operation waits for that.
class VXAsyncOperation : public ns::Operation {
public:
    // Ends the operation; any thread, more than once is harmless.
    void complete();
    bool isFinished() const;
    void waitUntilFinished();

protected:
    // Runs on the queue's thread unless the operation was cancelled first; the work may go on
    // elsewhere and call complete() when done.
    virtual void asyncMain() {}

private:
    void main() final;

    mutable std::mutex mutex_;
    std::condition_variable completed_;
    bool done_ = false;
};
