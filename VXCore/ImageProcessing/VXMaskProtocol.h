/*
 * Declares an abstract mask whose samples are shared as a read-only buffer and whose combining
 * operations leave the mask they are called on unchanged.
 */
#pragma once

#include <memory>
#include <vector>

#include "Platform/Foundation/Geometry.h"

// A mask as plain data: width × height floats, row by row, 0 to 1.
class VXMaskProtocol {
public:
    using Buffer = std::shared_ptr<const std::vector<float>>;

    virtual ~VXMaskProtocol() = default;

    virtual std::shared_ptr<VXMaskProtocol> createEmptyMask() const = 0;
    virtual std::shared_ptr<VXMaskProtocol> unionMask(const std::shared_ptr<VXMaskProtocol>& mask) const = 0;
    virtual std::shared_ptr<VXMaskProtocol> intersectMask(const std::shared_ptr<VXMaskProtocol>& mask) const = 0;

    virtual Buffer buffer() const = 0;
    // Buffer and size are set by separate calls and have to agree before anyone reads the mask.
    virtual void setBuffer(Buffer buffer) = 0;
    virtual ns::Size size() const = 0;
    virtual void setSize(ns::Size size) = 0;
};
