#pragma once

#include <cstdint>
#include <string>

namespace vexa {

// Cheap identity of a file for joining concurrent reads: the path, "_" and the byte size as a
// signed 32-bit number (-1 when the file cannot be opened). Never reads the contents.
std::string getFileID(const std::string& path);

// SHA3-256 of the file's contents as lower-case hex, streamed in chunks of the setting
// "hash_chunk_size" (1024 when absent or not positive). An unreadable file hashes as empty input.
std::string calculateFileHash(const std::string& path);

// The same with an explicit chunk size; a size below 1 falls back to 1024.
std::string calculateFileHash(const std::string& path, int64_t chunkSize);

}  // namespace vexa
