/*
 * Keeps a mask as a size and a shared buffer of floats and combines two masks value by value. Each
 * combination checks the sizes and buffer lengths first, then writes a new buffer clamped to 0..1
 * and wraps it in a new mask. Failures are logged and give a mask without a buffer, not a null
 * pointer.
 */
#include "VXCore/ImageProcessing/VXIPMask.h"

#include <algorithm>
#include <cmath>

#include "Platform/VXServices/VXSLogger.h"

namespace {

// A buffer that holds at least the count a size claims; shorter ones would be read past their end.
bool holds(const VXMaskProtocol::Buffer& buffer, uint64_t count) { return buffer && buffer->size() >= count; }

float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// Does not compare the buffer with the size; unionMask and intersectMask do that before they read.
std::shared_ptr<VXIPMask> VXIPMask::make(ns::Size size, Buffer buffer) {
    auto mask = make();
    mask->setSize(size);
    mask->setBuffer(std::move(buffer));
    return mask;
}

// A 4 × 3 size gives 12. The comparisons are written so that NaN fails them and gives 0.
uint64_t VXIPMask::valueCount(ns::Size size) {
    const double count = size.width * size.height;
    // Past 2^63 the conversion is undefined and no buffer could hold it anyway.
    if (!(size.width >= 0 && size.height >= 0) || !std::isfinite(count) || count >= 9.2e18) return 0;
    return uint64_t(count);
}

std::shared_ptr<VXMaskProtocol> VXIPMask::createEmptyMask() const {
    return make(size_, std::make_shared<const std::vector<float>>(valueCount(size_), 0.0f));
}

std::shared_ptr<VXMaskProtocol> VXIPMask::unionMask(const std::shared_ptr<VXMaskProtocol>& mask) const {
    const uint64_t n = valueCount(size_);
    if (!mask || mask->size() != size_ || !holds(buffer_, n) || !holds(mask->buffer(), n)) {
        VXSLOG("Masks of different sizes or without their values cannot be united.");
        return make();
    }
    const auto& a = *buffer_;
    const auto& b = *mask->buffer();
    auto result = std::make_shared<std::vector<float>>(n);
    // Values add up and stop at 1: 0.75 and 0.5 give 1, not 1.25.
    for (uint64_t i = 0; i < n; ++i) (*result)[i] = clampUnit(a[i] + b[i]);
    return make(size_, std::move(result));
}

std::shared_ptr<VXMaskProtocol> VXIPMask::intersectMask(const std::shared_ptr<VXMaskProtocol>& mask) const {
    if (!mask) {
        VXSLOG("No mask to intersect with.");
        return make();
    }
    const ns::Size size = mask->size();
    const uint64_t n = valueCount(size);
    // Tested before the sizes are compared, since a receiver that was never filled need not have
    // the argument's size.
    if (!buffer_) return make(size, std::make_shared<const std::vector<float>>(n, 0.0f));
    if (size != size_ || !holds(buffer_, n) || !holds(mask->buffer(), n)) {
        VXSLOG("Masks of different sizes or without their values cannot be intersected.");
        return make();
    }
    const auto& a = *buffer_;
    const auto& b = *mask->buffer();
    auto result = std::make_shared<std::vector<float>>(n);
    // The argument is taken away from the receiver: 0.75 less 0.25 leaves 0.5, and 0.25 less 0.75
    // stops at 0. Swapping the two masks therefore changes the result.
    for (uint64_t i = 0; i < n; ++i) (*result)[i] = clampUnit(a[i] - b[i]);
    return make(size, std::move(result));
}
