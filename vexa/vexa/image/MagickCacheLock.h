#pragma once

#include <mutex>

namespace vexa::magick {

// ImageMagick's pixel caches draw on one process-wide budget (its resource policy: on Debian
// 256 MiB of memory, 512 MiB mapped, 1 GiB on disk). Large pictures decoded or encoded at
// the same time exhaust it and fail with "cache resources exhausted", so whoever holds a
// Magick::Image with pixels holds this lock (recursive: nested helpers may take it again).
inline std::unique_lock<std::recursive_mutex> exclusive() {
    static std::recursive_mutex cacheBudget;
    return std::unique_lock<std::recursive_mutex>(cacheBudget);
}

}  // namespace vexa::magick
