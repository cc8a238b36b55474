/*
 * Keeps the state that the sensor containers of all layouts share: size, visible area, cancel
 * status and a clipped white guarded by a mutex.
 */
#include <vexa/raw/RawImageData.h>

#include <stdexcept>
#include <string>

#include <vexa/image/ImageProcessingStatus.h>

namespace vexa {

RawImageData::RawImageData(int w, int h, Rect visible, std::shared_ptr<ImageProcessingStatus> s)
    : width(w), height(h), visibleRect(visible), status(std::move(s)) {
    // Zero is accepted and makes an empty container.
    if (w < 0 || h < 0)
        throw std::invalid_argument("sensor size " + std::to_string(w) + "x" + std::to_string(h) + " is negative");
}

RawImageData::~RawImageData() = default;

std::array<float, 3> RawImageData::clippedWhite() const {
    std::lock_guard lock(whiteMutex_);
    // Copied under the lock, so a reader can't mix channels of two whites.
    return clippedWhite_;
}

void RawImageData::setClippedWhite(const std::array<float, 3>& white) {
    std::lock_guard lock(whiteMutex_);
    clippedWhite_ = white;
}

void RawImageData::throwIfCancelled() const {
    ImageProcessingStatus::throwIfCancelled(status.get());
}

}  // namespace vexa
