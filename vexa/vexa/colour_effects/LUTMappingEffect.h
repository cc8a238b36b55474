#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <vexa/colour_effects/lut/TetrahedralLUTMapper.h>
#include <vexa/effects/Effect.h>

namespace vexa {

// Applies a user's table file ("cube", "3dl", "look" or "csp", path in the text data of
// "Texture") after a saturation and contrast step, blended with the input by "Amount". Files
// map sRGB colours, so each table is converted once into a working-space grid; converted
// grids are shared by every instance through a process-wide cache of the last 20 tables.
class LUTMappingEffect : public Effect {
public:
    // Side of the grid a 1-D table becomes: twice its length, at most this.
    static constexpr int32_t kMaxGridSide = 128;
    static constexpr size_t kCachedTables = 20;

    LUTMappingEffect();

    bool processImage(EffectCallContext& ctx) override;
    // Starts with this effect's converted grid, so the copy does not load the table again.
    std::shared_ptr<Effect> clone() const override;
    std::vector<Parameter> getDefaultParameters() const override;

    // The converted grid of the table last loaded; empty before one loaded.
    std::shared_ptr<const TetrahedralLUTMapper> convertedGrid() const;

private:
    bool processImageOCL(EffectCallContext& ctx);
    // Makes `mapper` the converted grid of the table at path, from the cache or the file.
    void loadTable(const std::string& path);

    bool useOpenCL = false;
    // Several renders may run one effect at once: the check and swap of the loaded table are
    // made under this lock, and each render maps through its own reference to the grid.
    mutable std::mutex stateMutex;
    std::string loadedPath;
    std::shared_ptr<const TetrahedralLUTMapper> mapper;
};

}  // namespace vexa
