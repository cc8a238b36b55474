#pragma once

#include <memory>

#include <vexa/image/model/CancelFlag.h>

namespace vexa {

// Cancellation shared by the steps of one image. The requester sets the flag from another
// thread; long steps poll it between rows and end by throwing cancelException once they have
// released their working memory.
class ImageProcessingStatus {
public:
    // Thrown by a step that finds the flag set; callers catch it by type.
    struct cancelException {};

    explicit ImageProcessingStatus(std::shared_ptr<bool> cancelFlag = {}) : cancel(std::move(cancelFlag)) {}

    // Null: the work is never cancelled.
    std::shared_ptr<bool> cancel;

    bool isCancelled() const { return isCancelRequested(cancel); }
    void throwIfCancelled() const {
        if (isCancelled()) throw cancelException();
    }

    // A null status is never cancelled.
    static bool isCancelled(const ImageProcessingStatus* status) { return status && status->isCancelled(); }
    static void throwIfCancelled(const ImageProcessingStatus* status) {
        if (isCancelled(status)) throw cancelException();
    }
};

}  // namespace vexa
