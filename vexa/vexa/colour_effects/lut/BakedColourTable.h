#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <vexa/colour_effects/lut/TetrahedralLUTMapper.h>
#include <vexa/core/PixelTypes.h>

namespace vexa {

// A per-colour function sampled once on a lattice over the unit cube and refilled only when the
// parameter key it was made from changes; every pixel then costs one clamp and one look-up.
// Several renders of one effect may call `apply` at once: the key test, the refill and the
// mapping run under one lock, so no render maps through a table made for another key.
class BakedColourTable {
public:
    using ColourFunction = std::function<PixelRGB<float>(const PixelRGB<float>&)>;
    explicit BakedColourTable(int lutSize, size_t keyLength);

    // Refills the table through `makeFunction()` when `key` differs from the last key (an entry
    // that is NaN on either side never counts as a difference), then maps count pixels of in
    // into out (which may alias in) as t + (x - q): t looked up at the clamp q of the pixel x,
    // so the HDR excess outside [0, 1] passes through. `makeFunction` runs only for a refill,
    // so a caller may build costly per-key data inside it.
    void apply(const std::vector<float>& key, const std::function<ColourFunction()>& makeFunction,
               const PixelRGB<float>* in, PixelRGB<float>* out, size_t count);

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
