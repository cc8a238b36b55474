#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <Platform/ImageIO/ColorSpace.h>
#include <Platform/ImageIO/ImageSource.h>

#include <vexa/core/PixelTypes.h>
#include <vexa/io/imageio/VXExifData.h>

// The colour space recognised in a decoded image.
enum ImageReaderColorSpace : int32_t {
    ImageReaderColorSpace_Other = 0,
    ImageReaderColorSpace_sRGB = 1,
    ImageReaderColorSpace_AdobeRGB = 2,
    ImageReaderColorSpace_ProPhoto = 3,
};

// Decodes image 0 of the source and hands out its cleaned properties (orientation taken out,
// the TIFF orientation winning over the top-level one, a "{TIFF}" dictionary always present
// with the "Software" entry), the source's type and a guess of its colour space. A source that
// decodes to nothing gives a null image, orientation -1, depth 8, no properties and colour
// space 0. With `exifData`, its EXIF numbers, isAppleCamera and imageType are filled.
void CreateCGImageFromSource(const imageio::ImageSourceRef& source, imageio::ImageRef* image, VXExifData* exifData,
                             int* orientation, int* depth, std::optional<imageio::Dictionary>* properties,
                             std::string* type, ImageReaderColorSpace* colorSpace);

// The properties of image 0 without their orientation entries, with a "{TIFF}" dictionary;
// empty when the source has none.
std::optional<imageio::Dictionary> ExtractProperties(const imageio::ImageSourceRef& source);

// A colour space over the built-in profile of the type; null, with a diagnostic, for linear
// sRGB, XYZ and the types without a profile.
imageio::ColorSpaceRef createColorSpace(vexa::ImageDataColorProfileType profile);

// The colour-space class of a profile's description: "srgb", else "adobe", else "prophoto",
// in any case; 0 for anything else.
ImageReaderColorSpace colorSpaceOfDescription(const std::string& description);
