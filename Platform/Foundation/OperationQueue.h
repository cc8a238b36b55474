#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ns {

class OperationQueue;

// One unit of work for an OperationQueue. Subclasses override main(); BlockOperation runs blocks.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum QueuePriority : int { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    Operation();
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // A pending operation that is cancelled never runs: it finishes at once, releasing its
    // waiters. A running one only sees isCancelled() become true.
    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    // Waits until it has finished. Called from the operation's own queue, a pending operation
    // runs at once on the calling thread instead of waiting behind the caller; the running
    // operation waiting on itself returns at once.
    void waitUntilFinished();

    // Runs after the operation finished (also when cancelled), on the thread that finished it.
    void setCompletionBlock(std::function<void()> block);
    void setQueuePriority(QueuePriority priority);
    QueuePriority queuePriority() const;
    void setName(std::string name);
    std::string name() const;

    // Runs the operation on the calling thread (outside a queue).
    void start();

protected:
    virtual void main() {}

private:
    friend class OperationQueue;
    struct State;
    std::shared_ptr<State> state_;
    bool begin();   // pending -> executing; false when it must not run
    void finish();  // -> finished; wakes waiters, runs the completion block
};

class BlockOperation final : public Operation {
public:
    static std::shared_ptr<BlockOperation> create(std::function<void()> block);
    void addExecutionBlock(std::function<void()> block);

protected:
    void main() override;

private:
    std::vector<std::function<void()>> blocks_;
};

// A serial operation queue: one operation at a time, the highest priority first and, among
// equals, in the order added; one worker thread of its own.
class OperationQueue {
public:
    explicit OperationQueue(std::string name = {});
    // Pending operations are cancelled; the running one is waited for.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // On a queue being destroyed the operation does not run: it finishes at once, cancelled.
    void addOperation(const std::shared_ptr<Operation>& op);
    std::shared_ptr<BlockOperation> addOperationWithBlock(std::function<void()> block);
    void addOperations(const std::vector<std::shared_ptr<Operation>>& ops, bool waitUntilFinished);

    // The running operation first, then the pending ones in the order they will run.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;
    void cancelAllOperations();
    // From the queue's own thread this runs the pending operations inline.
    void waitUntilAllOperationsAreFinished();
    // Runs `op` in the queue's turn and returns once it has run. On the queue's own thread it
    // runs inline; on a suspended queue too, once the operation under way has finished: the
    // queue would start it only when resumed, and the thread that resumes it may be the one
    // waiting (the main thread holds a document's renders while it writes a file).
    void performAndWait(const std::shared_ptr<Operation>& op);

    // A suspended queue starts nothing new; the running operation goes on.
    void setSuspended(bool suspended);
    bool isSuspended() const;
    void setName(std::string name);
    std::string name() const;
    int maxConcurrentOperationCount() const { return 1; }

    // The queue whose operation runs on the calling thread, or none.
    static OperationQueue* currentQueue();
    // Operations running on queues' threads now, in the whole process.
    static long executingOperations();
    // For the process's end: from now on no queue starts an operation; queued ones end
    // cancelled, never run, so nothing starts among statics that exit is destroying.
    static void stopStartingOperations();
    bool isCurrent() const { return currentQueue() == this; }

private:
    friend class Operation;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace ns
