#pragma once

#include <cstddef>
#include <cstring>

#include <vexa/core/PixelTypes.h>
#include <vexa/image/VexaException.h>

namespace vexa {

// One Edge × Edge tile of a tiled image, held inside the object; the top-left width × height
// part is in use (less at an image's right and bottom edges).
template <typename T, unsigned long Edge>
class ImageTileData {
public:
    ImageTileData(unsigned long width, unsigned long height) : width_(width), height_(height) {
        std::memset(static_cast<void*>(pixels_), 0, sizeof pixels_);
    }
    ImageTileData(const ImageTileData& other) : width_(other.width_), height_(other.height_) {
        std::memcpy(static_cast<void*>(pixels_), other.pixels_, sizeof pixels_);
    }
    ImageTileData& operator=(const ImageTileData&) = delete;

    // Rows past the tile and rows longer than the tile are refused, for writes as for reads.
    void setRow(const T* row, unsigned long y, unsigned long bytes) {
        if (y >= Edge || bytes > Edge * sizeof(T) || (bytes > 0 && !row))
            throw VexaException("[ImageTileData::setRow] invalid argument");
        std::memcpy(static_cast<void*>(pixels_ + y * Edge), row, bytes);
    }
    const T* getRow(unsigned long y) const {
        if (y >= Edge) throw VexaException("[ImageTileData::getRow] invalid argument");
        return pixels_ + y * Edge;
    }
    static constexpr unsigned long size() { return Edge; }
    T* data() { return pixels_; }
    const T* data() const { return pixels_; }
    unsigned long width() const { return width_; }
    unsigned long height() const { return height_; }

private:
    unsigned long width_;
    unsigned long height_;
    T pixels_[Edge * Edge];
};

using ImageTile = ImageTileData<PixelRGB<float>, 256ul>;

}  // namespace vexa
