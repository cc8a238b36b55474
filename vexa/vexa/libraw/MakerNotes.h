#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexa/image/model/ImageMetadata.h>

namespace vexa {

// Reads the camera's own lens-correction parameters of a Fujifilm RAF into the record's
// embedded lens profile. False when the file cannot be opened, is no RAF, or its lens tags
// are truncated or malformed (the record then keeps what it had).
bool getFujiMetadata(ImageMetadata& metadata, const std::string& path);
// The same over the bytes of a whole file.
bool getFujiMetadata(ImageMetadata& metadata, const uint8_t* bytes, size_t size);

// Writes the entries of the Sony maker-note directory at `offset` to the console stream;
// changes nothing.
bool getSonyMetadata(ImageMetadata& metadata, const std::string& path, unsigned long offset, bool bigEndian);

// The piecewise-linear curve through the knots and values, starting from (0, start).
float makerNoteCurveValue(const std::vector<float>& knots, const std::vector<float>& values, float start, float x);

}  // namespace vexa
