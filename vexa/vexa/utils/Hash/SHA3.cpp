/*
 * Absorbs input into a 25-lane state block by block, then reads the digest out of that state as
 * hexadecimal text. add passes full blocks to processBlock and keeps a partial one in buffer_,
 * which getHash pads through processBuffer before reading. Each hash runs reset, add calls, then
 * one getHash; the call operators do this in one go.
 */
#include <vexa/utils/Hash/SHA3.h>

#include <cstring>

namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ull, 0x0000000000008082ull, 0x800000000000808Aull, 0x8000000080008000ull,
    0x000000000000808Bull, 0x0000000080000001ull, 0x8000000080008081ull, 0x8000000000008009ull,
    0x000000000000008Aull, 0x0000000000000088ull, 0x0000000080008009ull, 0x000000008000000Aull,
    0x000000008000808Bull, 0x800000000000008Bull, 0x8000000000008089ull, 0x8000000000008003ull,
    0x8000000000008002ull, 0x8000000000000080ull, 0x000000000000800Aull, 0x800000008000000Aull,
    0x8000000080008081ull, 0x8000000000008080ull, 0x0000000080000001ull, 0x8000000080008008ull};

constexpr int kRotation[25] = {0, 1, 62, 28, 27, 36, 44, 6, 55, 20, 3, 10, 43, 25, 39, 41, 45, 15, 21, 8, 18, 2, 61, 56, 14};

// Shifting a 64-bit value by 64 is undefined, so the zero rotation of lane 0 is handled apart.
inline uint64_t rotl(uint64_t v, int n) { return n ? (v << n) | (v >> (64 - n)) : v; }

// Keccak-f[1600]; lane (x, y) is a[x + 5y].
void keccak(uint64_t a[25]) {
    for (int r = 0; r < 24; ++r) {
        uint64_t c[5], d[5], b[25];
        for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
        for (int x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
        for (int i = 0; i < 25; ++i) a[i] ^= d[i % 5];
        // Lanes move as they rotate, so b keeps the results apart from unread input: lane (1, 0)
        // goes to index 0 + 5 * 2 = 10.
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y) b[y + 5 * ((2 * x + 3 * y) % 5)] = rotl(a[x + 5 * y], kRotation[x + 5 * y]);
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y) a[x + 5 * y] = b[x + 5 * y] ^ (~b[(x + 1) % 5 + 5 * y] & b[(x + 2) % 5 + 5 * y]);
        a[0] ^= kRoundConstants[r];
    }
}

uint64_t loadLittle(const uint8_t* p) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}

}  // namespace

// A block is the 200-byte state less twice the digest: 256 bits give 200 - 2 * 32 = 136 bytes, 224
// bits give 144, the size of buffer_.
SHA3::SHA3(Bits bits) : blockSize_(200 - 2 * (size_t(bits) / 8)), bits_(bits) { reset(); }

void SHA3::reset() {
    std::memset(hash_, 0, sizeof hash_);
    numBytes_ = 0;
    bufferSize_ = 0;
}

void SHA3::processBlock(const void* block) {
    const auto* p = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < blockSize_ / 8; ++i) hash_[i] ^= loadLittle(p + 8 * i);
    keccak(hash_);
}

void SHA3::add(const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (bufferSize_ > 0) {
        while (length > 0 && bufferSize_ < blockSize_) {
            buffer_[bufferSize_++] = *p++;
            --length;
        }
        if (bufferSize_ == blockSize_) {
            processBlock(buffer_);
            numBytes_ += blockSize_;
            bufferSize_ = 0;
        }
    }
    while (length >= blockSize_) {
        processBlock(p);
        numBytes_ += blockSize_;
        p += blockSize_;
        length -= blockSize_;
    }
    // Bytes remain here only when the buffer is empty, and fewer than a block, so the copy starts
    // at its front and never fills it.
    if (length) std::memcpy(buffer_, p, length);
    bufferSize_ += length;
}

void SHA3::processBuffer() {
    std::memset(buffer_ + bufferSize_, 0, blockSize_ - bufferSize_);
    buffer_[bufferSize_] = 0x06;
    // OR keeps the first mark when only one byte is free: that byte becomes 0x86.
    buffer_[blockSize_ - 1] |= 0x80;
    processBlock(buffer_);
}

std::string SHA3::getHash() {
    processBuffer();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    const size_t bytes = size_t(bits_) / 8;
    out.reserve(bytes * 2);
    // The longest digest, 64 bytes, is shorter than its 72-byte block, so one state supplies it
    // all.
    for (size_t i = 0; i < bytes; ++i) {
        const uint8_t v = uint8_t(hash_[i / 8] >> (8 * (i % 8)));
        out += hex[v >> 4];
        out += hex[v & 15];
    }
    return out;
}

std::string SHA3::operator()(const void* data, size_t length) {
    reset();
    add(data, length);
    return getHash();
}

std::string SHA3::operator()(const std::string& text) { return (*this)(text.data(), text.size()); }
