#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <vexa/brush/BaseBrushContext.h>
#include <vexa/brush/BaseBrushOperation.h>
#include <vexa/layers/LayerMaskEditor.h>

namespace vexa {

// Executes brush operations on one context, in order. An immediate queue runs each operation
// inside pushOperation on the caller's thread. Otherwise one detached worker thread exists
// while there is work: the first push to an idle queue starts it and it ends when it finds the
// queue empty. The worker drops a cancellable operation when an independent one is queued
// last and at least two more wait behind it (a clear or fill overwrites those dabs anyway).
// Always held by shared_ptr; pushes come from one thread at a time.
class BrushQueue : public LayerMaskQueue, public std::enable_shared_from_this<BrushQueue> {
public:
    // No context: a placeholder only.
    BrushQueue();
    BrushQueue(std::shared_ptr<BaseBrushContext> context, bool immediate);
    BrushQueue(const BrushQueue&) = delete;
    BrushQueue& operator=(const BrushQueue&) = delete;
    // Cancels, then releases.
    ~BrushQueue() override;

    void pushOperation(std::shared_ptr<BaseBrushOperation> operation);
    // Blocks until the worker has emptied the queue; at once for an immediate queue.
    void wait();
    // Discards what has not started and waits for the worker to finish the operation in hand.
    void cancel();
    // Suspensions nest. Suspending waits for the operation in hand and keeps the worker from
    // starting another; pushes still append. A resume without a suspension does nothing.
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Both report a state between two operations.
    size_t getOperationsCount();
    std::vector<std::shared_ptr<BaseBrushOperation>> getOperations();
    const std::shared_ptr<BaseBrushContext>& getContext() const { return context_; }
    bool isImmediate() const { return immediate_; }
    // A queue over a deep copy of the context to which every queued operation has been pushed.
    std::shared_ptr<BrushQueue> copy();

    // The mask this queue's context will hold once every queued operation has run.
    MaskImagePtr getMaskPreview(const ImageTransformSettings& settings) override;

private:
    // Shared with the worker thread, which may outlive the queue's last reference by the few
    // instructions it takes to leave.
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::shared_ptr<BaseBrushOperation>> operations;
        std::shared_ptr<BaseBrushContext> context;
        bool running = false;
        bool executing = false;
        int suspendCount = 0;
        int cancelCount = 0;
    };

    static void workerLoop(std::shared_ptr<State> state);
    static void executeOne(BaseBrushOperation& operation, const std::shared_ptr<BaseBrushContext>& context);
    // Starts the worker under the state's lock; false when the thread could not be made.
    bool startWorkerLocked();

    std::shared_ptr<BaseBrushContext> context_;
    bool immediate_ = false;
    std::shared_ptr<State> state_;
};

using BrushQueuePtr = std::shared_ptr<BrushQueue>;

}  // namespace vexa
