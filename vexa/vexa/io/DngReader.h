#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageReaderTypes.h>

namespace dng {
struct DngInfo;
}

namespace vexa {

// The DNG road: files the raw decoder does not take as raw. The tags come from our DNG reader,
// the pixels from LibRaw, rendered to linear ProPhoto with the as-shot white and stored in the
// working space, turned upright and cut to the file's default crop (and, for a panorama with a
// transparency mask, to its largest opaque rectangle).
//
// This is the entry point every DNG render goes through, the platform loaders' included.
std::tuple<ImageReaderErrorCode, ImageDataPtr, std::shared_ptr<ImageMetadata>> dngImageRead(std::string path);
// The same as an image over an in-memory source; `image` is left as it was unless the code is 0.
ImageReaderErrorCode dngImageRead(std::string path, std::shared_ptr<Image>& image);

// The stored raw image's size (before the default crop), turned for the file's orientation;
// 0 x 0 when it cannot be read.
Size dngImageGetSize(const std::string& path);
// The same from the file's bytes, read already (the path names it in messages).
Size dngImageGetSize(const std::string& path, const std::vector<uint8_t>& bytes);

// The lower-cased extension is exactly "dng".
bool isDNG(const std::string& path);
// DNG version 1.4 or later. Throws dng::Exception when the file cannot be opened.
bool isDNG_greater_equal_14(const std::string& path);

// The file's record (EXIF and XMP) marked as a DNG, with its embedded profile and the white
// balance of its as-shot neutral under that profile.
std::shared_ptr<ImageMetadata> imageMetadata(std::string path, const dng::DngInfo& negative);

// A crop in stored pixels of a W x H picture (before LibRaw's turn `flip`) in the upright
// picture; the empty rectangle when it does not fit inside.
Rect orientDngCrop(Rect crop, int W, int H, int flip);

// The largest opaque rectangle of a W x H mask (255 opaque), searched over bands of rows whose
// every row has an opaque run; the empty rectangle when there is none.
Rect findOpaqueCrop(const uint8_t* mask, int W, int H);

}  // namespace vexa
