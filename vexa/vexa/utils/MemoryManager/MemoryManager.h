#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Platform/Memory/LargeBlocks.h>

namespace vexa {

// The library's one pool of raw pixel buffers. A buffer given back stays idle in the pool and
// is handed out again to a later request of a similar size (at least the request, less than
// twice it); an idle buffer passed over by five requests is deleted. Renders create and drop
// full-size images in quick succession, and this keeps them off the system allocator.
//
// Buffers of the huge-page size or more are mappings of a reserve (blocks::Reserve): deleted, they
// go to it, which keeps them a few seconds for the next request before they go back to the
// system.
//
// Every buffer stays the pool's property: give it back with free() exactly once.
class MemoryManager {
public:
    class MemoryManagerImpl;

    // On the process's reserve.
    MemoryManager();
    explicit MemoryManager(blocks::Reserve& reserve);
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    // The process-wide manager, created on first use and never destroyed.
    static MemoryManager* instance() {
        static MemoryManager* mm = new MemoryManager();
        return mm;
    }

    // At least `size` bytes; the first `size` bytes are zero when `zeroFill` is set.
    // Throws std::bad_alloc when the system allocator fails.
    uint8_t* allocate(size_t size, bool zeroFill);
    void free(uint8_t* buffer);
    // Deletes every idle buffer (large ones stay in the reserve for a few seconds).
    void clean();
    // Deletes every idle buffer, and every block the reserve keeps goes back to the system: the
    // process then holds only what is in use.
    void trim();
    // Deletes those of `buffers` that are idle; the others, and the rest of the pool, stay.
    void clean(const std::vector<const void*>& buffers);
    // Every buffer of the pool, busy or idle.
    std::vector<const void*> buffers() const;
    // Whether buffers created from now on are pooled; switching off also cleans.
    void setEnable(bool enable);
    // "MM: <used> used | <idle> idle | <total> total".
    std::string occupiedMemory() const;

private:
    std::unique_ptr<MemoryManagerImpl> impl_;
};

// Deletes, when it goes out of scope, the buffers created while it lived that are idle by then:
// the scratch of a step whose sizes nothing after it asks for, which would otherwise stay
// resident in the pool beside what comes next. Buffers of the pool before it are left alone.
class PoolScope {
public:
    PoolScope() : before_(MemoryManager::instance()->buffers()) {}
    ~PoolScope();
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

private:
    std::vector<const void*> before_;
};

// Makes the pages of [at, at + bytes) present and writable, whole huge pages to a task, without
// changing what they hold. For a fresh buffer that a parallel pass writes first: where threads
// first touch one huge page side by side, the kernel clears a page for each of them and keeps
// one (and small pages queue on their table's lock), so faulting them in here, a huge page by
// one thread, takes a fraction of the processor time. Without the kernel's support it does
// nothing, and the pages come as they are written.
void populateInParallel(void* at, size_t bytes);

// A typed scratch buffer from the pool, given back when it goes out of scope.
template <typename T>
class ManagedBuffer {
public:
    ManagedBuffer() = default;
    explicit ManagedBuffer(size_t count, bool zeroFill = false)
        : data_(reinterpret_cast<T*>(MemoryManager::instance()->allocate(count * sizeof(T), zeroFill))), count_(count) {}
    ~ManagedBuffer() { reset(); }
    ManagedBuffer(ManagedBuffer&& o) noexcept : data_(o.data_), count_(o.count_) { o.data_ = nullptr; o.count_ = 0; }
    ManagedBuffer& operator=(ManagedBuffer&& o) noexcept {
        if (this != &o) { reset(); data_ = o.data_; count_ = o.count_; o.data_ = nullptr; o.count_ = 0; }
        return *this;
    }
    ManagedBuffer(const ManagedBuffer&) = delete;
    ManagedBuffer& operator=(const ManagedBuffer&) = delete;

    void reset() {
        if (data_) MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(data_));
        data_ = nullptr;
        count_ = 0;
    }
    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return count_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    size_t count_ = 0;
};

// Large vectors and arrays on huge pages (Platform/Memory/LargeBlocks.h).
using blocks::LargeArray;
using blocks::LargeBlockAllocator;
using blocks::LargeVector;
using blocks::makeLargeArray;

}  // namespace vexa
