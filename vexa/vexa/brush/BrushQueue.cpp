/*
 * Runs brush operations in order on one context, either at once in pushOperation or on a worker
 * thread. The worker is started on demand, takes operations from the front and ends when none are
 * left. Lock, list, counters and flags live in a shared State that the detached thread co-owns.
 * Suspending parks the worker between operations, which lets callers copy the context and the
 * remaining list as a matching pair.
 */
#include <vexa/brush/BrushQueue.h>

#include <exception>
#include <system_error>
#include <thread>

#include <vexa/brush/BrushUtils.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

BrushQueue::BrushQueue() : state_(std::make_shared<State>()) {}

BrushQueue::BrushQueue(std::shared_ptr<BaseBrushContext> context, bool immediate)
    : context_(std::move(context)), immediate_(immediate), state_(std::make_shared<State>()) {
    state_->context = context_;
}

// Queued operations are dropped, not run; an owner that needs them calls wait first.
BrushQueue::~BrushQueue() { cancel(); }

void BrushQueue::executeOne(BaseBrushOperation& operation, const std::shared_ptr<BaseBrushContext>& context) {
    if (!context) return;
    // An exception must not leave a worker thread (that would end the process).
    try {
        operation.execute(context);
    } catch (const std::exception& e) {
        writeDiagnostic(e.what());
        context->success = false;
    }
}

// The caller holds the lock. Since `running` is set under it, two pushes cannot start two workers.
bool BrushQueue::startWorkerLocked() {
    try {
        std::thread(&BrushQueue::workerLoop, state_).detach();
    } catch (const std::system_error& e) {
        writeDiagnostic(e.what());
        return false;
    }
    state_->running = true;
    return true;
}

void BrushQueue::workerLoop(std::shared_ptr<State> s) {
    std::unique_lock lock(s->lock);
    for (;;) {
        // Cancelling also ends this wait, so a suspended queue can still be cancelled.
        s->changed.wait(lock, [&] { return s->suspendCount == 0 || s->cancelCount > 0; });
        if (s->operations.empty() || s->cancelCount > 0) break;
        std::shared_ptr<BaseBrushOperation> first = s->operations.front();
        std::shared_ptr<BaseBrushOperation> last = s->operations.back();
        s->operations.erase(s->operations.begin());
        // The size is taken after the erase, so at least one operation must stand between first
        // and last: of stroke, stroke, fill the first stroke may be dropped, of stroke, fill it
        // still runs.
        const bool drop = last->isIndependent() && first->couldBeCancelledByIndependentOperation() &&
                          s->operations.size() >= 2;
        s->executing = true;
        // Executing unlocked lets other threads push meanwhile; `executing` tells setSuspended
        // that the context is in use.
        lock.unlock();
        if (!drop) executeOne(*first, s->context);
        first.reset();
        last.reset();
        lock.lock();
        s->executing = false;
        s->changed.notify_all();
    }
    if (s->cancelCount > 0) s->operations.clear();
    // Deciding to stop and clearing `running` under one lock: an operation pushed from here on
    // starts a new worker.
    s->running = false;
    s->changed.notify_all();
}

void BrushQueue::pushOperation(std::shared_ptr<BaseBrushOperation> operation) {
    if (!operation) return;
    if (immediate_) {
        executeOne(*operation, context_);
        return;
    }
    std::lock_guard lock(state_->lock);
    state_->operations.push_back(std::move(operation));
    // When no thread can be made the operation stays queued; the next push or wait tries again.
    if (!state_->running) startWorkerLocked();
}

// Returns when the worker has stopped. A suspended worker does not stop, so the caller must not be
// the one holding it suspended.
void BrushQueue::wait() {
    if (immediate_) return;
    std::unique_lock lock(state_->lock);
    if (!state_->running && !state_->operations.empty() && !startWorkerLocked()) {
        // No thread to be had: run what is queued here, unless the caller holds it suspended.
        while (state_->suspendCount == 0 && !state_->operations.empty()) {
            std::shared_ptr<BaseBrushOperation> op = state_->operations.front();
            state_->operations.erase(state_->operations.begin());
            lock.unlock();
            executeOne(*op, context_);
            lock.lock();
        }
        return;
    }
    state_->changed.wait(lock, [&] { return !state_->running; });
}

void BrushQueue::cancel() {
    if (immediate_) return;
    std::unique_lock lock(state_->lock);
    // A count, so that overlapping cancels do not end each other's request.
    ++state_->cancelCount;
    state_->changed.notify_all();
    state_->changed.wait(lock, [&] { return !state_->running; });
    state_->operations.clear();
    --state_->cancelCount;
}

void BrushQueue::setSuspended(bool suspended) {
    std::unique_lock lock(state_->lock);
    if (suspended) {
        // Only the first suspension has to wait; later ones find the worker parked already.
        if (state_->suspendCount == 0) state_->changed.wait(lock, [&] { return !state_->executing; });
        ++state_->suspendCount;
        return;
    }
    // A resume without a matching suspend is ignored, keeping the count from going below zero.
    if (state_->suspendCount == 0) return;
    if (--state_->suspendCount == 0) {
        state_->changed.notify_all();
        // Operations may be queued with no worker if an earlier thread start failed.
        if (!immediate_ && !state_->running && !state_->operations.empty()) startWorkerLocked();
    }
}

bool BrushQueue::isSuspended() const {
    std::lock_guard lock(state_->lock);
    return state_->suspendCount > 0;
}

size_t BrushQueue::getOperationsCount() {
    setSuspended(true);
    size_t n;
    {
        std::lock_guard lock(state_->lock);
        n = state_->operations.size();
    }
    setSuspended(false);
    return n;
}

// An operation already running is finished first and is not in the list: with one running and four
// queued, the four are returned.
std::vector<std::shared_ptr<BaseBrushOperation>> BrushQueue::getOperations() {
    setSuspended(true);
    std::vector<std::shared_ptr<BaseBrushOperation>> ops;
    {
        std::lock_guard lock(state_->lock);
        ops = state_->operations;
    }
    setSuspended(false);
    return ops;
}

std::shared_ptr<BrushQueue> BrushQueue::copy() {
    // Context and list are taken under one suspension, so the copy neither loses an operation nor
    // runs one twice.
    setSuspended(true);
    std::shared_ptr<BaseBrushContext> context = context_ ? context_->copy() : nullptr;
    std::vector<std::shared_ptr<BaseBrushOperation>> ops;
    {
        std::lock_guard lock(state_->lock);
        ops = state_->operations;
    }
    setSuspended(false);
    auto queue = std::make_shared<BrushQueue>(std::move(context), immediate_);
    for (auto& op : ops) queue->pushOperation(op);
    return queue;
}

MaskImagePtr BrushQueue::getMaskPreview(const ImageTransformSettings& settings) {
    // Gives null when no shared_ptr owns this queue.
    std::shared_ptr<BrushQueue> self = weak_from_this().lock();
    return self ? BrushUtils::getMaskPreview(self, settings) : nullptr;
}

}  // namespace vexa
