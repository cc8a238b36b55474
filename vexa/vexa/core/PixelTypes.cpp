/*
 * Turns a load state into its enumerator's spelling, as static text that the caller must not free.
 */
#include <vexa/core/PixelTypes.h>

namespace vexa {

const char* imageLoadStateName(ImageLoadState state) {
    switch (state) {
        case LOAD_ERROR: return "LOAD_ERROR";
        case THUMBNAIL: return "THUMBNAIL";
        case QUARTER_LOADED: return "QUARTER_LOADED";
        case FULL_LOADED: return "FULL_LOADED";
    }
    return "UNKNOWN";
}

}  // namespace vexa
