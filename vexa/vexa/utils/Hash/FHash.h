#pragma once

#include <cstdint>
#include <string>

// 64-bit name hash built on the Tiger compression function. Unlike the Tiger hash it adds no
// padding or length block: the input is cut into 64-byte pieces, the last one filled with
// zeros. Stored profile caches and the lens database are named by its exact values.
class FHash {
public:
    FHash();
    // Compresses `block` into the state.
    void Hash();

    // Thread-safe: calls are serialised on one process-wide hasher.
    static uint64_t GetHash(const void* bytes, uint64_t length);
    static uint64_t GetHash(const std::string& text);

    // The Tiger S-boxes.
    static const uint64_t* const t1;
    static const uint64_t* const t2;
    static const uint64_t* const t3;
    static const uint64_t* const t4;

    uint64_t a, b, c;
    uint64_t block[8] = {};
};
