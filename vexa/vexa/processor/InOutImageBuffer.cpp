/*
 * Paints the current picture and mirrors it into the scratch one.
 */
#include <vexa/processor/RenderOperation.h>

namespace vexa {

void InOutImageBuffer::initialize(Size size, ImageDataColorProfileType type, Rect rect) {
    if (in) {
        in->fillRect(fillColor(), rect);
        return;
    }
    in = std::make_shared<ImageData>(size, fillColor(), type);
}

void InOutImageBuffer::copyToOut() {
    // An empty `in` drops `out`, so no stale picture stays.
    if (in) in->copyTo(out);
    else out.reset();
}

}  // namespace vexa
