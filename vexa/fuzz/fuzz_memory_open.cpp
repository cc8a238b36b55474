// Input: bytes of any format for the reader's in-memory open (ImageMagick picks the coder by
// content). The pixel budget is cut so a forged size stays small.
#include <cstdint>
#include <vector>

#include <vexa/io/MagickAdapter.h>
#include <vexa/io/PixelBudget.h>

#include "LogStandIn.h"
#include "MagickUnwind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool budget = (vexa::setPixelBudget(uint64_t(1) << 20), vexa::magick::initialize(), true);
    (void)budget;
    if (size > (1 << 18)) return 0;
    std::vector<uint16_t> rgb;
    vexa::Size picture;
    vexa::magick::decodeBlob(data, size, rgb, picture);
    return 0;
}
