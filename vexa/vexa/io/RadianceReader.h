#pragma once

// Decoder of Radiance pictures (RGBE and XYZE; new run-length scanlines, old runs and flat
// scanlines; all eight scanline orders) from bytes in memory. Depends on the standard library
// only, so that it can be built on its own for fuzzing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa::radiance {

inline constexpr int kMaxSide = 1 << 17;
inline constexpr uint64_t kMaxPixels = uint64_t(1) << 27;  // 1.5 GiB of float RGB
inline constexpr size_t kMaxHeaderBytes = 1 << 16;

enum class Failure {
    None,
    NotRadiance,  // no "#?" signature, or a pixel format other than RGBE or XYZE
    BadSize,      // missing, malformed, non-positive or oversized resolution line
    BadData,      // truncated pixels, a bad run, a malformed header
};

struct Header {
    int width = 0, height = 0;  // upright
    bool xyz = false;           // "32-bit_rle_xyze": converted to linear sRGB on decoding
    // Stored order: `scanlines` lines of `scanlineLength` pixels. When `columns` is set a
    // scanline runs along Y (a column of the upright picture).
    bool columns = false, reverseMajor = false, reverseMinor = false;
    int scanlines = 0, scanlineLength = 0;
    size_t dataOffset = 0;  // first pixel byte
};

// Linear RGB floats, rows top to bottom, three per pixel.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> rgb;
};

// Reads and validates the header; nothing is allocated for pixels. `maxPixels` caps the
// picture a caller is prepared to hold.
Failure readHeader(const uint8_t* data, size_t size, Header& header, std::string& error,
                   uint64_t maxPixels = kMaxPixels);

// Decodes the whole picture upright. On failure `out` is left empty and `error` says why.
Failure decode(const uint8_t* data, size_t size, Picture& out, std::string& error, uint64_t maxPixels = kMaxPixels);

}  // namespace vexa::radiance
