#pragma once

// Full-size JPEGs decoded straight through libjpeg, outside ImageMagick's process-wide lock, so
// that the frames of a bracket decode side by side. The picture is the one ImageMagick's JPEG
// coder gives: both run the same libjpeg with its default integer inverse DCT and upsampling,
// 8-bit samples widen to 16 bits as v * 257, and the ICC profile is the APP2 chunks joined in
// file order. What the two could read differently is left to ImageMagick: grey, CMYK and RGB-coded
// files, more than 8 bits, any decoder warning (damaged data), an ICC sequence out of order.

#include <memory>
#include <string>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

enum class DirectJpegOutcome {
    NotHandled,  // read it through ImageMagick
    TooLarge,    // the header's size exceeds the pixel budget (reported)
    Decoded,
};

struct EightBitPicture;

// The picture in the working space, not yet turned upright; `untagged` is the space of a file
// without a profile.
// `eightBitTables`: see ImageReaderOpenFlag_EightBitTables. With `codes` as well, a picture the
// tables take comes back there as its codes, `picture` left empty (ImageReaderOpenFlag_EightBitCodes).
DirectJpegOutcome decodeJpegDirectly(const std::string& path, ImageDataColorProfileType untagged,
                                     ImageDataPtr& picture, bool eightBitTables = false,
                                     std::shared_ptr<EightBitPicture>* codes = nullptr);

// On by default; off sends every JPEG through ImageMagick (tests and benchmarks compare the two).
void setDirectJpegDecoding(bool on);
bool directJpegDecoding();

}  // namespace vexa
