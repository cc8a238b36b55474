/*
 * Serves thumbnails from a small in-memory store and renders the missing ones on a background
 * queue. A request checks the file, then the store, and only then queues a render named after its
 * path, which is how a later request recognizes one in progress. Finished renders return to the
 * main queue, where they are stored before their completion runs.
 */
#include "Classes/Common/VXImageUtils+Cache.h"

#include <Platform/ImageIO/ImageSource.h>

#include <algorithm>
#include <list>
#include <mutex>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace VXImageUtilsCache {

struct ThumbnailStore::Impl {
    mutable std::mutex mutex;
    std::list<std::pair<std::string, imageio::NSImage>> entries;  // most recently used first
};

ThumbnailStore::ThumbnailStore() : impl_(std::make_shared<Impl>()) {}

imageio::NSImage ThumbnailStore::objectForKey(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& e = impl_->entries;
    const auto it = std::find_if(e.begin(), e.end(), [&](const auto& p) { return p.first == path; });
    if (it == e.end()) return {};
    // Moves the found entry to the front by relinking its node, so eviction from the back hits the
    // least recently used path.
    e.splice(e.begin(), e, it);
    return e.front().second;
}

void ThumbnailStore::setObject(const imageio::NSImage& image, const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& e = impl_->entries;
    // Removes an older thumbnail of the path first, so a path has at most one entry.
    e.remove_if([&](const auto& p) { return p.first == path; });
    e.emplace_front(path, image);
    while (e.size() > kCountLimit) e.pop_back();
}

void ThumbnailStore::removeAllObjects() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->entries.clear();
}

std::size_t ThumbnailStore::count() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->entries.size();
}

ThumbnailStore& store() {
    static ThumbnailStore* s = new ThumbnailStore;
    return *s;
}

ns::OperationQueue& loadThumbOperationQueue() {
    static ns::OperationQueue* q = new ns::OperationQueue("VXImageUtils.thumbnails");
    return *q;
}

void storeImage(const imageio::NSImage& image, const std::string& path) {
    if (!image.cgImage || path.empty()) return;
    store().setObject(image, path);
}

imageio::NSImage storedImageForPath(const std::string& path, double maxSide) {
    const imageio::NSImage image = store().objectForKey(path);
    if (!image.cgImage) return {};
    // A stored thumbnail may be larger than asked for, but not smaller: with 256x171 stored, a
    // request for 128 is answered from it and one for 512 is a miss.
    if (maxSide > std::max(image.width, image.height)) return {};
    return image;
}

void getCachedThumbForPath(const std::string& path, double maxSide, Completion completion) {
    if (path.empty() || !ns::FileManager::defaultManager().fileExistsAtPath(path)) {
        if (completion) completion({});
        return;
    }
    const imageio::NSImage stored = storedImageForPath(path, maxSide);
    if (stored.cgImage) {
        // Called directly on the caller's thread, before this function returns; a rendered
        // thumbnail arrives later on the main queue.
        if (completion) completion(stored);
        return;
    }
    loadAsyncThumbForPath(path, maxSide, std::move(completion));
}

void loadAsyncThumbForPath(const std::string& path, double maxSide, Completion completion) {
    auto& queue = loadThumbOperationQueue();
    for (const auto& op : queue.operations()) {
        if (op->name() != path) continue;
        // The serial queue runs this after the render of the same path; then the store answers.
        queue.addOperationWithBlock([path, maxSide, completion] {
            // The render posts its store step to the main queue before this block posts the
            // lookup, so the lookup comes second. If the stored thumbnail is too small for this
            // request, it queues a new render.
            ns::MainQueue::async([path, maxSide, completion] { getCachedThumbForPath(path, maxSide, completion); });
        });
        return;
    }
    queue.addOperation(createOperationForPath(path, maxSide, std::move(completion)));
}

std::shared_ptr<ns::Operation> createOperationForPath(const std::string& path, double maxSide, Completion completion) {
    auto op = ns::BlockOperation::create([path, maxSide, completion] {
        imageio::NSImage image;
        if (const auto data = VXImageUtils::thumbnailJPEGDataFromImageAtPath(path, maxSide))
            if (const auto source = imageio::ImageSource::createWithData(*data))
                image = imageio::NSImage::withCGImage(source->createImage(0));
        // A failed render leaves the image empty: storeImage ignores it, so a later request tries
        // again, and the completion still runs.
        ns::MainQueue::async([path, image, completion] {
            storeImage(image, path);
            if (completion) completion(image);
        });
    });
    op->setName(path);
    return op;
}

}  // namespace VXImageUtilsCache
