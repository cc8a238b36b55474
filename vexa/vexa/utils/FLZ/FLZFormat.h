#pragma once

#include <cstdint>

// Shared by the FLZ encoder and decoder: the bit-stream vocabulary.
namespace flz {

enum Flags : uint8_t { kHasAlphabet = 1, kSet2Wide = 2, kSet1Long = 4 };

enum Code : uint32_t { kLiteralParams = 0, kNearMatch = 1, kSwitch1 = 2, kRun = 5, kRepeat = 6, kFirstMatch = 7 };

constexpr int kRunBase = 11;

// Number of binary digits of v (0 for 0).
constexpr int bitLength(uint64_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// One parameter set: offset limit Ko, length limit Kl.
struct ParamSet {
    int ko = 15;
    int kl = 3;
    int codePrefix() const { return bitLength(uint64_t(ko)); }
    int lengthPrefix() const { return bitLength(uint64_t(kl)); }
    uint32_t window() const { return (1u << ko) - 5; }
    uint32_t longestMatch() const { return (1u << kl) + 2; }
    uint32_t longestRepeat() const { return 1u << kl; }
};

// The three sets announced by a flags byte (index 0 is set 1).
inline void setsFromFlags(uint8_t flags, ParamSet sets[3]) {
    sets[0] = {15, (flags & kSet1Long) ? 7 : 3};
    sets[1] = {(flags & kSet2Wide) ? 24 : 15, 7};
    sets[2] = {24, 15};
}

// Bits taken by the gamma field of limit k holding v.
constexpr int gammaBits(int k, uint64_t v) {
    const int n = bitLength(v);
    return bitLength(uint64_t(k)) + (n > 1 ? n - 1 : 0);
}

}  // namespace flz
