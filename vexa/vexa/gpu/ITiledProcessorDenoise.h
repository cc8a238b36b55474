#pragma once

#include <vector>

#include <vexa/gpu/TiledProcessor.h>

namespace riri {

// What the denoise filters ask of a processor, beside the framework's TiledProcessor side.
class ITiledProcessorDenoise {
public:
    virtual ~ITiledProcessorDenoise() = default;

    // The processor's buffer holds the guide: fill the match table, one group of block
    // positions per reference block, slot 0 the reference itself.
    virtual void blocksMatch(float unused) = 0;
    // The buffer holds one plane: replace it by its denoise along the last match table. The
    // tile rectangle always receives values; the margin may be left in any state.
    virtual void applyDenoise(float thresholdFactor, float sigma) = 0;

    int patchSide = 8;
    int step = 5;
    int groupSize = 16;
    float thresholdFactor = 2.7f / 255.0f;
};

// The tile split of the denoise processors: tiles of at most maxWidth x maxHeight, and a buffer
// rectangle of `border` pixels more on every side, widened so that the reference grid (a block
// every 5 pixels after 8) ends exactly 16 pixels before the buffer's right and bottom edges.
std::vector<TiledProcessor::tile_t> denoiseTiles(int width, int rowBegin, int rowEnd, int maxWidth, int maxHeight,
                                                 int border);

}  // namespace riri
