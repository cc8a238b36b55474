#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

class ImageMetadata;

// Strength level of ghost reduction, passed through to the deghosting.
using DeghostAmount = int32_t;

// Merge options handed to make_HDR.
struct HDRSettings {
    bool alignment = false;             // align to the middle bracket (in loading order)
    bool ghostReduction = false;        // remove moving objects
    int32_t ghostRefImageIdx = 0;       // ghost reference, counted after sorting by exposure
    DeghostAmount ghostAmount = 0;
    std::atomic<bool> stop = false;     // give up at the next check point; set from any thread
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

// One bracket of a merge.
struct hdr_frame_t {
    std::string path;
    ImageDataPtr data;                            // working-space pixels; empty until loaded
    std::shared_ptr<const ImageMetadata> metadata;
    float ev = 0.0f;                              // set by the ordering or for synthetic exposures
    float pixelEv = 0.0f;                         // measured from the pixels by the ordering
};

}  // namespace vexa
