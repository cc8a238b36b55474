/*
 * Asks each image in a list for its platform bitmap on an operation queue, then marks the
 * operation complete. The list is guarded by a lock.
 */
#include "Classes/Common/VXImagePrepareCGImageOperation.h"

#include "VXCore/ImageProcessing/VXImageProtocol.h"

std::shared_ptr<VXImagePrepareCGImageOperation> VXImagePrepareCGImageOperation::operationWithImages(Images images) {
    auto op = std::make_shared<VXImagePrepareCGImageOperation>();
    op->setImages(std::move(images));
    op->setName("VXImagePrepareCGImageOperation");
    return op;
}

VXImagePrepareCGImageOperation::Images VXImagePrepareCGImageOperation::images() const {
    std::lock_guard<std::mutex> guard(lock_);
    return images_;
}

void VXImagePrepareCGImageOperation::setImages(Images images) {
    std::lock_guard<std::mutex> guard(lock_);
    images_ = std::move(images);
}

void VXImagePrepareCGImageOperation::cancel() {
    ns::Operation::cancel();
    // A running operation is left to asyncMain, which notices the cancellation after the current
    // image and completes itself.
    if (!isExecuting()) complete();
}

void VXImagePrepareCGImageOperation::asyncMain() {
    // Iterates over a copy, so the lock is not held while bitmaps are built and setImages does not
    // disturb a run.
    for (const auto& image : images()) {
        if (image) image->CGImage();  // built once and kept by the image
        if (isCancelled()) break;
    }
    complete();
}

void VXImagePrepareCGImageOperation::performQueuedOperation(const std::shared_ptr<ns::Operation>& operation) {
    static ns::OperationQueue queue("VXPerformQueuedOperation");
    if (operation) queue.addOperation(operation);
}
