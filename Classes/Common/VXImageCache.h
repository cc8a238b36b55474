#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Platform/ImageIO/NSImage.h>

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Value.h"

// A disk cache of keyed blobs that survives restarts: each entry is a file in the cache folder
// and expires at a date kept in the index "VXImageCache.plist" beside them. Any thread: setters
// and deleters return at once (the disk work runs on queues), readers read a snapshot of the
// index. Index writes are coalesced (one write per 0.5 s of changes, timed on the main run loop).
class VXImageCache {
public:
    static constexpr const char* kIndexFileName = "VXImageCache.plist";

    static VXImageCache& globalCache();
    // The default folder: the caches folder, the bundle identifier, "VXImageCache"; the folder
    // an earlier version used (named after the process) is removed first.
    VXImageCache();
    explicit VXImageCache(const std::string& cacheDirectory);
    ~VXImageCache();
    VXImageCache(const VXImageCache&) = delete;
    VXImageCache& operator=(const VXImageCache&) = delete;

    const std::string& directory() const;
    double defaultTimeoutInterval() const;
    void setDefaultTimeoutInterval(double seconds);

    bool hasCacheForKey(const std::string& key) const;
    std::optional<ns::Date> dateForKey(const std::string& key) const;
    std::vector<std::string> allKeys() const;
    std::map<std::string, ns::Date> frozenCacheInfo() const;
    // Above 0: expires that long from now; otherwise the index entry goes (the file stays).
    void setCacheTimeoutInterval(double seconds, const std::string& key);

    void setData(const ns::Data& data, const std::string& key, double timeout);
    void setData(const ns::Data& data, const std::string& key) { setData(data, key, defaultTimeoutInterval()); }
    void setString(const std::string& text, const std::string& key, double timeout);
    void setString(const std::string& text, const std::string& key) { setString(text, key, defaultTimeoutInterval()); }
    // As TIFF.
    void setImage(const imageio::NSImage& image, const std::string& key, double timeout);
    void setImage(const imageio::NSImage& image, const std::string& key) { setImage(image, key, defaultTimeoutInterval()); }
    // As a binary property list; a value that cannot be one stores nothing.
    void setPlist(const ns::Value& plist, const std::string& key, double timeout);
    void setPlist(const ns::Value& plist, const std::string& key) { setPlist(plist, key, defaultTimeoutInterval()); }
    // A keyed archive of a property-list value.
    void setObject(const ns::Value& object, const std::string& key, double timeout);
    void setObject(const ns::Value& object, const std::string& key) { setObject(object, key, defaultTimeoutInterval()); }
    // Copies the file; an entry file already there is kept.
    void copyFilePath(const std::string& path, const std::string& key, double timeout);
    void copyFilePath(const std::string& path, const std::string& key) { copyFilePath(path, key, defaultTimeoutInterval()); }

    std::optional<ns::Data> dataForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    // Empty (no picture) when absent or undecodable.
    imageio::NSImage imageForKey(const std::string& key) const;
    std::optional<ns::Value> plistForKey(const std::string& key) const;
    std::optional<ns::Value> objectForKey(const std::string& key) const;

    void removeCacheForKey(const std::string& key);
    void clearCache() { clearCacheWithCompletion({}); }
    // The completion runs on the index queue.
    void clearCacheWithCompletion(std::function<void()> completion);
    void setNeedsSave();

    // The entry file of a key. Keys are encoded so that different keys never share a file and
    // none leaves the folder: "%" → "%25", "/" → "%2F", a key of only dots → each "%2E".
    std::string pathForKey(const std::string& key) const;
    static std::string fileNameForKey(const std::string& key);
    // Waits until the work queued so far on the index and disk queues has run (tests).
    void waitForPendingWork() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
