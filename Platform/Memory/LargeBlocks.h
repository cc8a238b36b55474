#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

// Blocks of at least kLargeBlockBytes straight from the system on huge pages. The C allocator
// maps such blocks on small pages: each 4 KiB was a page fault on first write, and in a virtual
// machine the fault and the kernel's clearing of the page cost more than the write (a tenth of a
// raw development's processor time at one thread).
//
// A block let go of is kept for a while for the next request (see Reserve): on a virtual machine
// that hands freed memory back to its host, the first touch of fresh memory costs the kernel
// 0.25 to 1.1 processor seconds per GB, many times the writes themselves.
namespace blocks {

inline constexpr size_t kLargeBlockBytes = size_t(2) << 20;
inline constexpr size_t kHugePageBytes = size_t(2) << 20;

inline size_t pageRounded(size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

inline size_t hugePageRounded(size_t bytes) { return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes; }

namespace detail {

// An anonymous mapping of `length` bytes (whole pages) starting on a huge page. Older kernels
// place a mapping on any page boundary, so it is made one huge page longer and trimmed to start
// on one. Null when the system refuses.
inline uint8_t* mapAligned(size_t length, int protection, int flags) {
    if (length > SIZE_MAX - 2 * kHugePageBytes) return nullptr;
    const size_t padded = length + kHugePageBytes;
    void* p = mmap(nullptr, padded, protection, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto* base = static_cast<uint8_t*>(p);
    const uintptr_t address = reinterpret_cast<uintptr_t>(base);
    uint8_t* aligned = base + (kHugePageBytes - address % kHugePageBytes) % kHugePageBytes;
    if (aligned > base) munmap(base, size_t(aligned - base));
    if (uint8_t* tail = aligned + length; tail < base + padded) munmap(tail, size_t(base + padded - tail));
    return aligned;
}

// Addresses for `length` bytes starting on a huge page, reserved and not usable, for pages to
// be moved into.
inline uint8_t* reserveAligned(size_t length) { return mapAligned(length, PROT_NONE, MAP_NORESERVE); }

// `length` bytes (whole pages) of fresh, zeroed memory starting on a huge page. The advice is
// only advice: where the system gives no huge pages, the mapping stays on small ones. Null when
// the system refuses.
inline uint8_t* mapFresh(size_t length) {
    uint8_t* aligned = mapAligned(length, PROT_READ | PROT_WRITE, 0);
    if (aligned) madvise(aligned, length, MADV_HUGEPAGE);
    return aligned;
}

// A mapping of `old` bytes made `length` long (longer), on the same pages as far as they reach:
// in place when the addresses after it are free, else moved, its page tables with it (no copy),
// to a huge-page boundary of its own. Null, with the mapping as it was, when the kernel refuses.
inline uint8_t* grow(uint8_t* at, size_t old, size_t length) {
    if (length > SIZE_MAX - 2 * kHugePageBytes) return nullptr;
    void* grown = mremap(at, old, length, 0);
    if (grown == MAP_FAILED) {
        uint8_t* aligned = reserveAligned(length);
        if (!aligned) return nullptr;
        grown = mremap(at, old, length, MREMAP_MAYMOVE | MREMAP_FIXED, aligned);
        if (grown == MAP_FAILED) {
            munmap(aligned, length);
            return nullptr;
        }
    }
    madvise(grown, length, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(grown);
}

// mremap's move of n bytes from `from` to `to`, n long at both ends: MAP_FAILED with errno set
// when the kernel refuses.
using MoveCall = void* (*)(void* from, size_t n, void* to);
inline void* moveCall(void* from, size_t n, void* to) {
    return mremap(from, n, n, MREMAP_MAYMOVE | MREMAP_FIXED, to);
}

// Moves the pages of [from, from + n) to `to` (reserved), page tables and all, without a copy.
// A block made of several (see join) is as many mappings, which kernels before 6.17 do not move
// in one call (EFAULT): it is moved half by half then. False, with the source unmapped, when the
// kernel refuses.
inline bool moveTo(uint8_t* from, size_t n, uint8_t* to, MoveCall move = moveCall) {
    if (move(from, n, to) != MAP_FAILED) return true;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (errno != EFAULT || n <= page) {
        munmap(from, n);
        return false;
    }
    const size_t half = n / 2 >= kHugePageBytes ? n / 2 / kHugePageBytes * kHugePageBytes : n / 2 / page * page;
    const bool first = moveTo(from, half, to, move);
    const bool second = moveTo(from + half, n - half, to + half, move);
    return first && second;
}

struct Span {
    uint8_t* at;
    size_t length;
};

// `length` bytes (whole pages) starting on a huge page, made of the pages of `pieces` (their
// lengths together at most `length`), moved there without a copy, and new pages after them (on
// huge pages where `hugeRest` is set, else on small ones). The pieces' whole huge pages come
// first, each on a huge page of the new block, so that they stay huge; their shorter tails after.
// Null when the kernel refuses; the pieces are unmapped then.
inline uint8_t* join(const std::vector<Span>& pieces, size_t length, bool hugeRest) {
    const auto dropAll = [&] {
        for (const Span& p : pieces) munmap(p.at, p.length);
    };
    uint8_t* aligned = reserveAligned(length);
    if (!aligned) {
        dropAll();
        return nullptr;
    }
    size_t placed = 0;
    bool ok = true;
    const auto place = [&](uint8_t* from, size_t n) {
        if (n == 0) return;
        if (ok) ok = moveTo(from, n, aligned + placed);
        else munmap(from, n);
        placed += n;
    };
    for (const Span& p : pieces) place(p.at, p.length / kHugePageBytes * kHugePageBytes);
    for (const Span& p : pieces) {
        const size_t whole = p.length / kHugePageBytes * kHugePageBytes;
        place(p.at + whole, p.length - whole);
    }
    const size_t moved = placed;
    if (ok && placed < length)
        ok = mmap(aligned + placed, length - placed, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                  -1, 0) != MAP_FAILED;
    if (!ok) {
        munmap(aligned, length);
        return nullptr;
    }
    if (hugeRest || moved > 0) madvise(aligned, hugeRest ? length : moved, MADV_HUGEPAGE);
    return aligned;
}

}  // namespace detail

// The process's large mappings, and those let go of kept for reuse. A block let go of stays
// mapped, marked free (MADV_FREE: the kernel may still take its pages whenever it is short of
// memory, and a page it took reads as zero), and the next request takes it instead of new memory:
// the smallest kept block that holds the request (the rest of it stays kept), else the longest
// ones, joined into one block by moving their pages (no copy), with new pages only for what they
// lack. A step's scratch is often many blocks smaller than what the next step asks for, and
// leaving them out would map new pages while touched ones are let go of.
//
// The bound: the blocks in use, counted whole, and the kept ones never pass the most the blocks
// ever held resident at once (in use and kept) since the reserve was last trimmed, so that the
// kept blocks add nothing to the process's peak even once every page in use has been written. A
// block in use is counted whole because its untouched pages are still to come: a step that maps
// new memory and writes it while the blocks of the step before come back would otherwise hold
// both. Kept blocks past the bound go back to the system, oldest first; at most `cap` bytes are
// kept. Once no block has been asked for or let go of for `idle`, every kept block goes back, and
// the bound comes down to what is then held: after a merge or a development the process holds its
// memory for that long at most, then only what it uses. While blocks keep coming and going (a
// step that computes for long between its requests, on a loaded machine for longer), a kept block
// goes back once it has waited four times that.
class Reserve {
public:
    using Clock = std::chrono::steady_clock;

    struct Counts {
        size_t live = 0;       // bytes of the blocks handed out and not yet let go of
        size_t kept = 0;       // bytes of the blocks kept for reuse
        size_t highWater = 0;  // the bound on live + kept
        size_t keptBlocks = 0;
        uint64_t freshMappings = 0;  // blocks the system mapped anew, all told
        uint64_t grownMappings = 0;  // kept blocks made longer by new pages, all told
        uint64_t joinedMappings = 0; // blocks made of several kept ones (and new pages), all told
        uint64_t keptMappings = 0;   // blocks let go of that were kept, all told
    };

    // `trimmer`: a thread lets idle blocks go; without it only releaseIdle() and release() do.
    Reserve(size_t cap, Clock::duration idle, bool trimmer) : cap_(cap), idle_(idle), trimmer_(trimmer) {}
    ~Reserve() {
        {
            std::lock_guard guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        release();
    }
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;

    // `bytes` starting on a huge page, zero where `zero` is set (fresh pages are zero already and
    // are not written), unspecified otherwise. Throws std::bad_alloc.
    void* map(size_t bytes, bool zero) { return take(bytes, zero, false); }

    // As map(), but what the kept blocks lack is new small pages, and null (nothing changed)
    // when none is kept. For memory written sparsely: its new pages cost the kernel less as the
    // few small pages written than as the huge pages the writes fall in, cleared whole, while
    // pages already touched cost nothing either way.
    void* mapKept(size_t bytes, bool zero) { return take(bytes, zero, true); }

private:
    void* take(size_t bytes, bool zero, bool sparse) {
        if (bytes > SIZE_MAX - 2 * kHugePageBytes) throw std::bad_alloc();
        const size_t length = pageRounded(bytes);
        // The kept blocks the request is made of: the smallest that holds it, else the longest
        // ones, longest first, as many as it takes (the pages they lack are new).
        std::vector<detail::Span> pieces;
        std::vector<Kept> gone;
        {
            std::lock_guard guard(lock_);
            if (sparse && kept_.empty()) return nullptr;
            const auto holds = [length](const Kept& k) { return k.length >= length; };
            auto smallest = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (holds(*it) && (smallest == kept_.end() || it->length < smallest->length)) smallest = it;
            size_t taken = 0;
            Clock::time_point lastSince{};
            if (smallest != kept_.end()) {
                pieces.push_back({smallest->at, smallest->length});
                taken = smallest->length;
                lastSince = smallest->since;
                kept_.erase(smallest);
            } else {
                std::sort(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.length > b.length; });
                size_t k = 0;
                for (; k < kept_.size() && taken < length; ++k) {
                    pieces.push_back({kept_[k].at, kept_[k].length});
                    taken += kept_[k].length;
                    lastSince = kept_[k].since;
                }
                kept_.erase(kept_.begin(), kept_.begin() + std::ptrdiff_t(k));
            }
            keptBytes_ -= taken;
            if (taken > length) {
                // The last piece's rest stays kept from the next huge page on, so that it too
                // starts on one; the pages between go back.
                detail::Span& last = pieces.back();
                const size_t need = last.length - (taken - length);
                const size_t split = hugePageRounded(need);
                if (last.length > split && last.length - split >= kLargeBlockBytes) {
                    kept_.push_back({last.at + split, last.length - split, lastSince});
                    keptBytes_ += last.length - split;
                    if (split > need) gone.push_back({last.at + need, split - need, {}});
                } else {
                    gone.push_back({last.at + need, last.length - need, {}});
                }
                last.length = need;
            }
            live_ += length;
            lastActivity_ = Clock::now();
            evictLocked(gone);
        }
        unmapAll(gone);
        size_t reused = 0;
        for (const detail::Span& p : pieces) reused += p.length;
        uint8_t* block = nullptr;
        if (pieces.size() == 1 && reused == length) {
            block = pieces[0].at;
        } else if (!sparse && pieces.size() == 1 && (block = detail::grow(pieces[0].at, reused, length))) {
            counted(&Counts::grownMappings);
        } else if (!pieces.empty()) {
            block = detail::join(pieces, length, !sparse);
            if (block) counted(&Counts::joinedMappings);
        }
        if (block && zero) std::memset(block, 0, std::min(bytes, reused));
        if (!block) block = mapFreshOrRelease(length);
        std::lock_guard guard(lock_);
        if (!block) {
            live_ -= length;
            throw std::bad_alloc();
        }
        try {
            inUse_.push_back({block, length, {}});
        } catch (...) {
            live_ -= length;
            munmap(block, length);
            throw std::bad_alloc();
        }
        return block;
    }

public:
    // Takes the size map() or mapKept() was given.
    void unmap(void* block, size_t bytes) noexcept {
        if (!block) return;
        const size_t length = pageRounded(bytes);
        auto* at = static_cast<uint8_t*>(block);
        bool keep = length <= cap_ && !addressSpaceLimited() && madvise(at, length, MADV_FREE) == 0;
        std::vector<Kept> gone;
        {
            std::lock_guard guard(lock_);
            // What the blocks hold now, this one among them, is a height they reached.
            if (keep) highWater_ = std::max(highWater_, residentLocked() + keptBytes_);
            const auto it = std::find_if(inUse_.begin(), inUse_.end(), [at](const Kept& k) { return k.at == at; });
            if (it != inUse_.end()) {
                *it = inUse_.back();
                inUse_.pop_back();
            }
            live_ -= std::min(live_, length);
            lastActivity_ = Clock::now();
            if (keep && trimmer_ && !startTrimmerLocked()) keep = false;
            if (keep) {
                kept_.push_back({at, length, Clock::now()});
                keptBytes_ += length;
                ++counts_.keptMappings;
                evictLocked(gone);
            }
        }
        if (keep) wake_.notify_all();
        else munmap(at, length);
        unmapAll(gone);
    }

    // Every kept block goes back to the system now; the bound comes down to what is in use.
    void release() noexcept {
        std::vector<Kept> gone;
        {
            std::lock_guard guard(lock_);
            gone.swap(kept_);
            keptBytes_ = 0;
            highWater_ = residentLocked();
        }
        unmapAll(gone);
    }

    // Every kept block goes back to the system when no block has come or gone since `idle` before
    // `now`, else those kept since four times that; the bound comes down to what is then held.
    // Answers the bytes let go of.
    size_t releaseIdle(Clock::time_point now) noexcept {
        std::vector<Kept> gone;
        {
            std::lock_guard guard(lock_);
            takeIdleLocked(now, gone);
        }
        size_t bytes = 0;
        for (const Kept& k : gone) bytes += k.length;
        unmapAll(gone);
        return bytes;
    }

    Counts counts() const {
        std::lock_guard guard(lock_);
        Counts c = counts_;
        c.live = live_;
        c.kept = keptBytes_;
        c.highWater = highWater_;
        c.keptBlocks = kept_.size();
        return c;
    }

private:
    struct Kept {
        uint8_t* at;
        size_t length;
        Clock::time_point since;
    };

    // The bytes of the blocks in use that are resident (mincore; a block it cannot see counts
    // whole).
    size_t residentLocked() noexcept {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        size_t bytes = 0;
        for (const Kept& k : inUse_) {
            const size_t pages = k.length / page;
            try {
                if (residency_.size() < pages) residency_.resize(pages);
            } catch (...) {
                bytes += k.length;
                continue;
            }
            if (mincore(k.at, k.length, residency_.data()) != 0) {
                bytes += k.length;
                continue;
            }
            bytes += page * size_t(std::count_if(residency_.begin(), residency_.begin() + std::ptrdiff_t(pages),
                                                 [](unsigned char v) { return (v & 1) != 0; }));
        }
        return bytes;
    }

    // Under a limit on its address space a process needs every mapping it gives up for its other
    // memory (the C allocator's, thread stacks), which the reserve does not see running short.
    static bool addressSpaceLimited() noexcept {
        rlimit limit{};
        return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    }

    // Kept blocks, oldest first, past the cap or past the bound. Past the bound alone, a block
    // that is longer than the excess goes back only by its tail, in whole huge pages from its end:
    // the blocks in use are counted whole, so a few of their pages not yet written put the total
    // just past the bound when a block comes back, and that block went whole while the next step
    // then asked for new pages.
    void evictLocked(std::vector<Kept>& gone) {
        std::sort(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.since < b.since; });
        size_t drop = 0;
        while (drop < kept_.size() && (keptBytes_ > cap_ || live_ + keptBytes_ > highWater_)) {
            Kept& oldest = kept_[drop];
            if (keptBytes_ <= cap_) {
                const size_t over = live_ + keptBytes_ - highWater_;
                const size_t head =
                    over < oldest.length ? (oldest.length - over) / kHugePageBytes * kHugePageBytes : 0;
                if (head >= kLargeBlockBytes) {
                    gone.push_back({oldest.at + head, oldest.length - head, oldest.since});
                    keptBytes_ -= oldest.length - head;
                    oldest.length = head;
                    break;
                }
            }
            keptBytes_ -= oldest.length;
            gone.push_back(kept_[drop++]);
        }
        kept_.erase(kept_.begin(), kept_.begin() + std::ptrdiff_t(drop));
    }

    void takeIdleLocked(Clock::time_point now, std::vector<Kept>& gone) {
        const bool quiet = lastActivity_ + idle_ <= now;
        auto idle = [&](const Kept& k) { return quiet || k.since + 4 * idle_ <= now; };
        for (const Kept& k : kept_)
            if (idle(k)) {
                gone.push_back(k);
                keptBytes_ -= k.length;
            }
        std::erase_if(kept_, idle);
        if (!gone.empty()) highWater_ = residentLocked() + keptBytes_;
    }

    static void unmapAll(const std::vector<Kept>& blocks) noexcept {
        for (const Kept& k : blocks) munmap(k.at, k.length);
    }

    void counted(uint64_t Counts::*which) {
        std::lock_guard guard(lock_);
        ++(counts_.*which);
    }

    // New memory; when the system has none left (an address-space limit), the kept blocks go back
    // and it is asked once more.
    uint8_t* mapFreshOrRelease(size_t length) {
        uint8_t* block = detail::mapFresh(length);
        if (!block) {
            std::vector<Kept> gone;
            {
                std::lock_guard guard(lock_);
                gone.swap(kept_);
                keptBytes_ = 0;
            }
            if (gone.empty()) return nullptr;
            unmapAll(gone);
            block = detail::mapFresh(length);
        }
        if (block) counted(&Counts::freshMappings);
        return block;
    }

    // The thread that lets idle blocks go, started with the first block kept. False when no
    // thread can be had: nothing is kept then, so nothing could stay kept for good.
    bool startTrimmerLocked() noexcept {
        if (thread_.joinable()) return true;
        try {
            thread_ = std::thread([this] { trim(); });
            return true;
        } catch (...) {
            return false;
        }
    }

    void trim() {
        std::unique_lock guard(lock_);
        while (!stop_) {
            if (kept_.empty()) {
                wake_.wait(guard);
                continue;
            }
            Clock::time_point oldest = kept_.front().since;
            for (const Kept& k : kept_) oldest = std::min(oldest, k.since);
            wake_.wait_until(guard, std::min(lastActivity_ + idle_, oldest + 4 * idle_));
            if (stop_) break;
            std::vector<Kept> gone;
            takeIdleLocked(Clock::now(), gone);
            guard.unlock();
            unmapAll(gone);
            guard.lock();
        }
    }

    const size_t cap_;
    const Clock::duration idle_;
    const bool trimmer_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Kept> kept_;
    std::vector<Kept> inUse_;  // the blocks handed out (their `since` unused)
    std::vector<unsigned char> residency_;
    size_t keptBytes_ = 0, live_ = 0, highWater_ = 0;
    Clock::time_point lastActivity_{};
    Counts counts_;
    bool stop_ = false;
    std::thread thread_;
};

// How long the reserve waits without a block asked for or let go of before its kept blocks go
// back to the system.
inline constexpr std::chrono::seconds kReserveIdle{5};

// The process's reserve, created on first use and never destroyed (blocks are let go of until
// the very end). It keeps at most a quarter of the physical memory, or $VX_RESERVE_MIB MiB
// (0: every block goes back to the system at once).
inline Reserve& reserve() {
    static Reserve* const r = [] {
        size_t cap = size_t(sysconf(_SC_PHYS_PAGES)) * size_t(sysconf(_SC_PAGESIZE)) / 4;
        if (const char* mib = std::getenv("VX_RESERVE_MIB")) cap = size_t(std::strtoull(mib, nullptr, 10)) << 20;
        return new Reserve(cap, kReserveIdle, true);
    }();
    return *r;
}

// `bytes` of memory starting on a huge page, from the process's reserve; zero where `zero` is set.
// Throws std::bad_alloc.
inline void* mapLargeBlock(size_t bytes, bool zero = true) { return reserve().map(bytes, zero); }

// Takes the size mapLargeBlock was given.
inline void unmapLargeBlock(void* block, size_t bytes) noexcept { reserve().unmap(block, bytes); }

// A vector's allocator that puts large blocks on huge pages (mapLargeBlock), smaller ones on the
// C allocator.
template <typename T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    // A vector writes every element it makes: the block need not be zero.
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) >= kLargeBlockBytes) return static_cast<T*>(mapLargeBlock(n * sizeof(T), false));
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

// `count` values, zero where `zero` is set, unset otherwise.
template <typename T>
LargeArray<T> makeLargeArray(size_t count, bool zero) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = count * sizeof(T);
    T* p = bytes >= kLargeBlockBytes ? static_cast<T*>(mapLargeBlock(bytes, zero)) : std::allocator<T>().allocate(count);
    if (zero && bytes < kLargeBlockBytes) std::memset(static_cast<void*>(p), 0, bytes);
    return LargeArray<T>(p, LargeArrayDelete<T>{count});
}

}  // namespace blocks
