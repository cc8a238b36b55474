#pragma once

#include <mutex>

#include <Platform/ImageIO/MagickCacheBudget.h>

namespace vexa::magick {

// ImageMagick's pixel caches draw on one process-wide budget, shared with the platform's image
// I/O below the library (imageio::magickCacheBudget): whoever holds a Magick::Image with
// pixels holds this lock (recursive: nested helpers may take it again).
inline std::unique_lock<std::recursive_mutex> exclusive() {
    return std::unique_lock<std::recursive_mutex>(imageio::magickCacheBudget());
}

}  // namespace vexa::magick
