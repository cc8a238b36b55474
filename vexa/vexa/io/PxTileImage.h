#pragma once

#include <cstdint>
#include <memory>

#include <vexa/image/BaseImage/IImage.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// The exported tiled image: its size, its tile grid, its colour space and the whole picture.
class PxTileImage : public PxBase {
public:
    virtual int64_t width() const = 0;
    virtual int64_t height() const = 0;
    virtual uint64_t tileColumns() const = 0;
    virtual uint64_t tileRows() const = 0;
    virtual ImageDataColorProfileType colorProfileType() const = 0;
    // A new buffer holding the whole picture.
    virtual std::shared_ptr<_ImageData<PixelRGB<float>>> copy() const = 0;
};

}  // namespace vexa
