#pragma once

#include <mutex>

namespace imageio {

// ImageMagick's pixel caches draw on one process-wide budget (its resource policy: on Debian
// 256 MiB of memory, 512 MiB mapped, 1 GiB on disk). Large pictures decoded or encoded at the
// same time exhaust it and fail with "cache resources exhausted", so whoever holds a
// Magick::Image with pixels, in this stand-in or above it, holds this one lock (recursive:
// nested helpers may take it again).
std::recursive_mutex& magickCacheBudget();

}  // namespace imageio
