/*
 * Rejects a null source up front, so rect() can ask it for the size unchecked, past any size()
 * override.
 */
#include <vexa/image/BaseImage/BaseImage.h>

#include <vexa/image/VexaException.h>

namespace vexa {

BaseImage::BaseImage(const std::shared_ptr<const ImageSource>& s) : source(s) {
    if (!source) throw VexaException("[BaseImage::BaseImage] invalid parameter _imageSource");
}

Rect BaseImage::rect() const {
    const Size s = source->size();
    return {0, 0, s.width, s.height};
}

}  // namespace vexa
