/*
 * Tests a cache that keeps a list of keys in order of use and drops the oldest ones above a count
 * limit. Lookups change that order too, and even a miss adds its key, so the key list can be
 * longer than the set of stored objects.
 */
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VXCore/ImageProcessing/VXVexaCache.h"

namespace {

VXVexaCache::Object obj(const std::string& s) { return std::make_shared<std::string>(s); }
// Looking a value up is not neutral: a hit makes the key the most recent, and a miss records it.
std::string valueOf(VXVexaCache& c, const std::string& key) {
    auto o = c.cachedObjectForKey<std::string>(key);
    return o ? *o : "<nil>";
}

TEST(VXVexaCache, EvictsTheLeastRecentlyUsedKey) {
    VXVexaCache cache;
    cache.setCountLimit(2);
    cache.cacheObject(obj("a"), "A");
    cache.cacheObject(obj("b"), "B");
    // Reading A moves it behind B, so B is the oldest key when C arrives and is the one evicted.
    EXPECT_EQ(valueOf(cache, "A"), "a");
    cache.cacheObject(obj("c"), "C");
    // Trimming is queued behind each insertion: look once it has run.
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"A", "C"}));
    const auto entries = cache.cache();
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries.count("A") && entries.count("C"));

    VXVexaCache five;
    five.setCountLimit(5);
    for (int i = 0; i < 6; ++i) five.cacheObject(obj(std::to_string(i)), std::to_string(i));
    EXPECT_EQ(five.keys(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(valueOf(five, "0"), "<nil>");
}

TEST(VXVexaCache, AMissRecordsItsKeyUntilTheNextInsertionTrims) {
    VXVexaCache cache;
    cache.setCountLimit(2);
    cache.cacheObject(obj("a"), "A");
    cache.cacheObject(obj("b"), "B");
    EXPECT_EQ(cache.keys().size(), 2u);
    EXPECT_EQ(valueOf(cache, "X"), "<nil>");
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"A", "B", "X"}));
    cache.cacheObject(obj("c"), "C");
    // The list was A, B, X, C and is cut to the last two. X never had an object, so a single entry
    // remains stored.
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"X", "C"}));
    EXPECT_EQ(cache.cache().size(), 1u);

    cache.setCountLimit(2);  // unchanged: no trimming
    EXPECT_EQ(valueOf(cache, "Y"), "<nil>");
    cache.setCountLimit(2);
    // X, C and Y are all still listed, one above the limit, because setting the same limit again
    // does not trim.
    EXPECT_EQ(cache.keys().size(), 3u);
    cache.removeAllObjects();
    EXPECT_EQ(valueOf(cache, "C"), "<nil>");
    // Removing everything clears the keys as well; C is back only because the lookup above missed.
    EXPECT_EQ(cache.keys(), std::vector<std::string>{"C"});
}

TEST(VXVexaCache, ThreadsShareOneCache) {
    auto cache = std::make_unique<VXVexaCache>();
    cache->setCountLimit(5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string key = std::to_string(t) + ":" + std::to_string(i);
                cache->cacheObject(obj(key), key);
                auto back = cache->cachedObjectForKey<std::string>(key);
                // Other threads may have pushed the key out already, so a miss is allowed, but a
                // hit must return the right object.
                if (back) {
                    EXPECT_EQ(*back, key);
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_LE(cache->cache().size(), 5u);
    cache->cacheObject(obj("late"), "late");
    cache.reset();  // queued work sees the cache gone
}

}  // namespace
