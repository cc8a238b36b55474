#pragma once

#include <cstdint>
#include <string>

// Incremental SHA-3 (FIPS 202) with a lower-case hexadecimal digest. One object belongs to
// one thread at a time.
class SHA3 {
public:
    enum Bits { Bits224 = 224, Bits256 = 256, Bits384 = 384, Bits512 = 512 };

    explicit SHA3(Bits bits = Bits256);
    void reset();
    void add(const void* data, size_t length);
    // Finishes in place: the object must be reset before it hashes anything else.
    std::string getHash();
    std::string operator()(const void* data, size_t length);
    std::string operator()(const std::string& text);

    void processBlock(const void* block);
    void processBuffer();

private:
    uint64_t hash_[25];
    uint64_t numBytes_ = 0;
    size_t blockSize_;
    uint64_t bufferSize_ = 0;
    uint8_t buffer_[144];
    Bits bits_;
};
