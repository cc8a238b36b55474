#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <vexa/utils/MemoryManager/MemoryManager.h>

// One pixel of the inpainting engines' picture: colour and gradients on the 0..255 scale.
struct MaskedPixel {
    float r;
    float g;
    float b;
    float gx;  // PatchMatch only; 0 otherwise
    float gy;
    uint8_t state;      // MaskedImage::CLEAR, MASKED, FORBIDDEN or PROCESSED
    uint8_t near_hole;  // PatchMatch: the patch around the pixel holds a MASKED pixel
};

// The engines' picture: width x height pixel records, row-major, zero-filled on creation.
// Size never changes; copies are deep.
class MaskedImage {
public:
    static const int CLEAR;      // known, usable as source
    static const int MASKED;     // to be filled
    static const int FORBIDDEN;  // neither filled nor used as source
    static const int PROCESSED;  // filled by the exemplar engine; never a source

    // Live objects, logged after each run.
    static std::atomic<int> instances;

    // Throws std::length_error for a negative size, std::bad_alloc when memory runs out.
    MaskedImage(int width, int height);
    MaskedImage(const MaskedImage& other);
    MaskedImage& operator=(const MaskedImage&) = delete;
    virtual ~MaskedImage();

    virtual void init_points() {}

    std::shared_ptr<MaskedImage> copy() const { return std::make_shared<MaskedImage>(*this); }
    void save(const std::string&, int, int) const {}

    // Whether any pixel of the (2 radius + 1)^2 square around (x, y), clipped to the image,
    // has `state`.
    bool containsMasked(int x, int y, int radius, int state) const;

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    size_t pixelCount() const { return size_t(width) * size_t(height); }
    MaskedPixel* data() { return pixels_.data(); }
    const MaskedPixel* data() const { return pixels_.data(); }
    MaskedPixel& at(int x, int y) { return pixels_[size_t(y) * size_t(width) + size_t(x)]; }
    const MaskedPixel& at(int x, int y) const { return pixels_[size_t(y) * size_t(width) + size_t(x)]; }

    const int32_t width;
    const int32_t height;

private:
    vexa::ManagedBuffer<MaskedPixel> pixels_;
};
