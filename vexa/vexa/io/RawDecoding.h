#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vexa/core/Geometry.h>

class LibRaw;

namespace vexa {

class RawImage;

// The raw decoder sits above image input; it hands the reader what the raw roads need when the
// library loads (libraw registers it). Until then, and in a build without it, every member
// is empty and the raw roads answer that raw files cannot be decoded.
struct RawDecoding {
    // A decoder that polls `cancel`.
    std::function<std::shared_ptr<RawImage>(std::shared_ptr<bool> cancel)> makeDecoder;
    // The LibRaw the raw roads open headers and previews with (the library's own subclass).
    std::function<std::shared_ptr<LibRaw>()> makeLibRaw;
    // The rotated size of a Fuji Super CCD frame; width 0 for every other camera.
    std::function<Size(const LibRaw& raw)> fujiSize;
    // The camera's entry in the crop table; the empty rectangle when it has none.
    std::function<Rect(const LibRaw& raw)> cropRect;
};

void registerRawDecoding(RawDecoding decoding);
const RawDecoding& rawDecoding();

// A LibRaw from the registered maker, or a plain one, for owners that share it.
std::shared_ptr<LibRaw> makeRawHandle();
// A plain LibRaw for the one function that opens it. On the heap: the object is some 750 KB,
// too much for a worker thread's stack.
std::unique_ptr<LibRaw> newRawHandle();

// LibRaw reads a raw file of up to this many bytes whole into memory and streams a larger one
// (its own default too); every road opens with it.
inline constexpr int64_t kRawBufferLimit = 262144000;
// Opens `path` in `raw` with that limit: LibRaw's result code.
int openRawFile(LibRaw& raw, const std::string& path);
// The same from the file's bytes, read already (the handle reads them in place: they outlive
// its use); from the path when there are none.
int openRawFile(LibRaw& raw, const std::string& path, const std::vector<uint8_t>* bytes);

// What both raw roads say, after "<file> is damaged: ", of a raw whose image data runs past
// the end of the file.
inline constexpr const char* kRawCutShort = "its image data runs past the end of the file";

}  // namespace vexa
