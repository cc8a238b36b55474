#pragma once

#include <string>

#include <vexa/core/Geometry.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageReaderTypes.h>

namespace vexa {

// OpenEXR and Radiance files are decoded here rather than by ImageMagick, whose integer
// build clips everything above 1. Pixels come out upright, linear, tagged linear sRGB.

// True for "exr" and "hdr" (any case), and for any file whose content starts with the
// OpenEXR or Radiance signature, whatever its extension.
bool readsHighDynamicRangeDirectly(const std::string& path);

// NoError with `out` set; UnsupportedFile for a file not of the format (or an EXR without
// R, G, B or Y); InvalidSize for absurd dimensions; ReadFailed for a damaged or truncated file.
// EXR: the display window is the picture, pixels outside the data window are black.
ImageReaderErrorCode readOpenExr(const std::string& path, ImageDataPtr& out);
ImageReaderErrorCode readRadiance(const std::string& path, ImageDataPtr& out);
ImageReaderErrorCode readHighDynamicRange(const std::string& path, ImageDataPtr& out);

// Upright pixel size from the header alone; (0, 0) when it cannot be read.
Size highDynamicRangeSize(const std::string& path);

// A copy turned upright for an EXIF orientation (1 to 8; anything else copies as it is).
ImageDataPtr orientedCopy(const ImageData& image, int orientation);
std::shared_ptr<_ImageData<PixelRGB_8>> orientedCopy(const _ImageData<PixelRGB_8>& image, int orientation);

}  // namespace vexa
