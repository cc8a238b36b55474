#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

class ImageMetadata;
struct EightBitPicture;

// Strength level of ghost reduction, passed through to the deghosting.
using DeghostAmount = int32_t;

// Merge options handed to make_HDR: plain values (the merge's stop request is an argument of its
// own).
struct HDRSettings {
    bool alignment = false;             // align to the middle bracket (in loading order)
    bool ghostReduction = false;        // remove moving objects
    int32_t ghostRefImageIdx = 0;       // ghost reference, counted after sorting by exposure
    DeghostAmount ghostAmount = 0;
    bool colorDenoise = true;           // raw brackets: colour denoising
    bool chromaticAbberationReduction = false;
    bool singleImageToneMapping = true; // one path: HDR from three synthetic exposures
    bool fullOpen = false;              // one path without tone mapping: full raw decode
};

// Phase reported to the merge's progress callback. The numbering is not the order.
enum HDRMergingPhaseName : int32_t {
    Loading = 0,
    Merging = 1,
    Aligning = 2,
    Deghosting = 3,
};

// A change a step makes to a frame held in codes, which cannot hold it: made on each of the
// frame's rows as the row is made in floats, so the frame stays in codes.
class FrameRowEdit {
public:
    virtual ~FrameRowEdit() = default;
    // Row y of the frame, in floats, changed in place; from parallel tasks.
    virtual void edit(int y, PixelRGB<float>* row) const = 0;
};

// One bracket of a merge, held in working-space floats or, for an 8-bit bracket of the merge,
// in its decoded codes (a quarter of the memory): the steps that read it take its rows in
// floats, the same floats either way.
struct hdr_frame_t {
    std::string path;
    ImageDataPtr data;                            // working-space pixels; empty until loaded or while in codes
    std::shared_ptr<const EightBitPicture> codes; // the 8-bit codes, when the frame is held so
    std::shared_ptr<const FrameRowEdit> edit;     // made on the codes' rows (ghost removal), or none
    std::shared_ptr<const ImageMetadata> metadata;
    float ev = 0.0f;                              // set by the ordering or for synthetic exposures
    float pixelEv = 0.0f;                         // measured from the pixels by the ordering
    // The level at which the frame's clipped light lies: 1 for a picture whose codes clip at
    // their top, lower for a developed raw, whose sensor's clip renders below 1.
    float white = 1.0f;
    // The least and greatest luma of the pixels of the codes `of`, found by the ordering as it
    // measures them; `of` empty (or other codes) when it did not.
    struct CodesLuma {
        std::weak_ptr<const EightBitPicture> of;
        float low = 0.0f, high = 0.0f;
    } codesLuma;

    bool loaded() const { return data || codes; }
    Size size() const;
    // Row y in floats: the frame's own row, or its codes converted (and edited) into `scratch`
    // (a row's pixels), through the conversion's cache `lane` (one a frame where a step reads
    // the rows of several frames in turn).
    const PixelRGB<float>* floatRow(int y, PixelRGB<float>* scratch, unsigned lane = 0) const;
    // Held in floats from now on, edits made: for the steps that write or read the whole picture.
    void expandToFloat();
};

// Every frame held in floats.
void expandToFloat(std::vector<hdr_frame_t>& frames);

}  // namespace vexa
