#pragma once

#include <cstdint>
#include <functional>

#include <vexa/core/PixelTypes.h>

namespace vexa {

// A colour transform sampled over a box of colours. The members are public: readers and baking
// effects fill them directly.
class BaseLUTMapper {
public:
    using ColourFunction = std::function<PixelRGB<float>(const PixelRGB<float>&)>;

    virtual ~BaseLUTMapper() = default;
    virtual PixelRGB<float> MapPixelColor(const PixelRGB<float>& c) const = 0;
    virtual void Update(const ColourFunction& f, int32_t n) = 0;

    float domainMin[3] = {0.0f, 0.0f, 0.0f};
    float domainMax[3] = {1.0f, 1.0f, 1.0f};
    // Entries of a 1-D table, or entries per axis of a 3-D one.
    int32_t size = 0;
};

}  // namespace vexa
