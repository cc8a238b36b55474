#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Platform/VXClasses/VXAsyncOperation.h"

class VXImageProtocol;

// Makes rendered images build their platform bitmap away from the main thread, so that showing
// them later costs no conversion there. Callers set a completion block that goes to the main
// thread and acts only when the operation was not cancelled.
class VXImagePrepareCGImageOperation : public VXAsyncOperation {
public:
    using Images = std::vector<std::shared_ptr<VXImageProtocol>>;
    static std::shared_ptr<VXImagePrepareCGImageOperation> operationWithImages(Images images);

    // Also finishes an operation that has not started: a cancelled pending operation never runs,
    // and nothing else would complete it.
    void cancel();

    Images images() const;
    void setImages(Images images);

    // Starts an operation on the shared background queue; its completion block runs when it ends.
    static void performQueuedOperation(const std::shared_ptr<ns::Operation>& operation);

protected:
    void asyncMain() override;

private:
    mutable std::mutex lock_;
    Images images_;
};
