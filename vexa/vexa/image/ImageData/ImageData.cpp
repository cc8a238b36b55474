/*
 * Implements the pixel buffer template: a width, a height, a colour profile, a load state and one
 * block of memory from the MemoryManager. Constructors take the block and the destructor gives it
 * back. Partial copies go through one row-copying helper that checks no bounds, so its callers
 * clip or test the rectangle first. Scaling and colour conversion are passed on to the Ipp
 * functions, and code that depends on the pixel type is chosen at compile time. Bad rectangles are
 * mostly answered with a diagnostic and a null or unchanged result, not an exception.
 */
#include <vexa/image/ImageData/ImageData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <vexa/color/ColorTransform.h>
#include <vexa/color/IppResize.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

// The default argument is evaluated where the function is called, so the diagnostic names the
// method that got the bad rectangle and not this helper.
void reportInvalidRoi(const Rect& roi, Size image, const std::source_location& where = std::source_location::current()) {
    writeDiagnosticf(where, "Invalid roi: %dx%d at (%d, %d) for a %dx%d image", roi.width, roi.height, roi.x, roi.y,
                     image.width, image.height);
}

template <typename T>
T* allocatePixels(Size size) {
    // Refuses a negative side and more than 2^31 - 1 pixels before any memory is requested. A size
    // of zero passes. Nothing here fills the pixels; that is left to the caller.
    if (size.width < 0 || size.height < 0 || size.area() > std::numeric_limits<int32_t>::max())
        throw std::length_error("image size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                                " is out of range");
    return reinterpret_cast<T*>(MemoryManager::instance()->allocate(size_t(size.area()) * sizeof(T), false));
}

template <typename T>
constexpr int resampleChannels() {
    if constexpr (std::is_same_v<T, PixelRGB<float>>) return 3;
    else if constexpr (std::is_same_v<T, float>) return 1;
    else if constexpr (std::is_same_v<T, PixelRGBA<float>>) return 4;  // refused by the resampler
    else return 0;                                                      // bytes: refused too
}

// NaN comes out as NaN, because both comparisons with it are false and min and max then return
// their first argument.
inline float clamp01(float v) { return std::max(std::min(v, 1.0f), 0.0f); }
// Bad is below 0 or at least 1; NaN is bad as well.
inline bool badChannel(float v) { return !(v >= 0.0f && v < 1.0f); }

}  // namespace

template <typename T>
_ImageData<T>::_ImageData(Size size, ImageDataColorProfileType type)
    : width_(size.width), height_(size.height), data_(allocatePixels<T>(size)), colorProfileType_(type) {}

template <typename T>
_ImageData<T>::_ImageData(Size size, const T& fill, ImageDataColorProfileType type) : _ImageData(size, type) {
    std::fill(data_, data_ + area(), fill);
}

template <typename T>
_ImageData<T>::_ImageData(const _ImageData& other)
    : width_(other.width_),
      height_(other.height_),
      data_(allocatePixels<T>(other.size())),
      colorProfileType_(other.colorProfileType_),
      loadState_(other.loadState_) {
    // The copy has a buffer of its own. Copying raw bytes requires T to be a plain type without
    // pointers or constructors that matter.
    std::memcpy(static_cast<void*>(data_), other.data_, size_t(sizeInBytes()));
}

template <typename T>
_ImageData<T>::~_ImageData() {
    MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(data_));
}

template <typename T>
void _ImageData<T>::copyRowsFrom(const _ImageData& src, Rect srcRect, int dstX, int dstY) {
    // The one check made here. Both rectangles must already lie inside their images, and the two
    // buffers must differ, since memcpy does not allow overlap. Rows are copied singly because the
    // images may have different widths.
    if (srcRect.width <= 0 || srcRect.height <= 0) return;
    const size_t bytes = size_t(srcRect.width) * sizeof(T);
    for (int y = 0; y < srcRect.height; ++y)
        std::memcpy(static_cast<void*>(row(dstY + y) + dstX), src.row(srcRect.y + y) + srcRect.x, bytes);
}

template <typename T>
typename _ImageData<T>::Ptr _ImageData<T>::copy(Rect rect) const {
    if (rect.isWholeImage(size())) return std::make_shared<_ImageData>(*this);
    // A rectangle that sticks out is cut to the image: 100 columns starting at column 950 of a
    // 1000-wide image give a copy 50 wide. Only one with nothing left is refused.
    const Rect clip = rect.clipped(size());
    if (clip.isEmpty()) {
        writeDiagnostic("Roi rect is outside the ImageData");
        return nullptr;
    }
    auto result = std::make_shared<_ImageData>(clip.size(), colorProfileType_);
    result->copyRowsFrom(*this, clip, 0, 0);
    result->loadState_ = loadState_;
    return result;
}

template <typename T>
void _ImageData<T>::copyTo(Ptr& target, Rect rect) const {
    if (target.get() == this) return;
    // A target of equal size keeps its buffer, so everyone holding that pointer sees the new
    // pixels. Otherwise `target` is pointed at a new image and the old one stays as it was for its
    // other holders.
    if (target && target->width_ == width_ && target->height_ == height_) {
        target->colorProfileType_ = colorProfileType_;
        target->loadState_ = loadState_;
        std::memcpy(static_cast<void*>(target->data_), data_, size_t(sizeInBytes()));
        return;
    }
    target = copy(rect);
}

template <typename T>
void _ImageData<T>::copyPartTo(Ptr& target, Rect rect) const {
    if (target && !rect.isEmpty() && target->isSameType(*this)) {
        if (target.get() == this) return;
        // Refused and not clipped, unlike in copy; copyRowsFrom would run past the buffer.
        if (!rect.isInside(size())) {
            reportInvalidRoi(rect, size());
            return;
        }
        // The part lands at the same coordinates it came from, and the rest of the target keeps
        // its pixels.
        target->copyRowsFrom(*this, rect, rect.x, rect.y);
        target->loadState_ = loadState_;
        return;
    }
    // Without a matching target or a rectangle there is nothing to update in part, so the whole
    // image is copied.
    copyTo(target, Rect());
}

template <typename T>
typename _ImageData<T>::Ptr _ImageData<T>::resize(Size newSize, const Rect& roi, bool smooth) const {
    // An empty or unchanged size yields a plain copy and never reaches the resampler. thumbnail
    // relies on this for very narrow images.
    if (newSize.isEmpty() || newSize == size()) return std::make_shared<_ImageData>(*this);
    auto result = std::make_shared<_ImageData>(newSize, colorProfileType_);
    result->loadState_ = loadState_;
    if (!resizeIpp(data_, size(), result->data_, newSize, resampleChannels<T>(), smooth, InterpolationType_Auto, roi))
        return nullptr;
    return result;
}

template <typename T>
void _ImageData<T>::resizeTo(Ptr& target, Size newSize, bool smooth, const Rect& roi) const {
    // A target that already has the right size is reused, which spares an allocation when the call
    // is repeated.
    if (!target || target->size() != newSize) target = std::make_shared<_ImageData>(newSize, colorProfileType_);
    target->loadState_ = loadState_;
    if (target.get() == this) return;  // same size and same buffer: already there
    if (!resizeIpp(data_, size(), target->data_, newSize, resampleChannels<T>(), smooth, InterpolationType_Auto, roi))
        writeDiagnostic("Can't resize image");
}

template <typename T>
typename _ImageData<T>::Ptr _ImageData<T>::thumbnail(Size requested) const {
    if (!requested.isEmpty()) {
        if (requested.width > 0 && requested.height > 0) return resize(requested, Rect(), false);
        writeDiagnostic("Incorrect size value");
    }
    // A quarter of the width, at most 120, with the height in proportion: 4000 x 3000 gives 120 x
    // 90, and 300 x 200 gives 75 x 50. An image under 4 pixels wide gets a width of 0, and resize
    // then returns a full copy.
    const int w = std::min(width_ / 4, 120);
    int h = 0;
    if (width_ != 0 && w != 0) h = int(std::lround(float(w) / float(width_) * float(height_)));
    return resize({w, h}, Rect(), false);
}

template <typename T>
bool _ImageData<T>::colorTransform(Ptr& target) const {
    // The target's own profile says what to convert to, so the caller sets it beforehand. A target
    // made here has this image's profile.
    if (!target) target = std::make_shared<_ImageData>(*this);
    if constexpr (std::is_same_v<T, PixelRGB<float>>) {
        if (target->size() != size()) {
            writeDiagnostic("Target size differs from the image size");
            return false;
        }
        return colorTransformIpp(data_, target->data_, colorProfileType_, target->colorProfileType_,
                                 ImageDataType_RGB, size());
    } else {
        // Masks, planes and byte pictures carry no colour space to convert between.
        return target->colorProfileType_ == colorProfileType_;
    }
}

template <typename T>
typename _ImageData<T>::Ptr _ImageData<T>::copy_saturated(Rect rect, bool parallel) const {
    if constexpr (!std::is_same_v<T, PixelRGB<float>>) {
        (void)rect;
        (void)parallel;
        writeDiagnostic("Only RGB float images can be saturated");
        return nullptr;
    } else {
        const bool whole = rect.isEmpty();
        // An empty rectangle stands for the whole image. The check that follows still refuses it
        // when the image itself has no pixels.
        if (whole) rect = this->rect();
        if (!rect.isInside(size()) || rect.width <= 0 || rect.height <= 0) {
            // Reading outside the image would run off the buffer.
            reportInvalidRoi(rect, size());
            return nullptr;
        }
        auto result = std::make_shared<_ImageData>(rect.size(), colorProfileType_);
        result->loadState_ = loadState_;
        auto saturate = [](const PixelRGB<float>& p) { return PixelRGB<float>{clamp01(p.r), clamp01(p.g), clamp01(p.b)}; };
        if (whole) {
            forEachPixel(width_, height_, [&](size_t i) { result->data_[i] = saturate(data_[i]); });
        } else {
            // Rows are counted from 0 in the result and shifted for the source: with a rectangle
            // at (10, 20), result row 0 reads source row 20 from column 10.
            forEachRowOf(Rect(0, 0, rect.width, rect.height), [&](int y) {
                const PixelRGB<float>* in = row(rect.y + y) + rect.x;
                PixelRGB<float>* out = result->row(y);
                for (int x = 0; x < rect.width; ++x) out[x] = saturate(in[x]);
            }, parallel);
        }
        return result;
    }
}

template <typename T>
void _ImageData<T>::fillRect(const T& value, Rect rect) {
    if (rect.isEmpty()) rect = this->rect();
    if (!rect.isInside(size())) {
        reportInvalidRoi(rect, size());
        return;
    }
    // Reached with nothing to fill when the image has no pixels and its own rectangle was
    // substituted above.
    if (rect.width <= 0 || rect.height <= 0) return;
    for (int y = rect.y; y < rect.bottom(); ++y) std::fill(row(y) + rect.x, row(y) + rect.right(), value);
}

template <typename T>
void _ImageData<T>::clamp() {
    const int64_t n = area();
    if constexpr (std::is_same_v<T, PixelRGB<float>>) {
        for (int64_t i = 0; i < n; ++i) data_[i] = {clamp01(data_[i].r), clamp01(data_[i].g), clamp01(data_[i].b)};
    } else if constexpr (std::is_same_v<T, float>) {
        for (int64_t i = 0; i < n; ++i) data_[i] = clamp01(data_[i]);
    } else if constexpr (std::is_same_v<T, PixelRGBA<float>>) {
        // Alpha is not clamped but set to 1, whatever it was. Byte pixels match no branch and stay
        // as they are.
        for (int64_t i = 0; i < n; ++i) data_[i] = {clamp01(data_[i].r), clamp01(data_[i].g), clamp01(data_[i].b), 1.0f};
    }
}

template <typename T>
void _ImageData<T>::selfCheck() const {
    const int64_t n = area();
    // Room for the longest line: 16 characters of text, three values of up to 47 characters each
    // for the largest negative float, two spaces and the final zero make 160.
    char line[160];
    for (int64_t i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, float>) {
            // Exactly 1 counts as bad, so an image that went through clamp can still be reported.
            // Each bad pixel writes its own line and nothing is corrected.
            if (badChannel(data_[i])) {
                std::snprintf(line, sizeof line, "Bad pixel value %f", double(data_[i]));
                writeDiagnostic(line);
            }
        } else if constexpr (std::is_same_v<T, PixelRGB<float>> || std::is_same_v<T, PixelRGBA<float>>) {
            const T& p = data_[i];
            // Alpha is left out of the test, and byte pixels are not checked at all.
            if (badChannel(p.r) || badChannel(p.g) || badChannel(p.b)) {
                std::snprintf(line, sizeof line, "Bad pixel value %f %f %f", double(p.r), double(p.g), double(p.b));
                writeDiagnostic(line);
            }
        }
    }
}

// The member definitions are in this file, so a pixel type used elsewhere needs an instantiation
// here or linking fails. A new type also needs a look at resampleChannels, clamp and selfCheck,
// which choose their behaviour by type.
template class _ImageData<PixelRGB<float>>;
template class _ImageData<float>;
template class _ImageData<PixelRGBA<float>>;
template class _ImageData<PixelRGB<unsigned char>>;

}  // namespace vexa
