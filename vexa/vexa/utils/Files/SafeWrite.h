#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vexa {

// Replaces a file only once its new content is complete on disk: the content goes to a new
// temporary file beside the target (same folder, so the rename cannot cross file systems),
// which is flushed, closed and renamed over the target. On any failure the temporary is
// removed, the target is left as it was, and `error` says what failed. The new file takes
// the old one's permissions, or the usual ones for a new file; a symbolic link stays and the
// file it leads to is replaced.

// `write` fills the temporary at the path it is given and returns false when it could not.
bool writeFileSafely(const std::string& path, const std::function<bool(const std::string& temporary)>& write,
                     std::string& error);
// The bytes, every write checked.
bool writeFileSafely(const std::string& path, const void* data, size_t size, std::string& error);

// Writes all `size` bytes to the descriptor, resuming after interruptions and short writes;
// false with errno set (EIO for a write that wrote nothing) otherwise.
bool writeAll(int fd, const void* data, size_t size);

}  // namespace vexa
