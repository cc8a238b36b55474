#pragma once

#include <cstdint>
#include <vector>

#include <libraw/libraw.h>

namespace vexa {

// Camera raws through LibRaw's C interface: open a file or its bytes as a handle, develop it as
// the handle's output parameters say into an ARGB float buffer (four floats A, R, G, B a pixel,
// A = 1, rows top to bottom; allocated with malloc, freed with free by the receiver), and turn
// an embedded thumbnail into such a buffer, upright. Handles are owned by whoever opened them
// until libraw_close; both openers make them with newRawHandle and its buffer limit.
class RawLoader {
public:
    RawLoader() = delete;

    static libraw_data_t* loadDataFromPath(const char* path);
    // The bytes are read in place: they must outlive the handle.
    static libraw_data_t* loadDataFromData(const std::vector<uint8_t>& bytes);

    // Unpacks and develops; a fatal LibRaw result or a memory image that is not 16-bit recycles
    // the handle and gives false. A null handle raises std::invalid_argument.
    static bool extractData(libraw_data_t* rawData, uint64_t* width, uint64_t* height, float** data);

    // Thumbnail bytes of LibRaw's format (1 JPEG, 2 8-bit RGB bitmap) and flip into an upright
    // buffer, reduced to the preferred width when it is positive and smaller.
    static bool extractThumbnailData(const uint8_t* bytes, int length, int format, int flip, uint64_t twidth,
                                     uint64_t theight, uint64_t* width, uint64_t* height, float** pixels,
                                     int preferredWidth);

    // A 16-bit memory image (1 or 3 samples a pixel) into `out`, width x height ARGB floats.
    static void convertRows(const uint16_t* samples, int colors, int width, int height, float* out);
    // Where source pixel (x, y) of a width x height thumbnail lands under LibRaw's flip bits
    // (4 transpose, 2 upside down, 1 mirrored), and the size it lands in.
    static void flipDestination(int flip, int width, int height, int x, int y, int& dx, int& dy);
};

}  // namespace vexa
