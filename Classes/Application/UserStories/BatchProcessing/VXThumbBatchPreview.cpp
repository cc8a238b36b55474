/*
 * Renders thumbnails in the background and keeps them by URL text. imageForURL answers from the
 * cache, or registers an operation and hands it to the queue; the operation renders, stores the
 * image under lock_ and posts the notification from the main queue. Cancelling a registered
 * operation happens under the same lock, so a render cancelled before it stores its image doesn't
 * reach the cache. Where both locks are held, lock_ is taken before the queue's m.
 */
#include "Classes/Application/UserStories/BatchProcessing/VXThumbBatchPreview.h"

#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingController.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"

namespace {

std::mutex& rendererLock() {
    static std::mutex m;
    return m;
}

VXThumbBatchPreview::Renderer& installedRenderer() {
    static VXThumbBatchPreview::Renderer r;
    return r;
}

}  // namespace

// "thumbQueue": up to `limit` operations at a time on the background global queue, in the order
// added; suspending starts nothing new.
struct VXThumbBatchPreview::Queue : std::enable_shared_from_this<Queue> {
    std::mutex m;
    std::deque<std::shared_ptr<ns::Operation>> pending;
    // Operations handed to the global queue and not yet ended, whether or not they are executing.
    int running = 0;
    int limit = 4;
    bool suspended = false;

    void add(std::shared_ptr<ns::Operation> op) {
        {
            std::lock_guard g(m);
            pending.push_back(std::move(op));
        }
        pump();
    }
    // Takes slots under the lock and starts the operations after releasing it. With limit 4 and
    // six added, four start and two wait; one that ends frees its slot and pumps again, which
    // starts the next.
    void pump() {
        std::vector<std::shared_ptr<ns::Operation>> starting;
        {
            std::lock_guard g(m);
            while (!suspended && running < limit && !pending.empty()) {
                starting.push_back(std::move(pending.front()));
                pending.pop_front();
                ++running;
            }
        }
        // The captured self keeps the queue alive until the operation ends, even after the
        // provider has dropped it.
        for (auto& op : starting)
            ns::DispatchQueue::global(ns::DispatchQueue::QualityOfService::Background).async([self = shared_from_this(), op] {
                op->start();
                {
                    std::lock_guard g(self->m);
                    --self->running;
                }
                self->pump();
            });
    }
    // Reaches just the waiting operations; running ones are cancelled through the provider's
    // thumbOperations_.
    void cancelAll() {
        std::deque<std::shared_ptr<ns::Operation>> dropped;
        {
            std::lock_guard g(m);
            dropped.swap(pending);
        }
        for (auto& op : dropped) op->cancel();
    }
    void setSuspended(bool on) {
        {
            std::lock_guard g(m);
            suspended = on;
        }
        if (!on) pump();
    }
};

VXThumbBatchPreview::VXThumbBatchPreview() = default;

VXThumbBatchPreview::~VXThumbBatchPreview() {
    std::lock_guard g(lock_);
    for (auto& [url, op] : thumbOperations_) op->cancel();
    if (queue_) queue_->cancelAll();
}

void VXThumbBatchPreview::setRenderer(Renderer renderer) {
    std::lock_guard g(rendererLock());
    installedRenderer() = std::move(renderer);
}

QImage VXThumbBatchPreview::renderThumbnail(const std::string& path, QSize size) {
    Renderer renderer;
    {
        // Copied out so that renders run without the lock, several at a time.
        std::lock_guard g(rendererLock());
        renderer = installedRenderer();
    }
    if (renderer) return renderer(path, size);
    QImage image;
    // The callback writes to a local, so the code relies on being called back before
    // thumbnailForPath returns.
    VXVelmoraBatchProcessingController::thumbnailForPath(
        path, ns::Size{double(size.width()), double(size.height())}, [&image](const imageio::NSImage& thumb) {
            if (thumb.cgImage) image = VXCanvasImage::rasterFromBitmap(*thumb.cgImage);
        });
    return image;
}

// Call with lock_ held. The queue is made on first use and again after clearThumbs.
std::shared_ptr<VXThumbBatchPreview::Queue> VXThumbBatchPreview::operationQueue() {
    if (!queue_) {
        queue_ = std::make_shared<Queue>();
        queue_->limit = maxConcurrent_;
    }
    return queue_;
}

void VXThumbBatchPreview::setMaxConcurrentOperationCount(int count) {
    std::lock_guard g(lock_);
    // With a limit of 0 nothing would start, so 0 becomes 1. A lower limit stops nothing already
    // running; new starts wait until the count falls below it.
    maxConcurrent_ = std::max(1, count);
    if (queue_) {
        std::lock_guard q(queue_->m);
        queue_->limit = maxConcurrent_;
    }
}

// Needs a provider held by a shared_ptr: otherwise weakSelf is empty and the operation ends
// without rendering.
std::optional<QImage> VXThumbBatchPreview::imageForURL(const ns::URL& url) {
    const std::string key = url.absoluteString();
    std::shared_ptr<ns::BlockOperation> op;
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard g(lock_);
        // A null image is cached too, so a file that gives no thumbnail isn't tried again.
        if (const auto cached = mutableImageCache_.find(key); cached != mutableImageCache_.end()) return cached->second;
        if (thumbOperations_.count(key)) return std::nullopt;
        op = ns::BlockOperation::create(nullptr);
        thumbOperations_[key] = op;
        queue = operationQueue();
    }
    std::weak_ptr<VXThumbBatchPreview> weakSelf = weak_from_this();
    // Weak, since the operation stores the block and a strong pointer back would keep it alive for
    // good.
    std::weak_ptr<ns::Operation> weakOp = op;
    op->addExecutionBlock([weakSelf, weakOp, url, key] {
        const auto self = weakSelf.lock();
        const auto me = weakOp.lock();
        if (!self || !me || me->isCancelled()) return;
        const QImage image = renderThumbnail(url.path(), QSize(kThumbWidth, kThumbHeight));
        {
            // Checked again under lock_: removeURLs and clearThumbs cancel while holding it, so a
            // cancelled render stores nothing after they return.
            std::lock_guard g(self->lock_);
            if (me->isCancelled()) return;
            self->mutableImageCache_[key] = image;
        }
        ns::MainQueue::async([weakSelf, key, image] {
            const auto provider = weakSelf.lock();
            if (!provider) return;
            ns::NotificationCenter::defaultCenter().post(
                VXBatchImageThumbReady, provider.get(),
                {{"url", key}, {"thumb", ns::Value::object(std::make_shared<QImage>(image))}});
        });
    });
    queue->add(op);
    return std::nullopt;
}

// Unregistering lets a later imageForURL start a fresh render if no image was cached.
void VXThumbBatchPreview::removeURLs(const std::vector<ns::URL>& urls) {
    std::lock_guard g(lock_);
    for (const ns::URL& url : urls) {
        const auto it = thumbOperations_.find(url.absoluteString());
        if (it == thumbOperations_.end()) continue;
        it->second->cancel();
        thumbOperations_.erase(it);
    }
}

void VXThumbBatchPreview::clearThumbs() {
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard g(lock_);
        // Taken out so that the next request makes a new queue, which isn't suspended.
        queue = std::move(queue_);
        for (auto& [url, op] : thumbOperations_) op->cancel();
        thumbOperations_.clear();
    }
    if (queue) {
        // Suspended first, so that an operation ending now can't start a waiting one.
        queue->setSuspended(true);
        queue->cancelAll();
    }
}

void VXThumbBatchPreview::setGenerateThumbSuspended(bool suspended) {
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard g(lock_);
        // Makes the queue if need be, so a suspension set before the first request holds.
        queue = operationQueue();
    }
    queue->setSuspended(suspended);
}

bool VXThumbBatchPreview::isGenerateThumbSuspended() const {
    std::lock_guard g(lock_);
    if (!queue_) return false;
    std::lock_guard q(queue_->m);
    return queue_->suspended;
}

// Finished operations count too, as they stay registered until removed or cleared.
size_t VXThumbBatchPreview::registeredOperationCount() const {
    std::lock_guard g(lock_);
    return thumbOperations_.size();
}
