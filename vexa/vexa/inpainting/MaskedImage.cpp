/*
 * Allocates, copies and searches the row-major pixel buffer behind the inpainting engines.
 */
#include <vexa/inpainting/MaskedImage.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

const int MaskedImage::CLEAR = 0;
const int MaskedImage::MASKED = 1;
const int MaskedImage::FORBIDDEN = 2;
const int MaskedImage::PROCESSED = 3;

std::atomic<int> MaskedImage::instances{0};

namespace {

// Runs in the initialiser list, before pixelCount() casts the sides to size_t, where a negative
// one would become huge.
int checkedSide(int side) {
    if (side < 0) throw std::length_error("MaskedImage: negative size");
    return side;
}

}  // namespace

MaskedImage::MaskedImage(int w, int h) : width(checkedSide(w)), height(checkedSide(h)) {
    if (pixelCount() > 0) pixels_ = vexa::ManagedBuffer<MaskedPixel>(pixelCount(), true);
    // Counted last: if the allocation throws, no destructor runs, so the count stays balanced.
    ++instances;
}

MaskedImage::MaskedImage(const MaskedImage& other) : width(other.width), height(other.height) {
    if (pixelCount() > 0) {
        // No zero fill is requested because the memcpy overwrites every record.
        pixels_ = vexa::ManagedBuffer<MaskedPixel>(pixelCount(), false);
        std::memcpy(pixels_.data(), other.pixels_.data(), pixelCount() * sizeof(MaskedPixel));
    }
    ++instances;
}

MaskedImage::~MaskedImage() { --instances; }

bool MaskedImage::containsMasked(int x, int y, int radius, int state) const {
    // Clipping keeps the loops in bounds; a square wholly outside leaves an empty range and
    // answers false.
    const int x0 = std::max(x - radius, 0), x1 = std::min(x + radius, width - 1);
    const int y0 = std::max(y - radius, 0), y1 = std::min(y + radius, height - 1);
    for (int yy = y0; yy <= y1; ++yy) {
        const MaskedPixel* row = &at(0, yy);
        for (int xx = x0; xx <= x1; ++xx)
            if (row[xx].state == state) return true;
    }
    return false;
}
