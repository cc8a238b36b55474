/*
 * Unpacks a bit stream of literals, repeats and back-references into a buffer of known size. Each
 * item is read with prefix widths from the current parameter set, and control codes change that
 * set, the literal range or the run state for the items after them. Input that runs out or points
 * outside the buffers returns false, possibly with part of the output written.
 */
#include <vexa/utils/FLZ/FLZDecoder.h>

#include <vexa/utils/FLZ/FLZFormat.h>

namespace {

// MSB-first bit reader that refuses to run past its end instead of reading beyond it.
class BitReader {
public:
    BitReader(const uint8_t* p, int64_t size) : p_(p), size_(size) {}
    bool bits(int width, uint64_t& v) {
        v = 0;
        if (width < 0 || pos_ + width > size_ * 8) return false;
        for (int i = 0; i < width; ++i, ++pos_) v = (v << 1) | ((p_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
        return true;
    }
    // The prefix k is the value itself up to 1; above that, k - 1 more bits follow a leading one.
    // So k = 3 reads two bits and gives 4 to 7.
    bool gamma(int prefixBits, uint64_t& v) {
        uint64_t k;
        if (!bits(prefixBits, k)) return false;
        if (k <= 1) {
            v = k;
            return true;
        }
        uint64_t rest;
        if (!bits(int(k - 1), rest)) return false;
        v = (uint64_t(1) << (k - 1)) + rest;
        return true;
    }

private:
    const uint8_t* p_;
    int64_t size_;
    int64_t pos_ = 0;
};

}  // namespace

bool FLZDecompressMemory(const uint8_t* input, uint8_t* output, int inputLength, int outputLength) {
    if (outputLength <= 0) return outputLength == 0;
    if (!input || !output || inputLength < 1) return false;
    const uint8_t flags = input[0];
    const uint8_t* alphabet = nullptr;
    int64_t alphabetSize = 0;
    int64_t streamStart = 1, streamEnd = inputLength;
    if (flags & flz::kHasAlphabet) {
        if (inputLength < 5) return false;
        const uint64_t n = uint64_t(input[1]) | uint64_t(input[2]) << 8 | uint64_t(input[3]) << 16 | uint64_t(input[4]) << 24;
        // The stream ends after byte n and the alphabet starts at n + 2: with n = 20 they are
        // bytes 5 to 20 and 22 onwards.
        if (n < 4 || n + 1 > uint64_t(inputLength)) return false;
        streamStart = 5;
        streamEnd = int64_t(n) + 1;
        if (int64_t(n) + 2 <= inputLength) {
            alphabet = input + n + 2;
            alphabetSize = inputLength - (int64_t(n) + 2);
        }
    }
    flz::ParamSet sets[3];
    flz::setsFromFlags(flags, sets);
    int set = 0;
    uint64_t width = 8, base = 0, high = 0, run = 0;
    BitReader in(input + streamStart, streamEnd - streamStart);
    const int64_t total = outputLength;
    int64_t out = 0;
    uint64_t v, t;
    while (out < total) {
        bool literal = false;
        // During a run the flag bit is absent from the stream and each item is a code, never a
        // literal.
        if (run > 0) {
            --run;
        } else {
            if (!in.bits(1, v)) return false;
            literal = v == 1;
        }
        const flz::ParamSet& ps = sets[set];
        if (literal) {
            if (!in.bits(int(width), v)) return false;
            const uint64_t index = base + v;
            if (alphabet) {
                if (int64_t(index) >= alphabetSize) return false;
                output[out++] = alphabet[index];
            } else {
                output[out++] = uint8_t(index);
            }
            continue;
        }
        uint64_t code;
        if (!in.gamma(ps.codePrefix(), code)) return false;
        if (code == flz::kLiteralParams) {
            if (!in.gamma(4, v)) return false;
            // One number packs both: 877 gives base 97 and width 4, so literals cover 97 to 112.
            // Width 0 reads no bits and yields the base.
            base = v / 9;
            width = v % 9;
        } else if (code >= flz::kSwitch1 && code < flz::kRun) {
            set = int(code - flz::kSwitch1);
        } else if (code == flz::kRun) {
            if (!in.gamma(ps.lengthPrefix(), t)) return false;
            run = t + flz::kRunBase;
        } else if (code == flz::kRepeat) {
            if (!in.gamma(ps.lengthPrefix(), t)) return false;
            // A repeat needs an earlier byte to copy and room for t + 1 more.
            if (out == 0 || int64_t(t) + 1 > total - out) return false;
            const uint8_t b = output[out - 1];
            for (uint64_t i = 0; i <= t; ++i) output[out++] = b;
        } else {
            if (!in.gamma(ps.lengthPrefix(), t)) return false;
            if (code == flz::kNearMatch) {
                uint64_t lo;
                if (!in.gamma(3, lo)) return false;
                // Reuses the upper part of the last match's code: high = 1 and lo = 10 give 74.
                code = high * 64 + lo;
            }
            const int64_t length = int64_t(t) + 3;
            // The distance grows with the length: code 100 with t = 2 gives length 5 and distance
            // 98.
            const int64_t distance = int64_t(code) + length - 7;
            if (length > total - out || distance < 1 || distance > out) return false;
            // Byte by byte: an overlapping source repeats what was just written.
            for (int64_t i = 0; i < length; ++i, ++out) output[out] = output[out - distance];
            high = code / 64;
        }
    }
    return true;
}
