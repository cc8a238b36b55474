#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// Blocks of at least kLargeBlockBytes straight from the system on huge pages, given straight back
// when freed. The C allocator maps such blocks on small pages: each 4 KiB was a page fault on
// first write, and in a virtual machine the fault and the kernel's clearing of the page cost more
// than the write (a tenth of a raw development's processor time at one thread).
namespace blocks {

inline constexpr size_t kLargeBlockBytes = size_t(2) << 20;
inline constexpr size_t kHugePageBytes = size_t(2) << 20;

inline size_t pageRounded(size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// `bytes` of fresh, zeroed memory starting on a huge page. Older kernels place a mapping on any
// page boundary, so it is made one huge page longer and trimmed to start on one. The advice is
// only advice: where the system gives no huge pages, the mapping stays on small ones. Throws
// std::bad_alloc.
inline void* mapLargeBlock(size_t bytes) {
    if (bytes > SIZE_MAX - 2 * kHugePageBytes) throw std::bad_alloc();
    const size_t length = pageRounded(bytes);
    const size_t padded = length + kHugePageBytes;
    void* p = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<uint8_t*>(p);
    const uintptr_t address = reinterpret_cast<uintptr_t>(base);
    uint8_t* aligned = base + (kHugePageBytes - address % kHugePageBytes) % kHugePageBytes;
    if (aligned > base) munmap(base, size_t(aligned - base));
    if (uint8_t* tail = aligned + length; tail < base + padded) munmap(tail, size_t(base + padded - tail));
    madvise(aligned, length, MADV_HUGEPAGE);
    return aligned;
}

// Takes the size mapLargeBlock was given.
inline void unmapLargeBlock(void* block, size_t bytes) noexcept {
    if (block) munmap(block, pageRounded(bytes));
}

// A vector's allocator that puts large blocks on huge pages (mapLargeBlock), smaller ones on the
// C allocator.
template <typename T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) >= kLargeBlockBytes) return static_cast<T*>(mapLargeBlock(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n * sizeof(T) >= kLargeBlockBytes) unmapLargeBlock(p, n * sizeof(T));
        else std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
};

template <typename T>
using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

// A unique_ptr<T[]> on LargeBlockAllocator's memory, for samples and pixels whose zero bytes are
// their zero value.
template <typename T>
struct LargeArrayDelete {
    size_t count = 0;
    void operator()(T* p) const noexcept { LargeBlockAllocator<T>().deallocate(p, count); }
};
template <typename T>
using LargeArray = std::unique_ptr<T[], LargeArrayDelete<T>>;

// `count` values, zero where `zero` is set (a fresh mapping is zero already and is not written),
// unset otherwise.
template <typename T>
LargeArray<T> makeLargeArray(size_t count, bool zero) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    T* p = LargeBlockAllocator<T>().allocate(count);
    if (zero && count * sizeof(T) < kLargeBlockBytes) std::memset(static_cast<void*>(p), 0, count * sizeof(T));
    return LargeArray<T>(p, LargeArrayDelete<T>{count});
}

}  // namespace blocks
