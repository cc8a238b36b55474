// Input: a Fujifilm RAF, of which the lens-correction tags of the maker notes are read.
#include <vexa/libraw/MakerNotes.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    vexa::ImageMetadata metadata;
    vexa::getFujiMetadata(metadata, data, size);
    return 0;
}
