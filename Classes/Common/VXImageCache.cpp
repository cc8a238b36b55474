/*
 * Keeps blobs as files in one folder and tracks their expiry dates in an index held in memory and
 * saved as a property list. The typed setters turn their value into bytes and end in setData,
 * which queues the file write and then records the expiry; the typed getters start from
 * dataForKey, which first asks the index and the disk. The working index belongs to a serial
 * queue, while readers use an immutable snapshot published through a second queue. Index changes
 * therefore go to both, and a delayed save follows them. All of this lives in a shared State, so
 * queued blocks stay valid after the cache object is gone.
 */
#include "Classes/Common/VXImageCache.h"

#include <Platform/ImageIO/ImageDestination.h>
#include <Platform/ImageIO/ImageSource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

using Index = std::map<std::string, ns::Date>;
using Snapshot = std::shared_ptr<const Index>;

constexpr const char* kArchiver = "VXKeyedArchiver";

}  // namespace

// Blocks capture this by shared pointer instead of the cache itself. The directory is set in the
// constructor and not changed afterwards, which is why it is read without a lock.
struct VXImageCache::State {
    std::shared_ptr<ns::DispatchQueue> cacheInfoQueue = ns::DispatchQueue::serial("VXImageCache.index");
    std::shared_ptr<ns::DispatchQueue> frozenCacheInfoQueue = ns::DispatchQueue::serial("VXImageCache.frozenIndex");
    ns::DispatchQueue& diskQueue = ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Background);
    ns::DispatchGroup diskWork;  // so that tests can wait for the concurrent disk queue
    Index cacheInfo;             // index queue only
    bool needsSave = false;      // index queue only
    std::string directory;
    // Atomic because it belongs to neither queue and may be set on one thread while another reads
    // it for a setter's default. In seconds; 86400 is one day.
    std::atomic<double> defaultTimeout{86400};
    Snapshot frozen = std::make_shared<Index>();  // under the frozen-index queue

    Snapshot snapshot() const {
        Snapshot s;
        // Copies only the pointer, so the queue is held briefly and the caller then reads its map
        // at leisure, even if a newer one is published meanwhile. Blocks on this queue wait for no
        // other queue, so the index queue can call in here synchronously without a deadlock.
        frozenCacheInfoQueue->sync([&] { s = frozen; });
        return s;
    }
    void setSnapshot(Snapshot s) {
        frozenCacheInfoQueue->sync([&] { frozen = std::move(s); });
    }
    std::string indexPath() const { return ns::path::appendingPathComponent(directory, kIndexFileName); }
    void disk(std::function<void()> work) { diskWork.async(diskQueue, std::move(work)); }
};

namespace {
// On the index queue: one index write 0.5 s after the first of a run of changes.
void scheduleSave(const std::shared_ptr<VXImageCache::State>& state) {
    // A pending save covers this change too, because its block reads the index when it runs, not
    // when it was scheduled. Changes at 0, 0.2 and 0.4 s give one write at about 0.5 s. The flag
    // falls only after the write; as the queue is serial, no change can slip in between.
    if (state->needsSave) return;
    state->needsSave = true;
    state->cacheInfoQueue->asyncAfter(0.5, [state] {
        if (!state->needsSave) return;
        ns::Dictionary d;
        for (const auto& [key, date] : state->cacheInfo) d[key] = date;
        ns::PropertyListSerialization::writePropertyList(ns::Value(d), state->indexPath(), true);
        state->needsSave = false;
    });
}
}  // namespace

VXImageCache& VXImageCache::globalCache() {
    // Allocated once and never deleted, so code that runs during process exit can still reach it.
    static VXImageCache* cache = new VXImageCache();
    return *cache;
}

namespace {
std::string defaultDirectory() {
    auto& fm = ns::FileManager::defaultManager();
    const std::string caches = ns::FileManager::cachesDirectory();
    const std::string old = ns::path::appendingPathComponent(
        ns::path::appendingPathComponent(caches, program_invocation_short_name), "VXImageCache");
    if (fm.fileExistsAtPath(old)) fm.removeItemAtPath(old);
    const ns::Dictionary info = ns::Bundle::mainBundle().infoDictionary();
    const ns::Value* id = ns::find(info, "CFBundleIdentifier");
    // A missing or non-text identifier falls back to a fixed one, so the cache still gets a folder
    // level of its own.
    const std::string identifier = id && id->asString() ? *id->asString() : std::string("com.quarnel.corvanehdr");
    return ns::path::appendingPathComponent(ns::path::appendingPathComponent(caches, identifier), "VXImageCache");
}
}  // namespace

VXImageCache::VXImageCache() : VXImageCache(defaultDirectory()) {}

VXImageCache::VXImageCache(const std::string& cacheDirectory) : state_(std::make_shared<State>()) {
    auto& fm = ns::FileManager::defaultManager();
    state_->directory = cacheDirectory;
    if (auto plist = ns::PropertyListSerialization::propertyListWithContentsOfFile(state_->indexPath()))
        if (const ns::Dictionary* d = plist->asDictionary())
            for (const auto& [key, value] : *d)
                if (const ns::Date* date = value.asDate()) state_->cacheInfo[key] = *date;
    fm.createDirectoryAtPath(cacheDirectory, true);
    const ns::Date now = ns::Date::now();
    // Keys are collected first because erasing from the map inside the range loop would invalidate
    // its iterator. The index file is not rewritten here; the next save leaves the expired keys
    // out.
    std::vector<std::string> expired;
    for (const auto& [key, date] : state_->cacheInfo)
        if (date.timeIntervalSince1970() <= now.timeIntervalSince1970()) {
            fm.removeItemAtPath(pathForKey(key));
            expired.push_back(key);
        }
    for (const auto& key : expired) state_->cacheInfo.erase(key);
    // Published last, so the first snapshot already lacks the expired entries.
    state_->frozen = std::make_shared<Index>(state_->cacheInfo);
}

VXImageCache::~VXImageCache() = default;  // queued work holds the state

const std::string& VXImageCache::directory() const { return state_->directory; }
double VXImageCache::defaultTimeoutInterval() const { return state_->defaultTimeout.load(); }
void VXImageCache::setDefaultTimeoutInterval(double seconds) { state_->defaultTimeout = seconds; }

std::string VXImageCache::fileNameForKey(const std::string& key) {
    // A name of dots alone, such as "..", would mean a folder to the file system, so it becomes
    // "%2E%2E". Dots within other names stay, as in "a.png".
    if (!key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c == '.'; })) {
        std::string out;
        for (std::size_t i = 0; i < key.size(); ++i) out += "%2E";
        return out;
    }
    std::string out;
    // The percent sign is itself escaped to keep names distinct: the key "a/b" becomes "a%2Fb",
    // while the key "a%2Fb" becomes "a%252Fb".
    for (const char c : key) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else if (c == '\0')
            out += "%00";
        else
            out += c;
    }
    return out;
}

std::string VXImageCache::pathForKey(const std::string& key) const {
    return ns::path::appendingPathComponent(state_->directory, fileNameForKey(key));
}

std::optional<ns::Date> VXImageCache::dateForKey(const std::string& key) const {
    // Answers from the index alone: the date may already have passed, and the file may be missing.
    const Snapshot s = state_->snapshot();
    const auto it = s->find(key);
    return it == s->end() ? std::nullopt : std::optional<ns::Date>(it->second);
}

bool VXImageCache::hasCacheForKey(const std::string& key) const {
    const auto date = dateForKey(key);
    // Both the date and the file must hold. Since files are written on a queue, an entry set a
    // moment ago can still be reported absent until its file lands.
    if (!date || date->timeIntervalSince1970() < ns::Date::now().timeIntervalSince1970()) return false;
    return ns::FileManager::defaultManager().fileExistsAtPath(pathForKey(key));
}

std::vector<std::string> VXImageCache::allKeys() const {
    std::vector<std::string> keys;
    for (const auto& [k, d] : *state_->snapshot()) keys.push_back(k);
    return keys;
}

std::map<std::string, ns::Date> VXImageCache::frozenCacheInfo() const { return *state_->snapshot(); }

void VXImageCache::setCacheTimeoutInterval(double seconds, const std::string& key) {
    // Worked out once, before any queueing, so that the snapshot and the working index get the
    // same date however late the second block runs.
    std::optional<ns::Date> expiry;
    if (seconds > 0) expiry = ns::Date::now().dateByAddingTimeInterval(seconds);
    const auto state = state_;
    // The snapshot first, so that a read right after this call sees the change.
    state->frozenCacheInfoQueue->sync([&] {
        // The published map is never edited in place, since readers may still hold it; a changed
        // copy replaces it.
        auto copy = std::make_shared<Index>(*state->frozen);
        if (expiry)
            (*copy)[key] = *expiry;
        else
            copy->erase(key);
        state->frozen = std::move(copy);
    });
    // Repeats the edit on the working index, the one that gets saved, and publishes from there.
    state->cacheInfoQueue->async([state, key, expiry] {
        if (expiry)
            state->cacheInfo[key] = *expiry;
        else
            state->cacheInfo.erase(key);
        state->setSnapshot(std::make_shared<Index>(state->cacheInfo));
    });
    setNeedsSave();
}

void VXImageCache::setNeedsSave() {
    const auto state = state_;
    // Queued behind the caller's index change on the same serial queue, and needed because the
    // save flag may be touched only there.
    state->cacheInfoQueue->async([state] { scheduleSave(state); });
}

void VXImageCache::setData(const ns::Data& data, const std::string& key, double timeout) {
    // The index name is refused because that key would map to the index file itself and overwrite
    // it. An empty key has no file name.
    if (key.empty() || key == kIndexFileName) return;
    const std::string path = pathForKey(key);
    state_->disk([data, path] { ns::FileManager::defaultManager().writeData(data, path, true); });
    setCacheTimeoutInterval(timeout, key);
}

void VXImageCache::setString(const std::string& text, const std::string& key, double timeout) {
    setData(ns::Data(text.begin(), text.end()), key, timeout);
}

void VXImageCache::setImage(const imageio::NSImage& image, const std::string& key, double timeout) {
    // Encoding happens on the calling thread; only the file write is queued. If any step fails,
    // nothing is stored and an existing entry stays as it was.
    if (!image.cgImage) return;
    std::vector<uint8_t> bytes;
    const auto destination = imageio::ImageDestination::createWithData(&bytes, "public.tiff", 1);
    if (!destination) return;
    destination->addImage(image.cgImage);
    if (!destination->finalize() || bytes.empty()) return;
    setData(bytes, key, timeout);
}

void VXImageCache::setPlist(const ns::Value& plist, const std::string& key, double timeout) {
    const auto data = ns::PropertyListSerialization::binaryDataWithPropertyList(plist);
    if (!data) return;
    setData(*data, key, timeout);
}

void VXImageCache::setObject(const ns::Value& object, const std::string& key, double timeout) {
    // The value sits under "$top" and "root", and objectForKey looks for just this envelope. Read
    // through plistForKey, the same entry returns the whole envelope.
    const ns::Dictionary archive{{"$archiver", kArchiver}, {"$version", 100000}, {"$top", ns::Dictionary{{"root", object}}}};
    setPlist(ns::Value(archive), key, timeout);
}

void VXImageCache::copyFilePath(const std::string& source, const std::string& key, double timeout) {
    // The index is never a copy's target.
    if (key.empty() || key == kIndexFileName) return;
    const std::string path = pathForKey(key);
    state_->disk([source, path] {
        auto& fm = ns::FileManager::defaultManager();
        // Even when the existing file is kept, the expiry below is renewed.
        if (!fm.fileExistsAtPath(path)) fm.copyItemAtPath(source, path);
    });
    setCacheTimeoutInterval(timeout, key);
}

std::optional<ns::Data> VXImageCache::dataForKey(const std::string& key) const {
    if (!hasCacheForKey(key)) return std::nullopt;
    return ns::FileManager::defaultManager().contentsAtPath(pathForKey(key));
}

std::optional<std::string> VXImageCache::stringForKey(const std::string& key) const {
    const auto data = dataForKey(key);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

imageio::NSImage VXImageCache::imageForKey(const std::string& key) const {
    const auto data = dataForKey(key);
    if (!data || data->empty()) return {};
    const auto source = imageio::ImageSource::createWithData(*data);
    if (!source) return {};
    return imageio::NSImage::withCGImage(source->createImage(0));
}

std::optional<ns::Value> VXImageCache::plistForKey(const std::string& key) const {
    const auto data = dataForKey(key);
    if (!data) return std::nullopt;
    return ns::PropertyListSerialization::propertyListWithData(*data);
}

std::optional<ns::Value> VXImageCache::objectForKey(const std::string& key) const {
    if (!hasCacheForKey(key)) return std::nullopt;
    const auto archive = plistForKey(key);
    const ns::Dictionary* d = archive ? archive->asDictionary() : nullptr;
    const ns::Value* archiver = d ? ns::find(*d, "$archiver") : nullptr;
    const ns::Value* top = d ? ns::find(*d, "$top") : nullptr;
    // An entry stored with setPlist normally lacks this envelope and so reads as no object, even
    // though its data is present.
    if (!archiver || archiver->stringValue() != kArchiver || !top || !top->asDictionary()) return std::nullopt;
    const ns::Value* root = ns::find(*top->asDictionary(), "root");
    return root ? std::optional<ns::Value>(*root) : std::nullopt;
}

void VXImageCache::removeCacheForKey(const std::string& key) {
    if (key.empty() || key == kIndexFileName) return;
    const std::string path = pathForKey(key);
    state_->disk([path] { ns::FileManager::defaultManager().removeItemAtPath(path); });
    // A timeout of 0 drops the index entry, so readers stop finding the key at once, whether or
    // not the file is gone yet.
    setCacheTimeoutInterval(0, key);
}

void VXImageCache::clearCacheWithCompletion(std::function<void()> completion) {
    const auto state = state_;
    // Runs behind index changes already queued, so their entries are cleared too. Only files with
    // an index entry are deleted; one whose entry was dropped earlier through a zero timeout stays
    // in the folder.
    state->cacheInfoQueue->async([state, completion] {
        auto& fm = ns::FileManager::defaultManager();
        for (const auto& [key, date] : state->cacheInfo)
            fm.removeItemAtPath(ns::path::appendingPathComponent(state->directory, fileNameForKey(key)));
        state->cacheInfo.clear();
        state->setSnapshot(std::make_shared<Index>());
        scheduleSave(state);
        // Called after the empty snapshot is published, so the completion no longer sees the old
        // entries.
        if (completion) completion();
    });
}

void VXImageCache::waitForPendingWork() const {
    state_->cacheInfoQueue->sync([] {});
    state_->diskWork.wait();
    state_->cacheInfoQueue->sync([] {});
}
