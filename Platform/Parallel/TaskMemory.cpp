// Built and loaded only under the thread sanitizer (the top CMakeLists.txt links it into every
// target, ahead of oneTBB).
//
// oneTBB places its tasks and tree nodes in memory of its own small-object pool, which a finished
// task hands back on whatever thread ran it and the pool gives out again on another. The hand-back
// happens inside Debian's oneTBB, built without the sanitizer, so the sanitizer keeps the old
// occupant's accesses on those words and sees the next occupant's construction (a loop body's
// copy, from oneTBB's inline code in ours) race with them. glibc's malloc and free would order
// the two; these stand in front of oneTBB's exported pool calls and state the same order: a block
// is marked when handed back and taken when handed out again, nothing else. The calls then go
// on to oneTBB's own.

#include <oneapi/tbb/detail/_small_object_pool.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace {

using tbb::detail::d1::execution_data;
using tbb::detail::d1::small_object_pool;

// oneTBB's own definition of a call, found past this library in the load order.
template <typename Function>
Function next(const char* mangledName) {
    void* found = dlsym(RTLD_NEXT, mangledName);
    if (!found) {
        std::fprintf(stderr, "oneTBB's %s was not found: %s\n", mangledName, dlerror());
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

}  // namespace

namespace tbb::detail::r1 {

void* allocate(small_object_pool*& pool, std::size_t bytes, const execution_data& ed) {
    static const auto own = next<void* (*)(small_object_pool*&, std::size_t, const execution_data&)>(
        "_ZN3tbb6detail2r18allocateERPNS0_2d117small_object_poolEmRKNS2_14execution_dataE");
    void* block = own(pool, bytes, ed);
    __tsan_acquire(block);
    return block;
}

void* allocate(small_object_pool*& pool, std::size_t bytes) {
    static const auto own = next<void* (*)(small_object_pool*&, std::size_t)>(
        "_ZN3tbb6detail2r18allocateERPNS0_2d117small_object_poolEm");
    void* block = own(pool, bytes);
    __tsan_acquire(block);
    return block;
}

void deallocate(small_object_pool& pool, void* block, std::size_t bytes, const execution_data& ed) {
    static const auto own = next<void (*)(small_object_pool&, void*, std::size_t, const execution_data&)>(
        "_ZN3tbb6detail2r110deallocateERNS0_2d117small_object_poolEPvmRKNS2_14execution_dataE");
    __tsan_release(block);
    own(pool, block, bytes, ed);
}

void deallocate(small_object_pool& pool, void* block, std::size_t bytes) {
    static const auto own = next<void (*)(small_object_pool&, void*, std::size_t)>(
        "_ZN3tbb6detail2r110deallocateERNS0_2d117small_object_poolEPvm");
    __tsan_release(block);
    own(pool, block, bytes);
}

}  // namespace tbb::detail::r1
