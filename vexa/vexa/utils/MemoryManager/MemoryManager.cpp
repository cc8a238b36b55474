#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <Platform/Parallel/ParallelLoops.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

constexpr int kTimeToLive = 5;

// Buffers of a megabyte or more are mapped from the system directly, as the C allocator maps
// them only until its threshold has grown: below that threshold a buffer freed on a worker
// thread stays resident in that thread's arena after the pool has let it go. Such a mapping goes
// back whole and comes zeroed; from the huge-page size on, mappings come from the reserve.
constexpr size_t kDirectMapBytes = size_t(1) << 20;
constexpr size_t kHugePageBytes = blocks::kHugePageBytes;

struct SystemFree {
    size_t mapped = 0;                   // the mapping's length, 0 for the C allocator's memory
    blocks::Reserve* reserve = nullptr;  // where a picture's mapping goes back to
    void operator()(uint8_t* p) const {
        if (reserve) reserve->unmap(p, mapped);
        else if (mapped) munmap(p, mapped);
        else std::free(p);
    }
};
using SystemBuffer = std::unique_ptr<uint8_t[], SystemFree>;

// Large pictures go on huge pages (one fault per 2 MiB instead of 512, so the threads that first
// write a new picture no longer queue on the page-table lock), from the reserve: a picture let go
// of earlier is taken again, or made the request's size on its own pages, before new memory is.
SystemBuffer systemAllocate(size_t size, bool zeroFill, blocks::Reserve& reserve) {
    if (size >= kHugePageBytes)
        return SystemBuffer(static_cast<uint8_t*>(reserve.map(size, zeroFill)), SystemFree{blocks::pageRounded(size), &reserve});
    if (size >= kDirectMapBytes) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return SystemBuffer(static_cast<uint8_t*>(p), SystemFree{size});
    }
    // calloc hands over fresh pages untouched: they are zeroed as they are first written.
    void* p = zeroFill ? std::calloc(size == 0 ? 1 : size, 1) : std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    return SystemBuffer(static_cast<uint8_t*>(p));
}

struct PooledBuffer {
    SystemBuffer data;
    size_t size = 0;
    int32_t timeToLive = kTimeToLive;
    bool busy = true;
    bool pooled = true;
};

// An idle buffer fits a request of at least its size and more than half of it. The half is
// compared in single precision, as the pool always has: above 2^24 bytes rounding decides.
bool fits(size_t bufferSize, size_t request) {
    return request <= bufferSize && float(bufferSize) / 2.0f < float(request);
}

std::string formatAmount(uint64_t bytes) {
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes >>= 10;
        ++unit;
    }
    return std::to_string(bytes) + units[unit];
}

}  // namespace

class MemoryManager::MemoryManagerImpl {
public:
    explicit MemoryManagerImpl(blocks::Reserve& r) : reserve(r) {}
    blocks::Reserve& reserve;
    std::unordered_map<uint8_t*, PooledBuffer> table;
    mutable std::mutex lock;
    bool enabled = true;

    // Takes the idle buffers out of the table; the caller lets them go once it has unlocked, so
    // that giving gigabytes back to the system holds up no other thread's allocation.
    std::vector<SystemBuffer> takeIdle() {
        std::vector<SystemBuffer> idle;
        for (auto it = table.begin(); it != table.end();) {
            if (!it->second.busy) {
                idle.push_back(std::move(it->second.data));
                it = table.erase(it);
            } else {
                ++it;
            }
        }
        return idle;
    }
};

MemoryManager::MemoryManager() : MemoryManager(blocks::reserve()) {}
MemoryManager::MemoryManager(blocks::Reserve& reserve) : impl_(std::make_unique<MemoryManagerImpl>(reserve)) {}
MemoryManager::~MemoryManager() = default;

uint8_t* MemoryManager::allocate(size_t size, bool zeroFill) {
    // Expired buffers, zero filling and new memory are dealt with outside the lock.
    std::vector<SystemBuffer> expired;
    uint8_t* reused = nullptr;
    {
        std::lock_guard guard(impl_->lock);
        auto& table = impl_->table;
        for (auto it = table.begin(); it != table.end();) {
            PooledBuffer& rec = it->second;
            if (!rec.busy) {
                if (fits(rec.size, size)) {
                    rec.busy = true;
                    rec.timeToLive = kTimeToLive;
                    reused = rec.data.get();
                    break;
                }
                if (--rec.timeToLive <= 0) {
                    expired.push_back(std::move(rec.data));
                    it = table.erase(it);
                    continue;
                }
            }
            ++it;
        }
    }
    if (reused) {
        if (zeroFill) std::memset(reused, 0, size);
        return reused;
    }
    if (size >= kHugePageBytes) {
        // New memory for a picture-sized request while idle pictures of other sizes sit in the
        // pool: they would stay resident beside it until five more requests had passed them
        // over, and a render's peak then held every plane its steps had let go of (a cached
        // view render of smooth area or develop common at 36 MP, 2 to 3 frames more than the
        // same render as an export). Such idle buffers go back to the reserve before this comes,
        // which makes one of them the request's size on its own pages (the smallest at least as
        // long, else the longest, so that the fewest pages are new) and lets the others go as
        // far as its bound asks.
        std::lock_guard guard(impl_->lock);
        auto& table = impl_->table;
        for (auto it = table.begin(); it != table.end();) {
            if (!it->second.busy && it->second.size >= kDirectMapBytes) {
                expired.push_back(std::move(it->second.data));
                it = table.erase(it);
            } else {
                ++it;
            }
        }
    }
    expired.clear();
    SystemBuffer data = systemAllocate(size, zeroFill, impl_->reserve);
    uint8_t* address = data.get();
    std::lock_guard guard(impl_->lock);
    impl_->table.emplace(address, PooledBuffer{std::move(data), size, kTimeToLive, true, impl_->enabled});
    return address;
}

// Buffers let go of here are declared before the lock, so they go back to the system after it
// has been released.
void MemoryManager::free(uint8_t* buffer) {
    SystemBuffer gone;
    std::lock_guard guard(impl_->lock);
    auto it = impl_->table.find(buffer);
    if (it == impl_->table.end()) {
        writeDiagnostic("Buffer isn't managed by MemoryManager");
        return;
    }
    if (it->second.pooled) {
        it->second.busy = false;
        return;
    }
    gone = std::move(it->second.data);
    impl_->table.erase(it);
}

void MemoryManager::clean() {
    std::vector<SystemBuffer> idle;
    std::lock_guard guard(impl_->lock);
    idle = impl_->takeIdle();
}

void MemoryManager::trim() {
    clean();
    impl_->reserve.release();
}

void MemoryManager::clean(const std::vector<const void*>& buffers) {
    std::vector<SystemBuffer> idle;
    std::lock_guard guard(impl_->lock);
    for (const void* buffer : buffers) {
        auto it = impl_->table.find(static_cast<uint8_t*>(const_cast<void*>(buffer)));
        if (it == impl_->table.end() || it->second.busy) continue;
        idle.push_back(std::move(it->second.data));
        impl_->table.erase(it);
    }
}

std::vector<const void*> MemoryManager::buffers() const {
    std::vector<const void*> all;
    std::lock_guard guard(impl_->lock);
    all.reserve(impl_->table.size());
    for (const auto& [address, rec] : impl_->table) all.push_back(address);
    return all;
}

PoolScope::~PoolScope() {
    std::vector<const void*> now = MemoryManager::instance()->buffers();
    std::sort(before_.begin(), before_.end());
    std::erase_if(now, [&](const void* p) { return std::binary_search(before_.begin(), before_.end(), p); });
    MemoryManager::instance()->clean(now);
}

void MemoryManager::setEnable(bool enable) {
    std::vector<SystemBuffer> idle;
    std::lock_guard guard(impl_->lock);
    impl_->enabled = enable;
    if (!enable) idle = impl_->takeIdle();
}

std::string MemoryManager::occupiedMemory() const {
    uint64_t used = 0, idle = 0;
    {
        std::lock_guard guard(impl_->lock);
        for (const auto& [address, rec] : impl_->table) (rec.busy ? used : idle) += rec.size;
    }
    return "MM: " + formatAmount(used) + " used | " + formatAmount(idle) + " idle | " + formatAmount(used + idle) + " total";
}

void populateInParallel(void* at, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    if (!at || bytes == 0) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(at) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + bytes + page - 1) / page * page;
    const uintptr_t first = begin / kHugePageBytes * kHugePageBytes;
    const size_t count = size_t((end - first + kHugePageBytes - 1) / kHugePageBytes);
    const auto populate = [&](size_t i) {
        const uintptr_t lo = std::max(begin, first + i * kHugePageBytes);
        const uintptr_t hi = std::min(end, first + (i + 1) * kHugePageBytes);
        // Refused (an older kernel, or no memory): the pages fault in as they are written.
        if (lo < hi) madvise(reinterpret_cast<void*>(lo), size_t(hi - lo), MADV_POPULATE_WRITE);
    };
    // A page or two is not worth waking the pool for.
    if (count <= 2) {
        for (size_t i = 0; i < count; ++i) populate(i);
        return;
    }
    loops::parallelFor(tbb::blocked_range<size_t>(0, count, 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) populate(i);
    });
#else
    (void)at;
    (void)bytes;
#endif
}

}  // namespace vexa
