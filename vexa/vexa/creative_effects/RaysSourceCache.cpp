/*
 * Keeps a bounded list of shared futures under one mutex, so that concurrent callers asking for a
 * key share one computation; lookup finds or creates an entry and then evicts, and forget removes
 * one by its serial.
 */
#include <vexa/creative_effects/RaysSourceCache.h>

#include <algorithm>

namespace vexa {

// Takes no lock itself: the callers already hold lock_, which is not recursive.
void RaysSourceCache::trim() {
    while (entries_.size() > limit_) entries_.pop_front();
}

void RaysSourceCache::setLimit(uint64_t limit) {
    std::lock_guard<std::mutex> guard(lock_);
    limit_ = limit;
    trim();
}

RaysSourceCache::Lookup RaysSourceCache::lookup(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock_);
    Lookup result;
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.key == key; });
    if (it != entries_.end()) {
        result.hit = true;
        result.picture = it->picture;
        result.entry = it->serial;
        // A picture another call is still computing is waited for here, so that it is made once.
        result.picture.wait();
    } else {
        result.promise.emplace();
        result.picture = result.promise->get_future().share();
        result.entry = nextSerial_++;
        entries_.push_back({key, result.entry, result.picture});
    }
    // Eviction does not disturb the caller, whose Lookup holds its own shared future.
    trim();
    return result;
}

void RaysSourceCache::forget(uint64_t entry) {
    std::lock_guard<std::mutex> guard(lock_);
    // The serial, not the key, picks the entry, as a newer one may have the same key.
    entries_.remove_if([&](const Entry& e) { return e.serial == entry; });
}

size_t RaysSourceCache::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

bool RaysSourceCache::contains(const std::string& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

}  // namespace vexa
