#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Platform/VXClasses/VXAsyncOperation.h"

class VXIPImage;

// Has rendered images build their bitmaps off the main thread before they are shown.
class VXImagePrepareCGImageOperation : public VXAsyncOperation {
public:
    static std::shared_ptr<VXImagePrepareCGImageOperation> operationWithImages(
        std::vector<std::shared_ptr<VXIPImage>> images);

    // Also finishes an operation that has not started: a cancelled pending operation never runs,
    // and nothing else would complete it.
    void cancel();

    std::vector<std::shared_ptr<VXIPImage>> images() const;
    void setImages(std::vector<std::shared_ptr<VXIPImage>> images);

protected:
    void asyncMain() override;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<VXIPImage>> images_;
};
