#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/DispatchQueue.h"

// A small least-recently-used store of rendered results by text key. Every operation runs on the
// cache's own serial queue: insertions, removals and trimming asynchronously, lookups
// synchronously (never from that queue itself), so the main thread and the processing queue can
// share one cache. A lookup records its key as used even when it misses.
class VXVexaCache {
public:
    using Object = std::shared_ptr<void>;

    VXVexaCache();
    ~VXVexaCache();
    VXVexaCache(const VXVexaCache&) = delete;
    VXVexaCache& operator=(const VXVexaCache&) = delete;

    // 0: no limit.
    void setCountLimit(std::size_t limit);
    void cacheObject(Object object, const std::string& key);
    Object cachedObjectForKey(const std::string& key);
    template <class T>
    std::shared_ptr<T> cachedObjectForKey(const std::string& key) {
        return std::static_pointer_cast<T>(cachedObjectForKey(key));
    }
    void removeAllObjects();
    // Trims to the limit, least recently used first.
    void validateCache();

    // Snapshots, taken once the work queued before (and the trimming it queued) has run.
    std::map<std::string, Object> cache() const;
    std::vector<std::string> keys() const;
    std::size_t countLimit() const;
    ns::DispatchQueue& queue() const { return *queue_; }

    struct State;

private:
    void settle() const;
    std::shared_ptr<State> state_;
    std::shared_ptr<ns::DispatchQueue> queue_;
};
