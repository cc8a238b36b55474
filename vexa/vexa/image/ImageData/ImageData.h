#pragma once

#include <cstdint>
#include <memory>

#include <vexa/core/Geometry.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/core/AffineTransform.h>

namespace vexa {

// A width x height array of pixels of T, row after row with nothing between rows, with the
// colour space of its pixels and its load state. Pixel memory comes from the pooled
// MemoryManager, is left uninitialised by construction and is owned by this buffer alone:
// copies always get memory of their own. Size and memory never change after construction.
//
// Provided for PixelRGB<float> (pictures), float (masks and planes), PixelRGBA<float> and
// PixelRGB<unsigned char> (the drawn histogram). No lock: concurrent reads are fine,
// writes need the caller's exclusion.
template <typename T>
class _ImageData {
public:
    using Pixel = T;
    using Ptr = std::shared_ptr<_ImageData>;

    // Throws std::bad_alloc when memory runs out, std::length_error when width x height
    // does not fit the 32-bit pixel count or a dimension is negative.
    _ImageData(Size size, ImageDataColorProfileType type);
    _ImageData(Size size, const T& fill, ImageDataColorProfileType type);
    _ImageData(const _ImageData& other);
    _ImageData& operator=(const _ImageData&) = delete;
    ~_ImageData();

    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {width_, height_}; }
    Rect rect() const { return {0, 0, width_, height_}; }
    int64_t area() const { return int64_t(width_) * height_; }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T* row(int y) { return data_ + size_t(y) * width_; }
    const T* row(int y) const { return data_ + size_t(y) * width_; }
    T& at(int x, int y) { return data_[size_t(y) * width_ + x]; }
    const T& at(int x, int y) const { return data_[size_t(y) * width_ + x]; }

    ImageDataColorProfileType colorProfileType() const { return colorProfileType_; }
    ImageLoadState getLoadState() const { return loadState_; }
    void setLoadState(ImageLoadState state) { loadState_ = state; }

    int64_t sizeInBytes() const { return area() * int64_t(sizeof(T)); }
    int64_t sizeInMBytes() const { return sizeInBytes() >> 20; }
    bool isSameType(const _ImageData& other) const {
        return width_ == other.width_ && height_ == other.height_ && colorProfileType_ == other.colorProfileType_;
    }

    // The rectangle clipped to the image; the empty rectangle copies all. Empty pointer and a
    // diagnostic when nothing of the rectangle lies inside.
    Ptr copy(Rect rect = Rect()) const;
    // Copies into a target of this size in place; otherwise replaces the target with copy(rect).
    void copyTo(Ptr& target, Rect rect = Rect()) const;
    // Copies the rectangle into the same place of a target of this size and colour space;
    // any other target is treated as copyTo with the whole image.
    void copyPartTo(Ptr& target, Rect rect) const;
    // Resampled copy; the empty size or this size gives a plain copy. Empty pointer when
    // the resampler fails (pixel types other than RGB float and float always fail).
    Ptr resize(Size size, const Rect& roi = Rect(), bool smooth = false) const;
    void resizeTo(Ptr& target, Size size, bool smooth = false, const Rect& roi = Rect()) const;
    // Small nearest-neighbour copy; the empty size picks min(width / 4, 120) wide.
    Ptr thumbnail(Size size = Size()) const;
    // Converts into the target's colour space; an empty target becomes a copy first.
    bool colorTransform(Ptr& target) const;
    // RGB float only: copy of the rectangle with every channel limited to [0, 1].
    Ptr copy_saturated(Rect rect = Rect(), bool parallel = true) const;

    // Renders `rect` of the plane that `transform` maps this image into, over the whole target
    // grid, writing only target pixels inside `roi` (the empty rectangle: all). RGB float filters
    // bilinearly and supersamples where the view shrinks; float (masks) stays crisp and only
    // smooths a rotated edge. The target keeps its size and colour space and takes this load
    // state. Other pixel types are refused.
    void copyAffineTransformedTo(Ptr& target, RectF rect, const AffineTransform& transform, Rect roi) const;
    // The map from target pixel positions to source pixel positions for a target of `size`
    // showing `rect`, with its smallest and largest singular values.
    AffineTransform adaptAffineTransformForCoppying(const AffineTransform& transform, RectF rect, Size size,
                                                    float& minScale, float& maxScale) const;

    void fillRect(const T& value, Rect rect = Rect());
    // Channels to [0, 1]; RGBA alpha to 1; bytes unchanged.
    void clamp();
    // Reports every pixel with a channel outside [0, 1) (NaN included); changes nothing.
    void selfCheck() const;

private:
    void copyRowsFrom(const _ImageData& src, Rect srcRect, int dstX, int dstY);

    int32_t width_ = 0;
    int32_t height_ = 0;
    T* data_ = nullptr;
    ImageDataColorProfileType colorProfileType_ = ImageDataColorProfileType_sRGB;
    ImageLoadState loadState_ = FULL_LOADED;
};

using ImageData = _ImageData<PixelRGB<float>>;
using ImageDataF = _ImageData<float>;
using ImageDataPtr = std::shared_ptr<_ImageData<PixelRGB<float>>>;
using ImageDataPtrConst = std::shared_ptr<const _ImageData<PixelRGB<float>>>;

extern template class _ImageData<PixelRGB<float>>;
extern template class _ImageData<float>;
extern template class _ImageData<PixelRGBA<float>>;
extern template class _ImageData<PixelRGB<unsigned char>>;

}  // namespace vexa
