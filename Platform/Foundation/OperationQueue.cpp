/*
 * Runs operations one at a time on a worker thread owned by each queue. An operation moves from
 * Pending through Executing to Finished, or straight to Finished when cancelled before it starts;
 * begin() and finish() make those moves under the operation's own mutex. Each queue's mutex guards
 * its pending list and running operation. Where both locks are held, the queue's comes first. Code
 * that waits from the worker thread itself runs the pending work in place, since nobody else
 * would.
 */
#include "Platform/Foundation/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ns {

namespace {
// Whether an operation may still start, and how many run, across all queues: one lock, so
// that once starting has stopped the count only falls.
std::mutex gStartMutex;
long gExecuting = 0;
bool gStopStarting = false;

// A true result must be matched by endExecuting(); once starting has stopped, the result stays
// false.
bool beginExecuting() {
    std::lock_guard<std::mutex> lock(gStartMutex);
    if (gStopStarting) return false;
    ++gExecuting;
    return true;
}

void endExecuting() {
    std::lock_guard<std::mutex> lock(gStartMutex);
    --gExecuting;
}
}  // namespace

struct OperationQueue::Impl {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    // Kept in the order of adding. Priority is looked at only when an operation is picked, so it
    // can still be changed while waiting.
    std::deque<std::shared_ptr<Operation>> pending;
    // The operation the worker loop took. Those run in place by a wait inside it are not recorded
    // here.
    std::shared_ptr<Operation> running;
    bool suspended = false;
    bool closing = false;
    std::string name;
    OperationQueue* owner = nullptr;
    std::thread thread;

    // Index of the next operation to run; the caller holds the mutex.
    std::size_t nextIndex() const;
    std::shared_ptr<Operation> take(const Operation* op);
    // Takes shared ownership so that the state outlives the queue object if the worker has to be
    // detached.
    static void run(std::shared_ptr<Impl> self);
};

struct Operation::State {
    enum Phase { Pending, Executing, Finished };
    mutable std::mutex mutex;
    std::condition_variable finished;
    Phase phase = Pending;
    bool cancelled = false;
    QueuePriority priority = Normal;
    std::string name;
    std::function<void()> completion;
    std::weak_ptr<OperationQueue::Impl> queue;
    // Never reset, so an operation can be added once in its life.
    bool queued = false;
};

namespace {
// Set on a worker thread while its loop runs and null on other threads; this is how waiting code
// recognises that it would block itself.
thread_local OperationQueue* tCurrentQueue = nullptr;
}

Operation::Operation() : state_(std::make_shared<State>()) {}
Operation::~Operation() = default;

// An executing operation only gets the flag, which its main() may check. One pending in a queue is
// pulled out and finished at once; one in no queue finishes when it is started.
void Operation::cancel() {
    std::shared_ptr<OperationQueue::Impl> q;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->phase == State::Finished || state_->cancelled) return;
        state_->cancelled = true;
        if (state_->phase != State::Pending) return;
        q = state_->queue.lock();
    }
    // The operation's lock is released by now, because nextIndex() locks an operation while the
    // queue's mutex is held and the opposite order could deadlock. If the worker took the
    // operation first, take() gives null and begin() sees the flag.
    if (q && q->take(this)) finish();
}

bool Operation::isCancelled() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->cancelled;
}
bool Operation::isExecuting() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->phase == State::Executing;
}
bool Operation::isFinished() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->phase == State::Finished;
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->completion = std::move(block);
}
void Operation::setQueuePriority(QueuePriority priority) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->priority = priority;
}
Operation::QueuePriority Operation::queuePriority() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->priority;
}
void Operation::setName(std::string name) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->name = std::move(name);
}
std::string Operation::name() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->name;
}

// Returns true to exactly one caller, who must then run main() and finish(). A second start gets
// false.
bool Operation::begin() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->phase != State::Pending) return false;
        if (!state_->cancelled) {
            state_->phase = State::Executing;
            return true;
        }
    }
    // Called after the lock is released, since finish() takes the same mutex.
    finish();
    return false;
}

void Operation::finish() {
    std::function<void()> completion;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->phase == State::Finished) return;
        state_->phase = State::Finished;
        // Moved out so that it runs once and without the lock, free to call back into the
        // operation. Waiters are woken before it runs, so they may continue while it is still
        // going.
        completion = std::move(state_->completion);
        state_->completion = nullptr;
        state_->finished.notify_all();
    }
    if (completion) completion();
}

void Operation::start() {
    if (begin()) {
        main();
        finish();
    }
}

void Operation::waitUntilFinished() {
    std::shared_ptr<OperationQueue::Impl> q;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->phase == State::Finished) return;
        q = state_->queue.lock();
    }
    // On the queue's own thread, blocking would stop the only thread that could run the operation,
    // so it is taken out and run here, ahead of its turn.
    if (q && tCurrentQueue == q->owner && tCurrentQueue) {
        if (auto self = q->take(this)) {
            self->start();
            return;
        }
        std::lock_guard<std::mutex> lock(q->mutex);
        // The operation is waiting for itself, directly or from a nested one, which could never
        // end.
        if (q->running.get() == this) return;
    }
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->finished.wait(lock, [&] { return state_->phase == State::Finished; });
}

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block) {
    auto op = std::make_shared<BlockOperation>();
    op->addExecutionBlock(std::move(block));
    return op;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
    if (block) blocks_.push_back(std::move(block));
}

void BlockOperation::main() {
    // Blocks run one after another in the order added; cancelling does not skip the remaining
    // ones.
    for (auto& b : blocks_) b();
}

// The pending list must not be empty. The strict comparison keeps the earliest among equals:
// priorities 0, 4, 4 give index 1.
std::size_t OperationQueue::Impl::nextIndex() const {
    std::size_t best = 0;
    int bestPriority = pending.front()->queuePriority();
    for (std::size_t i = 1; i < pending.size(); ++i) {
        const int p = pending[i]->queuePriority();
        if (p > bestPriority) {
            best = i;
            bestPriority = p;
        }
    }
    return best;
}

// Removing under the lock gives the operation to one taker: null means the worker or another
// caller already has it.
std::shared_ptr<Operation> OperationQueue::Impl::take(const Operation* op) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p.get() == op; });
    if (it == pending.end()) return nullptr;
    auto found = *it;
    pending.erase(it);
    // Removing the last pending operation can be what a waiter for an empty queue needs.
    idle.notify_all();
    return found;
}

void OperationQueue::Impl::run(std::shared_ptr<Impl> self) {
    tCurrentQueue = self->owner;
    for (;;) {
        std::shared_ptr<Operation> op;
        {
            std::unique_lock<std::mutex> lock(self->mutex);
            // Closing also ends the wait of a suspended or empty queue.
            self->wake.wait(lock, [&] { return self->closing || (!self->suspended && !self->pending.empty()); });
            if (self->closing) break;
            const std::size_t i = self->nextIndex();
            op = self->pending[i];
            self->pending.erase(self->pending.begin() + std::ptrdiff_t(i));
            // Set under the same lock as the removal, so no one sees the operation as neither
            // pending nor running.
            self->running = op;
        }
        if (beginExecuting()) {
            op->start();
            endExecuting();
        } else {
            // The operation has already left the pending list, so cancel() only sets the flag and
            // finish() is needed to release waiters.
            op->cancel();
            op->finish();
        }
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->running.reset();
            self->idle.notify_all();
        }
    }
    std::deque<std::shared_ptr<Operation>> left;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Swapped out so that completion blocks run without the mutex. Nothing can be added
        // afterwards, because addOperation() checks `closing` under it.
        left.swap(self->pending);
        self->idle.notify_all();
    }
    for (auto& op : left) {
        op->cancel();
        op->finish();
    }
    tCurrentQueue = nullptr;
}

long OperationQueue::executingOperations() {
    std::lock_guard<std::mutex> lock(gStartMutex);
    return gExecuting;
}

void OperationQueue::stopStartingOperations() {
    std::lock_guard<std::mutex> lock(gStartMutex);
    gStopStarting = true;
}

OperationQueue::OperationQueue(std::string name) : impl_(std::make_shared<Impl>()) {
    impl_->name = std::move(name);
    impl_->owner = this;
    // Started last, because run() reads the owner right away.
    impl_->thread = std::thread(&Impl::run, impl_);
}

// An operation already running is allowed to end; the worker then finishes the pending ones as
// cancelled.
OperationQueue::~OperationQueue() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->closing = true;
    }
    impl_->wake.notify_all();
    // The queue may be destroyed by one of its own operations. A thread cannot join itself, so it
    // is detached and goes on with its own reference to the state.
    if (impl_->thread.get_id() == std::this_thread::get_id())
        impl_->thread.detach();
    else
        impl_->thread.join();
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& op) {
    if (!op) return;
    {
        // Check and mark share one lock, so of two threads adding the same operation only one
        // succeeds.
        std::lock_guard<std::mutex> lock(op->state_->mutex);
        // An operation belongs to one queue, once.
        if (op->state_->queued || op->state_->phase != Operation::State::Pending) return;
        op->state_->queued = true;
        op->state_->queue = impl_;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->closing) {
            impl_->pending.push_back(op);
            impl_->wake.notify_all();
            return;
        }
    }
    // A closing queue starts nothing more: the operation ends cancelled, never run, so whoever
    // waits for it (often the queue's last operation or a completion block) is released.
    {
        std::lock_guard<std::mutex> lock(op->state_->mutex);
        op->state_->cancelled = true;
    }
    op->finish();
}

std::shared_ptr<BlockOperation> OperationQueue::addOperationWithBlock(std::function<void()> block) {
    auto op = BlockOperation::create(std::move(block));
    addOperation(op);
    return op;
}

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& ops, bool waitUntilFinished) {
    for (const auto& op : ops) addOperation(op);
    if (waitUntilFinished)
        for (const auto& op : ops)
            if (op) op->waitUntilFinished();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<std::shared_ptr<Operation>> out;
    if (impl_->running) out.push_back(impl_->running);
    std::vector<std::shared_ptr<Operation>> rest(impl_->pending.begin(), impl_->pending.end());
    // Gives the order in which they would run; the stable sort keeps equal priorities in the order
    // of adding.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& a, const auto& b) { return a->queuePriority() > b->queuePriority(); });
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->pending.size() + (impl_->running ? 1 : 0);
}

void OperationQueue::cancelAllOperations() {
    // Works on a copy because cancel() takes the queue's mutex and may run completion blocks.
    // Operations added after the copy are not affected.
    for (auto& op : operations()) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    // The operation making this call is itself the running one, so waiting for it would never end.
    // The pending ones are run here instead, including those added meanwhile.
    if (isCurrent()) {
        for (;;) {
            std::shared_ptr<Operation> op;
            {
                std::lock_guard<std::mutex> lock(impl_->mutex);
                if (impl_->pending.empty()) return;
                const std::size_t i = impl_->nextIndex();
                op = impl_->pending[i];
                impl_->pending.erase(impl_->pending.begin() + std::ptrdiff_t(i));
            }
            op->start();
        }
    }
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // A suspended queue with pending operations keeps the caller here until it is resumed or they
    // are removed.
    impl_->idle.wait(lock, [&] { return impl_->pending.empty() && !impl_->running; });
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Only picking the next operation is held back; one already running continues.
        impl_->suspended = suspended;
    }
    impl_->wake.notify_all();
}

void OperationQueue::performAndWait(const std::shared_ptr<Operation>& op) {
    if (!op) return;
    if (isCurrent()) {
        op->start();
        return;
    }
    // The worker would not pick the operation up while suspended, so the caller's thread runs it
    // once the current one has finished.
    if (isSuspended()) {
        std::shared_ptr<Operation> running;
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            // Copied so that the wait happens without the mutex, which the worker needs to go on.
            running = impl_->running;
        }
        if (running) running->waitUntilFinished();
        op->start();
        return;
    }
    addOperation(op);
    // Returns even if the queue is closing, because addOperation() then finishes the operation as
    // cancelled.
    op->waitUntilFinished();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->suspended;
}

void OperationQueue::setName(std::string name) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->name = std::move(name);
}

std::string OperationQueue::name() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->name;
}

OperationQueue* OperationQueue::currentQueue() { return tCurrentQueue; }

}  // namespace ns
