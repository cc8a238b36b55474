#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

// Loads the bytes once into the nested tables and once into the flat one: both must end with the
// same status, and a loaded flat table must hold what the nested one holds.
template <typename Reader>
void loadBothWays(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Reader nested, flat;
    flat.useFlatTable = true;
    std::istringstream a(text), b(text);
    const int32_t status = nested.LoadFile(a);
    if (flat.LoadFile(b) != status) std::abort();
    if (status != 0) return;
    const size_t n = nested.table3D.size();
    if (nested.is3D && flat.flatTable.size() != n * n * n) std::abort();
    for (size_t r = 0; r < n; ++r)
        for (size_t g = 0; g < n; ++g)
            for (size_t bl = 0; bl < n; ++bl) {
                const auto& e = flat.flatTable[r + n * g + n * n * bl];
                const auto& c = nested.table3D[r][g][bl];
                // Bit patterns, so that NaN compares too.
                if (std::memcmp(&e[0], &c.r, sizeof(float)) || std::memcmp(&e[1], &c.g, sizeof(float)) ||
                    std::memcmp(&e[2], &c.b, sizeof(float)))
                    std::abort();
            }
}
