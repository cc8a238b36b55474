#pragma once

#include <cstdint>
#include <memory>

#include "VXCore/ImageProcessing/VXMaskProtocol.h"

// A plain mask value with no engine behind it. The makers leave the receiver and the argument
// unchanged; buffers are shared, never written after they are handed over.
class VXIPMask : public VXMaskProtocol {
public:
    static std::shared_ptr<VXIPMask> make() { return std::make_shared<VXIPMask>(); }
    static std::shared_ptr<VXIPMask> make(ns::Size size, Buffer buffer);

    std::shared_ptr<VXMaskProtocol> createEmptyMask() const override;
    // Both masks must be of one size with whole buffers; anything else gives an empty mask.
    std::shared_ptr<VXMaskProtocol> unionMask(const std::shared_ptr<VXMaskProtocol>& mask) const override;
    // A receiver without a buffer gives zeros of the argument's size.
    std::shared_ptr<VXMaskProtocol> intersectMask(const std::shared_ptr<VXMaskProtocol>& mask) const override;

    Buffer buffer() const override { return buffer_; }
    void setBuffer(Buffer buffer) override { buffer_ = std::move(buffer); }
    ns::Size size() const override { return size_; }
    void setSize(ns::Size size) override { size_ = size; }

    // width × height; 0 for a size that is negative, not finite or too large to count.
    static uint64_t valueCount(ns::Size size);

private:
    Buffer buffer_;
    ns::Size size_;
};
