// oneTBB keeps its tasks in a small-object pool of its own: a task made on one thread and run on
// another is handed back to its maker's pool there, and the maker hands the block out again for
// its next task. Under the thread sanitizer the block's last occupant and its next are ordered as
// free and malloc would order them (Platform/Parallel/TaskMemory.cpp); without that the sanitizer
// reports the next occupant's construction as a race with the last one's accesses, and this test
// fails at exit. In other builds it checks only that the pool gives the block out again.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

namespace {

// Constructed here rather than by oneTBB's header, so that its words are written by this file.
struct Task {
    explicit Task(long first) : words{first, 0, 0, 0} {}
    long words[4];
};

TEST(ParallelTaskMemory, ABlockHandedBackOnAnotherThreadIsGivenOutAgainAfterItsLastUse) {
    using tbb::detail::d1::small_object_allocator;
    Task* first = nullptr;
    Task* second = nullptr;
    long read = 0;
    // A thread of its own, so that its pool holds nothing but this block.
    std::thread maker([&] {
        small_object_allocator pool;
        first = pool.new_object<Task>(1);
        std::atomic<bool> handedBack{false};
        std::thread runner([&, task = first, from = pool]() mutable {
            for (const long w : task->words) read += w;
            from.delete_object(task);
            // Relaxed: the order between the two threads is the pool's own, inside oneTBB.
            handedBack.store(true, std::memory_order_relaxed);
        });
        while (!handedBack.load(std::memory_order_relaxed)) std::this_thread::yield();
        second = pool.new_object<Task>(2);
        pool.delete_object(second);
        runner.join();
    });
    maker.join();
    EXPECT_EQ(read, 1);
    EXPECT_EQ(second, first) << "the pool gave out another block, so nothing here was recycled";
}

}  // namespace
