#pragma once

#include <memory>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// The abstract image: its size.
class IImage {
public:
    virtual ~IImage() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual Rect rect() const = 0;
    virtual Size size() const = 0;
};

// Common base of the exported abstract images.
class PxBase {
public:
    virtual ~PxBase() = default;
};

// An exported in-memory image: hands out a copy of its pixels that nothing else shares.
class PxImage : public PxBase {
public:
    virtual ImageDataPtr copy() const = 0;
};

}  // namespace vexa
