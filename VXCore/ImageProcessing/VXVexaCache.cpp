#include "VXCore/ImageProcessing/VXVexaCache.h"

#include <algorithm>

struct VXVexaCache::State {
    std::map<std::string, Object> cache;
    std::vector<std::string> keys;  // least recently used first
    std::size_t countLimit = 0;

    void touch(const std::string& key) {
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
        keys.push_back(key);
    }
};

namespace {
// Queued work holds the state weakly and does nothing once the cache is gone.
// Blocks get the queue and the state, never the cache object, which may be going away.
template <class F>
void onQueue(ns::DispatchQueue& q, const std::shared_ptr<VXVexaCache::State>& s, F f) {
    q.async([&q, weak = std::weak_ptr<VXVexaCache::State>(s), f = std::move(f)] {
        if (auto state = weak.lock()) f(q, state);
    });
}

// A further block behind the current one.
void queueTrim(ns::DispatchQueue& q, const std::shared_ptr<VXVexaCache::State>& s) {
    onQueue(q, s, [](ns::DispatchQueue&, const std::shared_ptr<VXVexaCache::State>& st) {
        if (st->countLimit == 0) return;
        while (st->keys.size() > st->countLimit) {
            st->cache.erase(st->keys.front());
            st->keys.erase(st->keys.begin());
        }
    });
}
}  // namespace

VXVexaCache::VXVexaCache() : state_(std::make_shared<State>()), queue_(ns::DispatchQueue::serial("Cache queue")) {}

VXVexaCache::~VXVexaCache() {
    // The queue finishes what was queued (it sees the state gone) before the cache is freed.
    state_.reset();
    queue_.reset();
}

void VXVexaCache::setCountLimit(std::size_t limit) {
    onQueue(*queue_, state_, [limit](ns::DispatchQueue& q, const std::shared_ptr<State>& s) {
        if (s->countLimit == limit) return;
        s->countLimit = limit;
        queueTrim(q, s);
    });
}

void VXVexaCache::cacheObject(Object object, const std::string& key) {
    onQueue(*queue_, state_, [object = std::move(object), key](ns::DispatchQueue& q, const std::shared_ptr<State>& s) {
        s->cache[key] = object;
        s->touch(key);
        queueTrim(q, s);
    });
}

VXVexaCache::Object VXVexaCache::cachedObjectForKey(const std::string& key) {
    Object found;
    auto weak = std::weak_ptr<State>(state_);
    queue_->sync([&] {
        auto s = weak.lock();
        if (!s) return;
        auto it = s->cache.find(key);
        if (it != s->cache.end()) found = it->second;
        s->touch(key);
    });
    return found;
}

void VXVexaCache::removeAllObjects() {
    onQueue(*queue_, state_, [](ns::DispatchQueue&, const std::shared_ptr<State>& s) {
        s->cache.clear();
        s->keys.clear();
    });
}

void VXVexaCache::validateCache() { queueTrim(*queue_, state_); }

// Work queued before may queue one further block (the trim): a first pass lets it be queued,
// the second runs behind it.
void VXVexaCache::settle() const { queue_->sync([] {}); }

std::map<std::string, VXVexaCache::Object> VXVexaCache::cache() const {
    std::map<std::string, Object> out;
    settle();
    queue_->sync([&] { out = state_->cache; });
    return out;
}

std::vector<std::string> VXVexaCache::keys() const {
    std::vector<std::string> out;
    settle();
    queue_->sync([&] { out = state_->keys; });
    return out;
}

std::size_t VXVexaCache::countLimit() const {
    std::size_t out = 0;
    settle();
    queue_->sync([&] { out = state_->countLimit; });
    return out;
}
