#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace imageio {

// ImageMagick 6 gives libpng no limit on a chunk's size, so an ancillary chunk that declares
// more bytes than the file holds (a damaged length, up to 2 GiB) is allocated whole before the
// read fails: 1.9 GB for a 287-byte file. The readers ask these first and refuse such a PNG with
// the answer, the same failure without the allocation. Empty when the bytes are not a PNG or
// every chunk up to IEND lies inside them; a critical chunk cut short (a truncated IDAT) is left
// to the decoder, which streams it and gives what it could read.
std::string pngChunkPastEnd(std::span<const uint8_t> bytes);
std::string pngFileChunkPastEnd(const std::string& path);

}  // namespace imageio
