// A fuzz target built without the file probe (and the image sources, exiv2 and ImageMagick it
// brings) has no bytes in hand: its readers read the file they are given.
#include <vexa/io/FileProbe.h>

namespace vexa {

std::shared_ptr<const std::vector<uint8_t>> heldBytesOf(const std::string&) { return nullptr; }

}  // namespace vexa
