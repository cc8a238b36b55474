#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <vexa/color/lut/TetrahedralLUTMapper.h>
#include <vexa/core/PixelTypes.h>

namespace vexa {

// How the looked-up colour t joins the input pixel x, whose clamp to [0, 1] is q.
enum class ColourCombination {
    Residue,             // t + (x - q): the excess outside [0, 1] passes through
    OverflowLookup,      // t + lookup of (x - q) clamped to [0, 1]
    AmountBlend,         // x + A (t - q)
    ClampedAmountBlend,  // clamp(q + A (t - q)) + (x - q)
    GainAmountBlend,     // q is the clamp of x times gain[i]; x + A (t - x)
};
struct ColourMix {
    ColourCombination combination = ColourCombination::Residue;
    float amount = 1.0f;
    const float* gain = nullptr;  // one per pixel, for GainAmountBlend only
};

// A per-colour function sampled once on a lattice over the unit cube and refilled only when the
// parameter key it was made from changes; every pixel then costs one clamp and one look-up.
// Several renders of one effect may call `apply` at once: the key test, the refill and the
// mapping run under one lock, so no render maps through a table made for another key.
class BakedColourTable {
public:
    using ColourFunction = std::function<PixelRGB<float>(const PixelRGB<float>&)>;

    using Combination = ColourCombination;
    using Mix = ColourMix;
    explicit BakedColourTable(int lutSize, size_t keyLength);

    // Refills the table through `makeFunction()` when `key` differs from the last key (an entry
    // that is NaN on either side never counts as a difference), then maps count pixels of in
    // into out (which may alias in), joining each look-up to its pixel as `mix` says.
    // `makeFunction` runs only for a refill, so a caller may build costly per-key data in it.
    void apply(const std::vector<float>& key, const std::function<ColourFunction()>& makeFunction,
               const PixelRGB<float>* in, PixelRGB<float>* out, size_t count, const Mix& mix = Mix());

    int lutSize() const { return size; }
    // Refills since construction; a new table starts at 0 and its first call makes 1.
    size_t refillCount() const;

private:
    int size;
    std::shared_ptr<TetrahedralLUTMapper> lutMapper;
    std::vector<float> cachedParameters;
    mutable std::mutex cacheMutex;  // guards cachedParameters and refills
    std::mutex lutMutex;            // held from the key test through the mapping
    size_t refills = 0;
};

}  // namespace vexa
