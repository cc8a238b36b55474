#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// A header field where the readers read it; 0 when the blob is too short to hold it.
template <typename T>
inline T blobField(const std::vector<unsigned char>& blob, size_t offset) {
    T value{};
    if (blob.size() >= offset + sizeof value) std::memcpy(&value, blob.data() + offset, sizeof value);
    return value;
}

#define VX_FUZZ_CHECK(condition)        \
    do {                                \
        if (!(condition)) std::abort(); \
    } while (0)
