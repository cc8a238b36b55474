/*
 * Fills, combines and converts single-channel float masks. The operations work in place on the
 * inherited buffer and do not clamp, except for the union; discretizeMask clamps for itself when
 * it makes bytes.
 */
#include <vexa/image/MaskImage/MaskImage.h>

#include <algorithm>
#include <cstring>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

MaskImage::MaskImage(Size size, float value) : _ImageData<float>(size, value, ImageDataColorProfileType_Mask) {}

// `values` must hold at least width × height floats; they are copied, so the caller keeps its
// buffer.
MaskImage::MaskImage(const float* values, Size size) : _ImageData<float>(size, ImageDataColorProfileType_Mask) {
    if (area() > 0) std::memcpy(data(), values, size_t(area()) * sizeof(float));
}

void MaskImage::setFillWith(float value) { std::fill(data(), data() + area(), value); }

void MaskImage::setEmpty() {
    if (area() > 0) std::memset(data(), 0, size_t(area()) * sizeof(float));
}

// Values outside 0..1 stay outside: 1.25 becomes -0.25.
void MaskImage::invert() {
    float* v = data();
    for (int64_t i = 0, n = area(); i < n; ++i) v[i] = 1.0f - v[i];
}

void MaskImage::unionWithMask(const MaskImage& other) {
    if (width() != other.width() || height() != other.height()) {
        writeDiagnostic("Different sizes.");
        return;
    }
    if (area() == 0) return;
    float* dst = data();
    const float* src = other.data();
    // 0.75 + 0.5 gives 1, and a negative sum gives 0. Passing the mask itself doubles its values
    // up to 1.
    forEachPixel(width(), height(), [&](size_t i) { dst[i] = std::min(std::max(dst[i] + src[i], 0.0f), 1.0f); });
}

int64_t MaskImage::zeroPixelsCount() const {
    const float* v = data();
    // Exact comparison: a value of 0.001 is not counted.
    return std::count_if(v, v + area(), [](float x) { return x == 0.0f; });
}

std::shared_ptr<MaskImage> MaskImage::thumbnail(Size size) const {
    const std::shared_ptr<_ImageData<float>> small = _ImageData<float>::thumbnail(size);
    if (!small) return {};
    // The base class returns a plain buffer, so its values are copied into a new MaskImage.
    return std::make_shared<MaskImage>(small->data(), small->size());
}

void discretizeMask(const MaskImage& mask, std::vector<unsigned char>& bytes) {
    bytes.clear();
    if (mask.area() <= 0) return;
    bytes.resize(size_t(mask.area()));
    const float* v = mask.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const float c = v[i] >= 0.0f ? std::min(v[i], 1.0f) : 0.0f;
        // Truncation makes 0.5 into 127, and only a full 1 becomes 255.
        bytes[i] = static_cast<unsigned char>(int32_t(c * 255.0f));
    }
}

}  // namespace vexa
