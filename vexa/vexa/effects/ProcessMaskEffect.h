#pragma once

#include <vexa/image/MaskImage/MaskImage.h>

namespace vexa {

// An effect that corrects only part of the picture and tells which part afterwards (the lens
// correction, whose warp can leave the frame's edges uncovered). The image layer applies the
// first effect of its lens-correction layer only when that effect offers this.
class ProcessMaskEffect {
public:
    virtual ~ProcessMaskEffect() = default;
    // The process mask of the last run; may be empty.
    virtual MaskImagePtr getLastProcessMask() const = 0;
};

}  // namespace vexa
