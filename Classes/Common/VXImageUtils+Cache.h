#pragma once

#include <functional>
#include <memory>
#include <string>

#include <Platform/ImageIO/NSImage.h>

namespace ns {
class Operation;
class OperationQueue;
}  // namespace ns

// Thumbnails of image files kept in memory by path (at most 50), rendered in the background
// when missing. Called on the main thread; completions run there on every path. An image
// without a picture stands for none.
namespace VXImageUtilsCache {

using Completion = std::function<void(const imageio::NSImage&)>;

void getCachedThumbForPath(const std::string& path, double maxSide, Completion completion);
void loadAsyncThumbForPath(const std::string& path, double maxSide, Completion completion);
std::shared_ptr<ns::Operation> createOperationForPath(const std::string& path, double maxSide, Completion completion);

// Ignores an empty image or path.
void storeImage(const imageio::NSImage& image, const std::string& path);
// The stored image, unless the side asked for is larger than its larger side.
imageio::NSImage storedImageForPath(const std::string& path, double maxSide);
inline imageio::NSImage storedImageForPath(const std::string& path) { return storedImageForPath(path, 0); }

// The in-memory store (evicts the least recently used beyond 50) and the render queue.
class ThumbnailStore;
ThumbnailStore& store();
ns::OperationQueue& loadThumbOperationQueue();

class ThumbnailStore {
public:
    static constexpr std::size_t kCountLimit = 50;
    ThumbnailStore();
    imageio::NSImage objectForKey(const std::string& path);
    void setObject(const imageio::NSImage& image, const std::string& path);
    void removeAllObjects();
    std::size_t count() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace VXImageUtilsCache
