#pragma once

#include <vexa/image/model/ImageMetadata.h>
#include <vexa/imaging/SampledCurve.h>

namespace vexa {

// The lens corrections a camera records in its own maker notes, as curves of the normalised
// distance from the centre. A curve whose parameters the file lacks stays an empty table.
struct LensCorrectionData::EmbeddedLensProfile {
    zaze::curve_t distortion;
    zaze::curve_t chromaticAberration1;
    zaze::curve_t chromaticAberration2;
    zaze::curve_t vignetting;
};

}  // namespace vexa
