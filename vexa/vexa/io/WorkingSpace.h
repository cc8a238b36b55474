#pragma once

// The colour conversions the readers and writers need, in one place, over the library's
// colour-transform module.

#include <cstdint>
#include <memory>
#include <vector>

#include <vexa/color/ColorTransform.h>
#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// 16-bit interleaved RGB (as ImageMagick exports it) into an RGB float picture in the working
// space (KelvraRGB). The source is the ICC profile when given, else the built-in `untagged`
// profile; an ICC profile the colour engine cannot use is read as sRGB. When not even that
// transform can be built the picture keeps its source profile, tagged as such.
ImageDataPtr workingSpaceFrom16(const uint16_t* rgb, Size size, const std::vector<uint8_t>& icc,
                                ImageDataColorProfileType untagged);

// An 8-bit picture held as its decoded codes with the conversion that gives its working-space
// floats (a pure function of each pixel's three codes): a quarter of the float picture's memory,
// and row by row the floats the decoder would have written.
struct EightBitPicture {
    std::shared_ptr<const _ImageData<PixelRGB_8>> codes;
    std::shared_ptr<const EightBitToFloatTransform> toWorking;

    Size size() const { return codes ? codes->size() : Size(); }
    // `count` rows from row `first` on into count x width pixels, on the calling thread, through
    // the conversion's cache `lane` (see EightBitToFloatTransform::applyHere).
    void rowsToFloat(int first, int count, PixelRGB<float>* out, unsigned lane = 0) const;
    // The whole picture in floats, tagged KelvraRGB.
    ImageDataPtr toFloat() const;
};

// workingSpaceFrom16 band by band: a decoder hands its rows over as they come, so the picture is
// never held whole in 16 bits. The picture equals workingSpaceFrom16's on all the rows.
class WorkingSpaceFrom16Rows {
public:
    // With `eightBitTables`, 8-bit rows under a matrix/TRC profile go through
    // EightBitToFloatTransform (see ImageReaderOpenFlag_EightBitTables); with `keepCodes` as
    // well, such rows are kept as they come and eightBit() holds the picture instead of
    // picture() (see ImageReaderOpenFlag_EightBitCodes).
    WorkingSpaceFrom16Rows(Size size, const std::vector<uint8_t>& icc, ImageDataColorProfileType untagged,
                           bool eightBitTables = false, bool keepCodes = false);
    ~WorkingSpaceFrom16Rows();
    // `count` rows of interleaved RGB from row `first` on; bands may come in any order, from one
    // caller at a time.
    void convert(const uint16_t* rgb, int first, int count);
    // 8-bit rows: through the tables when they were asked for and the profile allows them, else
    // widened to 16 bits (v * 257) and converted as those.
    void convert8(const uint8_t* rgb, int first, int count);
    // Where rows from `first` on are kept while the codes are (contiguous rows of width x 3
    // bytes), null otherwise: a decoder writes its rows there and hands them to convert8, which
    // then copies nothing.
    uint8_t* keptRows(int first) const;
    // Empty while the codes are kept.
    const ImageDataPtr& picture() const { return out_; }
    // The kept codes, or empty.
    std::shared_ptr<EightBitPicture> eightBit() const;

private:
    std::shared_ptr<const FileToFloatTransform> transform_;
    std::shared_ptr<const EightBitToFloatTransform> tables_;
    std::vector<uint16_t> wide_;
    ImageDataPtr out_;
    std::shared_ptr<_ImageData<PixelRGB_8>> codes_;
};

// 16-bit interleaved RGB as floats (value / 65535) tagged `type`, no colour conversion.
ImageDataPtr imageDataFrom16(const uint16_t* rgb, Size size, ImageDataColorProfileType type);

// Linear sRGB floats into the working space and back, whatever the picture's tag says, by the
// common float transform: values outside [0, 1] survive. Null (with a diagnostic) when the
// transform cannot be built.
ImageDataPtr workingSpaceFromLinear(const ImageData& linearSRGB);
ImageDataPtr linearFromWorkingSpace(const ImageData& working);

// The bytes of a built-in ICC profile; empty when the colour module has none for the type.
std::vector<uint8_t> builtinProfile(ImageDataColorProfileType type);

// A copy of the picture converted into the built-in profile `to`; null (with a diagnostic)
// when the conversion cannot be made.
ImageDataPtr convertedCopy(const ImageData& image, ImageDataColorProfileType to);
// The same between two ICC profiles given as bytes; the copy is tagged `tag`.
ImageDataPtr convertedCopy(const ImageData& image, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to,
                           ImageDataColorProfileType tag);

}  // namespace vexa
