#include <vexa/utils/MemoryManager/MemoryManager.h>

#include <cstring>
#include <unordered_map>

#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

constexpr int kTimeToLive = 5;

struct PooledBuffer {
    std::unique_ptr<uint8_t[]> data;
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
    std::unordered_map<uint8_t*, PooledBuffer> table;
    mutable std::mutex lock;
    bool enabled = true;

    void removeIdle() {
        for (auto it = table.begin(); it != table.end();) {
            if (!it->second.busy) it = table.erase(it);
            else ++it;
        }
    }
};

MemoryManager::MemoryManager() : impl_(std::make_unique<MemoryManagerImpl>()) {}
MemoryManager::~MemoryManager() = default;

uint8_t* MemoryManager::allocate(size_t size, bool zeroFill) {
    std::lock_guard guard(impl_->lock);
    auto& table = impl_->table;
    for (auto it = table.begin(); it != table.end();) {
        PooledBuffer& rec = it->second;
        if (!rec.busy) {
            if (fits(rec.size, size)) {
                rec.busy = true;
                rec.timeToLive = kTimeToLive;
                if (zeroFill) std::memset(rec.data.get(), 0, size);
                return rec.data.get();
            }
            if (--rec.timeToLive <= 0) {
                it = table.erase(it);
                continue;
            }
        }
        ++it;
    }
    std::unique_ptr<uint8_t[]> data = zeroFill ? std::make_unique<uint8_t[]>(size)
                                               : std::unique_ptr<uint8_t[]>(new uint8_t[size]);
    uint8_t* address = data.get();
    table.emplace(address, PooledBuffer{std::move(data), size, kTimeToLive, true, impl_->enabled});
    return address;
}

void MemoryManager::free(uint8_t* buffer) {
    std::lock_guard guard(impl_->lock);
    auto it = impl_->table.find(buffer);
    if (it == impl_->table.end()) {
        writeDiagnostic("Buffer isn't managed by MemoryManager");
        return;
    }
    if (it->second.pooled) it->second.busy = false;
    else impl_->table.erase(it);
}

void MemoryManager::clean() {
    std::lock_guard guard(impl_->lock);
    impl_->removeIdle();
}

void MemoryManager::setEnable(bool enable) {
    std::lock_guard guard(impl_->lock);
    impl_->enabled = enable;
    if (!enable) impl_->removeIdle();
}

std::string MemoryManager::occupiedMemory() const {
    uint64_t used = 0, idle = 0;
    {
        std::lock_guard guard(impl_->lock);
        for (const auto& [address, rec] : impl_->table) (rec.busy ? used : idle) += rec.size;
    }
    return "MM: " + formatAmount(used) + " used | " + formatAmount(idle) + " idle | " + formatAmount(used + idle) + " total";
}

}  // namespace vexa
