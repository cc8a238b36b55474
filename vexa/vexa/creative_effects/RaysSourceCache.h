#pragma once

#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// Downscaled whole pictures the sun rays are computed from, by source-file identity, oldest
// first and evicted in insertion order. A miss hands the caller the promise of the new entry;
// later lookups of the key wait for it. One cache per effect object.
class RaysSourceCache {
public:
    using Picture = std::shared_ptr<const ImageData>;

    struct Lookup {
        bool hit = false;
        std::shared_future<Picture> picture;
        // Only on a miss: to be fulfilled (or failed, then dropped with forget) by the caller.
        std::optional<std::promise<Picture>> promise;
        uint64_t entry = 0;
    };

    // Sets the number of entries kept and drops the oldest beyond it.
    void setLimit(uint64_t limit);
    // The oldest entry of the key (waiting, under the lock, for a pending picture), or a new
    // pending entry. Entries beyond the limit are dropped afterwards, the new one included
    // when the limit is 0.
    Lookup lookup(const std::string& key);
    // Drops the entry whose picture failed, so that a later lookup computes it again.
    void forget(uint64_t entry);

    size_t size() const;
    bool contains(const std::string& key) const;

private:
    void trim();

    mutable std::mutex lock_;
    struct Entry {
        std::string key;
        uint64_t serial;
        std::shared_future<Picture> picture;
    };
    uint64_t limit_ = 0;
    uint64_t nextSerial_ = 1;
    std::list<Entry> entries_;
};

}  // namespace vexa
