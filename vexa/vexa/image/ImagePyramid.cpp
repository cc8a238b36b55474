/*
 * Resizes the full-size image afresh for each level, largest first, then reverses the list.
 */
#include <vexa/image/ImagePyramid.h>

#include <algorithm>
#include <cstdint>

#include <vexa/core/Diagnostics.h>

namespace vexa {

ImagePyramid::ImagePyramid(std::shared_ptr<const ImageData> image, int step, int count) {
    if (!image || count <= 0) return;
    if (step <= 0) {
        writeDiagnosticf(std::source_location::current(), "step %d must be positive", step);
        return;
    }
    for (int k = 1; k <= count; ++k) {
        // Widened to 64 bits so that k × step cannot overflow. Step 2 and count 3 turn a width of
        // 600 into 300, 150 and 100.
        const int64_t divisor = int64_t(k) * step;
        levels.push_back(image->resize({int(image->width() / divisor), int(image->height() / divisor)}, Rect(), true));
    }
    std::reverse(levels.begin(), levels.end());
}

}  // namespace vexa
