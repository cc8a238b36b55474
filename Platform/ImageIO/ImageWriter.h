#pragma once

#include <string>

#include <Platform/ImageIO/Image.h>
#include <Platform/ImageIO/Properties.h>

namespace imageio {

// Writes one picture as a file of a type identifier: "public.jpeg", "public.jpeg-2000",
// "public.tiff", "public.png" or "com.adobe.photoshop-image". The properties choose the
// quality (key::LossyCompressionQuality, 0 to 1), the bits per component (key::Depth, 8 or
// 16; JPEG is always 8), the resolution (key::DPIWidth/DPIHeight, or the "{TIFF}" X and Y
// resolution with their unit) and for TIFF the compression code ("{TIFF}" Compression: 1 none,
// 5 LZW, 8 Deflate; LZW otherwise). Alpha and padding samples are dropped: the written picture
// is opaque RGB (or grey for a grey picture written as JPEG).
//
// With a metadata source, its EXIF and XMP are carried over with the orientation set to 1,
// the pixel dimensions set to the written ones and no thumbnail. A source without readable
// metadata gives the picture alone; a metadata write that fails (a full disk) fails the whole.
// Without a metadata source, the properties' own "{Exif}" and "{TIFF}" camera tags (exposure,
// lens, dates, make and model) are written as EXIF, the orientation again 1.
//
// The file is built beside the destination and renamed over it only once complete, so a
// failure leaves what was there before. False when the type is unknown or anything fails.
bool writeImageFile(const std::string& path, const std::string& type, const Image& image,
                    const Dictionary& properties, const std::string& metadataSourcePath = {});

// Whether writeImageFile knows the type (compared without regard to case).
bool canWriteImageType(const std::string& type);

// Carries the EXIF and XMP of `sourcePath` into the file at `path` in place (orientation 1, the
// file's own pixel dimensions kept), through a copy renamed over it. False when either file
// cannot be read or the result cannot be written.
bool copyImageMetadata(const std::string& sourcePath, const std::string& path);

// The preferred type identifier of a file name extension (without the dot, any case): the
// platform's identifier for the image and raw types it knows ("jpg" → "public.jpeg"), a dynamic
// "dyn." identifier for any other extension, nothing for an empty one.
std::string preferredTypeIdentifierForExtension(const std::string& extension);

// A file beside `path` that no one else uses, created empty; empty when none can be made.
std::string temporaryPathBeside(const std::string& path);

}  // namespace imageio
