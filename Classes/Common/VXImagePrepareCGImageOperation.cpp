#include "Classes/Common/VXImagePrepareCGImageOperation.h"

#include "VXCore/ImageProcessing/VXIPImage.h"

std::shared_ptr<VXImagePrepareCGImageOperation> VXImagePrepareCGImageOperation::operationWithImages(
    std::vector<std::shared_ptr<VXIPImage>> images) {
    auto op = std::make_shared<VXImagePrepareCGImageOperation>();
    op->setImages(std::move(images));
    op->setName("VXImagePrepareCGImageOperation");
    return op;
}

std::vector<std::shared_ptr<VXIPImage>> VXImagePrepareCGImageOperation::images() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return images_;
}

void VXImagePrepareCGImageOperation::setImages(std::vector<std::shared_ptr<VXIPImage>> images) {
    std::lock_guard<std::mutex> lock(mutex_);
    images_ = std::move(images);
}

void VXImagePrepareCGImageOperation::cancel() {
    ns::Operation::cancel();
    if (!isExecuting()) complete();
}

void VXImagePrepareCGImageOperation::asyncMain() {
    // Every road ends in complete(): an operation cancelled once it was under way would otherwise
    // never count as finished, and a serial queue would wait behind it for ever.
    if (!isCancelled())
        for (const auto& image : images()) {
            if (image) (void)image->CGImage();  // the image keeps the bitmap it builds
            if (isCancelled()) break;
        }
    complete();
}
