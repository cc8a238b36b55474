/*
 * Releases the held pixel buffer with free, which accepts null for an image never given one.
 */
#include <vexa/io/imageio/RawLoader/VXImage.h>

#include <cstdlib>

namespace vexa {

VXImage::~VXImage() {
    std::free(data_);
    data_ = nullptr;
}

}  // namespace vexa
