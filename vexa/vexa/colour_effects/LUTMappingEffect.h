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
    ~LUTMappingEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    // Starts with this effect's converted grid, so the copy does not load the table again.
    std::shared_ptr<Effect> clone() const override;
    std::vector<Parameter> getDefaultParameters() const override;

    // The converted grid of the table last loaded; empty before one loaded.
    std::shared_ptr<const TetrahedralLUTMapper> convertedGrid() const;

    bool usesOpenCL() const { return useOpenCL; }
    // Why the table file last asked for cannot be used, for the user; empty when it loaded.
    // A render with such a file passes the picture through and returns false.
    std::string loadFailure() const;

    // One built table per OpenCL context, at the context's position in the manager's list.
    struct LUTCacheEntry {
        bool dirty = true;
        void* image = nullptr;  // the cl_mem of a side^3 RGBA float image
        int32_t side = 0;
        float domainMin[3] = {0.0f, 0.0f, 0.0f};
        float domainMax[3] = {1.0f, 1.0f, 1.0f};
    };
    void initOCLCache();
    void dropOCLCache();

private:
    // The table file mapped on the next OpenCL context; false when the file cannot be read as
    // a table (dst untouched). OpenCL errors pass to the caller.
    bool processImageOCL(EffectCallContext& ctx);
    // Builds the table of `entry` on `context`; false when the file does not load.
    bool buildOCLTable(class CLContext& context, LUTCacheEntry& entry, const std::string& path, void** event);
    // Makes `mapper` the converted grid of the table at path, from the cache or the file.
    void loadTable(const std::string& path);

    bool useOpenCL = false;
    // Several renders may run one effect at once: the check and swap of the loaded table are
    // made under this lock, and each render maps through its own reference to the grid.
    mutable std::mutex stateMutex;
    std::string loadedPath;
    std::string failedPath, failure;
    std::shared_ptr<const TetrahedralLUTMapper> mapper;
    std::vector<LUTCacheEntry> oclCache;
};

}  // namespace vexa
