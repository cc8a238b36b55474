#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace vexa {

class Image;
struct EightBitPicture;

// Open flags shared by the reader and every reading path.
enum ImageReaderOpenFlag : uint32_t {
    ImageReaderOpenFlag_None = 0,
    ImageReaderOpenFlag_SlowThumbnail = 0x1,      // set by the slow thumbnail path, passed to the raw source
    ImageReaderOpenFlag_RawOpen = 0x2,            // first boolean of the raw decoder's open
    ImageReaderOpenFlag_FirstRender = 0x4,        // first raw render switch: the raw render's colour denoising
    ImageReaderOpenFlag_ColorDenoise = 0x4,       // the same bit under the name the merge knows it by
    ImageReaderOpenFlag_Document = 0x8,           // always set by the document engine
    ImageReaderOpenFlag_FastRawOpening = 0x10,    // background-decoding raw source (with "RAW.fastOpening")
    ImageReaderOpenFlag_NewOpenMethod = 0x20,     // passed on to the raw source
    ImageReaderOpenFlag_ApplyRawDevelopment = 0x40,
    ImageReaderOpenFlag_ChromaticAberration = 0x80,
    ImageReaderOpenFlag_RawDevelopmentOption = 0x100,
    ImageReaderOpenFlag_FineDenoise = 0x200,      // second raw render switch
    ImageReaderOpenFlag_FastRawPreview = 0x400,
    ImageReaderOpenFlag_ThirdRender = 0x800,      // third raw render switch
    // Full-size 8-bit JPEGs under a matrix/TRC profile reach the working space through their
    // curves' tables in float precision instead of Little CMS's 16-bit transform, which is 4-5
    // times slower and off by up to 0.0015 (Adobe RGB 0.0024) in dark saturated colours. The
    // merge's brackets take it; a plain open keeps the pictures it always gave.
    ImageReaderOpenFlag_EightBitTables = 0x1000,
    // With EightBitTables, a full-size read that the tables take keeps the file's 8-bit codes
    // (turned upright) and their conversion: ImageReaderResult::eightBit holds the picture and the
    // image only the metadata, over an empty picture. The merge holds its brackets so, at a
    // quarter of their float memory. Ignored with ChromaticAberration or a requested size.
    ImageReaderOpenFlag_EightBitCodes = 0x2000,
};

constexpr ImageReaderOpenFlag operator|(ImageReaderOpenFlag a, ImageReaderOpenFlag b) {
    return ImageReaderOpenFlag(uint32_t(a) | uint32_t(b));
}
constexpr ImageReaderOpenFlag operator&(ImageReaderOpenFlag a, ImageReaderOpenFlag b) {
    return ImageReaderOpenFlag(uint32_t(a) & uint32_t(b));
}

// The base set the processing engine and the image factories open with (0x81E).
inline constexpr ImageReaderOpenFlag ImageReaderOpenFlag_EngineDefault =
    ImageReaderOpenFlag(ImageReaderOpenFlag_RawOpen | ImageReaderOpenFlag_FirstRender | ImageReaderOpenFlag_Document |
                        ImageReaderOpenFlag_FastRawOpening | ImageReaderOpenFlag_ThirdRender);
static_assert(uint32_t(ImageReaderOpenFlag_EngineDefault) == 0x81E);

// The merge's reads (its settings add ColorDenoise and ChromaticAberration): brackets arrive
// developed; the photo of a single-image HDR undeveloped; a single file opened directly takes
// the full raw development, with the fast raw preview unless it is to be fully opened.
inline constexpr ImageReaderOpenFlag ImageReaderOpenFlag_HDRBracket =
    ImageReaderOpenFlag_RawOpen | ImageReaderOpenFlag_Document | ImageReaderOpenFlag_NewOpenMethod |
    ImageReaderOpenFlag_ApplyRawDevelopment;
inline constexpr ImageReaderOpenFlag ImageReaderOpenFlag_HDRSinglePhoto =
    ImageReaderOpenFlag_Document | ImageReaderOpenFlag_NewOpenMethod;
inline constexpr ImageReaderOpenFlag ImageReaderOpenFlag_HDRFullOpen =
    ImageReaderOpenFlag_HDRBracket | ImageReaderOpenFlag_FastRawOpening | ImageReaderOpenFlag_RawDevelopmentOption;
inline constexpr ImageReaderOpenFlag ImageReaderOpenFlag_HDRPreviewOpen =
    ImageReaderOpenFlag_HDRFullOpen | ImageReaderOpenFlag_FastRawPreview;
static_assert(uint32_t(ImageReaderOpenFlag_HDRBracket) == 0x6A);
static_assert(uint32_t(ImageReaderOpenFlag_HDRSinglePhoto) == 0x28);
static_assert(uint32_t(ImageReaderOpenFlag_HDRFullOpen) == 0x17A);
static_assert(uint32_t(ImageReaderOpenFlag_HDRPreviewOpen) == 0x57A);

enum ImageReaderErrorCode : int32_t {
    NoError = 0,
    UnsupportedFile = 1,
    FileNotFound = 2,
    InvalidSize = 3,
    ReadFailed = 4,  // also what a result holds before a read sets it
    Cancelled = 5,
};

struct ImageReaderResult {
    ImageReaderResult(std::shared_ptr<Image> image = nullptr, ImageReaderErrorCode error = ReadFailed,
                      std::shared_ptr<const EightBitPicture> eightBit = nullptr)
        : image(std::move(image)), error(error), eightBit(std::move(eightBit)) {}

    std::shared_ptr<Image> image;  // empty when the read failed
    ImageReaderErrorCode error = ReadFailed;
    std::shared_ptr<const EightBitPicture> eightBit;  // see ImageReaderOpenFlag_EightBitCodes
};

}  // namespace vexa
