#pragma once

#include <memory>
#include <string>

#include <vexa/image/BaseImage/Image.h>

namespace vexa {

class PxTileImage;  // the tiled image of image input

// Reads an image file into an in-memory image. Throws VexaException "[CreateImage] failed"
// when the reader fails.
std::shared_ptr<PxImage> CreateImage(const std::string& path);
// CreateImage, then the tiled copy below.
std::shared_ptr<PxTileImage> CreateTileImage(const std::string& path);
// A tiled copy of an in-memory image; throws "[CreateTileImage] invalid argument" for an
// empty pointer or an image that is not the library's own.
std::shared_ptr<PxTileImage> CreateTileImage(const std::shared_ptr<PxImage>& image);
// Converts nothing: always throws "[Convert] invalid argument".
[[noreturn]] void Convert(const std::shared_ptr<PxTileImage>& image);

}  // namespace vexa
