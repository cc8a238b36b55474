#include "Platform/Foundation/DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"

namespace ns {

void DispatchQueue::sync(const std::function<void()>& block) {
    if (isCurrent()) {
        block();
        return;
    }
    std::promise<void> finished;
    auto f = finished.get_future();
    async([&] {
        block();
        finished.set_value();
    });
    f.wait();
}

void DispatchQueue::asyncAfter(TimeInterval delay, std::function<void()> block) {
    RunLoop::main().perform([this, b = std::move(block)]() mutable { async(std::move(b)); }, delay,
                            {RunLoopCommonModes});
}

namespace {

// The main queue as a queue object, for the calls that take one (a group's notify); direct
// callers use ns::MainQueue.
class MainDispatchQueue final : public DispatchQueue {
public:
    MainDispatchQueue() : DispatchQueue("com.apple.main-thread") {}
    void async(std::function<void()> block) override { MainQueue::async(std::move(block)); }
    bool isCurrent() const override { return isMainThread(); }
};

thread_local const DispatchQueue* tCurrentGlobal = nullptr;

// Blocks of every global queue wait in one locked deque of our own and the pool's tasks carry
// nothing but the order to run the next one: the hand-over between threads then goes through
// this mutex (constant-initialised, so nothing writes it before the pool's threads read it),
// where the thread sanitizer sees it, and not through the pool's uninstrumented internals.
constinit std::mutex gGlobalMutex;

std::deque<std::pair<const DispatchQueue*, std::function<void()>>>& globalBlocks() {  // under gGlobalMutex
    static auto* blocks = new std::deque<std::pair<const DispatchQueue*, std::function<void()>>>();
    return *blocks;
}

long gGlobalOutstanding = 0;  // under gGlobalMutex: queued plus running

// Counts the block as finished however it ends (a block that throws ends the process anyway,
// but the count stays true until then).
struct FinishedGlobalBlock {
    ~FinishedGlobalBlock() {
        std::lock_guard<std::mutex> lock(gGlobalMutex);
        --gGlobalOutstanding;
    }
};

void runNextGlobalBlock() {
    std::pair<const DispatchQueue*, std::function<void()>> next;
    {
        std::lock_guard<std::mutex> lock(gGlobalMutex);
        auto& blocks = globalBlocks();
        if (blocks.empty()) return;
        next = std::move(blocks.front());
        blocks.pop_front();
    }
    FinishedGlobalBlock finished;
    const DispatchQueue* outer = tCurrentGlobal;
    tCurrentGlobal = next.first;
    if (next.second) next.second();
    // Whatever the block captured goes before it counts as finished.
    next = {};
    tCurrentGlobal = outer;
}

class GlobalQueue final : public DispatchQueue {
public:
    explicit GlobalQueue(std::string label) : DispatchQueue(std::move(label)) {}
    void async(std::function<void()> block) override {
        {
            std::lock_guard<std::mutex> lock(gGlobalMutex);
            globalBlocks().emplace_back(this, std::move(block));
            ++gGlobalOutstanding;
        }
        arena().enqueue(&runNextGlobalBlock);
    }
    bool isCurrent() const override { return tCurrentGlobal == this; }

private:
    static tbb::task_arena& arena() {
        static tbb::task_arena* a = new tbb::task_arena();
        return *a;
    }
};

thread_local const DispatchQueue* tCurrentSerial = nullptr;

class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)), state_(std::make_shared<State>()) {
        state_->thread = std::thread([s = state_, self = this] { run(s, self); });
    }
    ~SerialQueue() override {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->closing = true;
        }
        state_->cv.notify_all();
        // The queue released by one of its own blocks: that block's thread finishes the rest.
        if (state_->thread.get_id() == std::this_thread::get_id())
            state_->thread.detach();
        else
            state_->thread.join();
    }
    void async(std::function<void()> block) override {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->blocks.push_back(std::move(block));
        }
        state_->cv.notify_all();
    }
    bool isCurrent() const override { return tCurrentSerial == this; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> blocks;
        bool closing = false;
        std::thread thread;
    };
    static void run(std::shared_ptr<State> s, const SerialQueue* self) {
        tCurrentSerial = self;
        for (;;) {
            std::function<void()> b;
            {
                std::unique_lock<std::mutex> lock(s->mutex);
                s->cv.wait(lock, [&] { return s->closing || !s->blocks.empty(); });
                if (s->blocks.empty()) break;  // closing and drained
                b = std::move(s->blocks.front());
                s->blocks.pop_front();
            }
            if (b) b();
        }
        tCurrentSerial = nullptr;
    }
    std::shared_ptr<State> state_;
};

}  // namespace

DispatchQueue& DispatchQueue::main() {
    static MainDispatchQueue* q = new MainDispatchQueue();
    return *q;
}

DispatchQueue& DispatchQueue::global(QualityOfService qos) {
    static GlobalQueue* queues[] = {
        new GlobalQueue("com.apple.root.background-qos"), new GlobalQueue("com.apple.root.utility-qos"),
        new GlobalQueue("com.apple.root.default-qos"), new GlobalQueue("com.apple.root.user-initiated-qos"),
        new GlobalQueue("com.apple.root.user-interactive-qos")};
    return *queues[int(qos)];
}

long DispatchQueue::outstandingGlobalBlocks() {
    std::lock_guard<std::mutex> lock(gGlobalMutex);
    return gGlobalOutstanding;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

struct DispatchGroup::State {
    mutable std::mutex mutex;
    std::condition_variable empty;
    long count = 0;
    std::vector<std::pair<DispatchQueue*, std::function<void()>>> waiting;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}
DispatchGroup::~DispatchGroup() = default;

void DispatchGroup::enter() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->count;
}

namespace {
template <class S>
void leaveGroup(S& s) {
    std::vector<std::pair<DispatchQueue*, std::function<void()>>> ready;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.count == 0) return;
        if (--s.count != 0) return;
        ready.swap(s.waiting);
        s.empty.notify_all();
    }
    for (auto& [queue, block] : ready) queue->async(std::move(block));
}
}  // namespace

void DispatchGroup::leave() { leaveGroup(*state_); }

void DispatchGroup::notify(DispatchQueue& queue, std::function<void()> block) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->count != 0) {
            state_->waiting.emplace_back(&queue, std::move(block));
            return;
        }
    }
    queue.async(std::move(block));
}

bool DispatchGroup::wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->empty.wait_for(lock, limit, [&] { return state_->count == 0; });
}

void DispatchGroup::async(DispatchQueue& queue, std::function<void()> block) {
    enter();
    // The work holds the count, not the group object, which may be gone when it ends.
    queue.async([s = state_, b = std::move(block)] {
        if (b) b();
        leaveGroup(*s);
    });
}

long DispatchGroup::count() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->count;
}

}  // namespace ns
