#pragma once

#include <QImage>
#include <QSize>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"

namespace ns {
class Operation;
}

// Posted on the main thread by the provider (as object) with "url" (the file URL's text) and
// "thumb" (the image, an object value holding a QImage).
inline constexpr const char* VXBatchImageThumbReady = "VXBatchImageThumbReady";

// The thumbnails of the batch input, shared by the grid and the bracket rows: each file is
// rendered once in the background, at most four at a time, and kept for the provider's life.
class VXThumbBatchPreview : public std::enable_shared_from_this<VXThumbBatchPreview> {
public:
    static constexpr int kThumbWidth = 224, kThumbHeight = 150;
    // Makes a file's thumbnail; an empty image when the file gives none. Any thread.
    using Renderer = std::function<QImage(const std::string& path, QSize size)>;

    VXThumbBatchPreview();
    ~VXThumbBatchPreview();

    // The cached thumbnail; otherwise starts its render (once per registered URL) and answers
    // nothing.
    std::optional<QImage> imageForURL(const ns::URL& url);
    // Cancels and unregisters the renders of the URLs; cached images stay.
    void removeURLs(const std::vector<ns::URL>& urls);
    // Cancels every render and drops the queue; cached images stay.
    void clearThumbs();
    void setGenerateThumbSuspended(bool suspended);
    bool isGenerateThumbSuspended() const;

    // How many render at once (4; the benchmark compares with 1).
    void setMaxConcurrentOperationCount(int count);
    size_t registeredOperationCount() const;
    // Replaces the render (tests); empty restores the engine's.
    static void setRenderer(Renderer renderer);
    static QImage renderThumbnail(const std::string& path, QSize size);

private:
    struct Queue;
    std::shared_ptr<Queue> operationQueue();
    mutable std::mutex lock_;
    std::map<std::string, QImage> mutableImageCache_;
    std::map<std::string, std::shared_ptr<ns::Operation>> thumbOperations_;
    std::shared_ptr<Queue> queue_;
    int maxConcurrent_ = 4;
};
