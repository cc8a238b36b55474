#pragma once

#include <vector>

#include <vexa/core/Geometry.h>

namespace riri {

// What the grain-generating filter asks of a processor; the filter writes the fields before
// every call.
class ITiledProcessorGrain {
public:
    virtual ~ITiledProcessorGrain() = default;
    // Fill the tile buffer with the grain of the current tile, one float per pixel.
    virtual void generateGrain() = 0;

    vexa::Size imageSize;
    vexa::Size bufferSize;
    vexa::Rect processedRect;
};

// What the grain-applying filter asks of a processor; the filter writes the fields and the
// tile's grain before every call.
class ITiledProcessorGrainApply {
public:
    virtual ~ITiledProcessorGrainApply() = default;
    // From the tile buffer (the source over the buffer rectangle, RGB), grainTile and nucleus,
    // fill outputTile over the tile rectangle.
    virtual void applyGrain() = 0;

    float amount = 0.0f;
    float grainSize = 0.0f;
    float roughness = 0.0f;
    float scale = 0.0f;
    float imageRadius = 0.0f;
    float grainRadius = 0.0f;
    std::vector<float> grainTile;   // bufferWidth x bufferHeight
    std::vector<float> outputTile;  // width x height x 3
    int nucleusSide = 1;
    std::vector<float> nucleus;     // nucleusSide^2 weights summing to 1
};

}  // namespace riri
