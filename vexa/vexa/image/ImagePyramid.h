#pragma once

#include <memory>
#include <vector>

#include <vexa/image/ImageData/ImageData.h>

namespace vexa {

// Reduced copies of an image, smallest first: level k (1 .. count) divides both sides by
// k × step, so the divisors grow linearly, not by powers of two.
class ImagePyramid {
public:
    // count ≤ 0 or step ≤ 0 builds no levels.
    ImagePyramid(std::shared_ptr<const ImageData> image, int step, int count);

    std::vector<std::shared_ptr<ImageData>> levels;
};

}  // namespace vexa
