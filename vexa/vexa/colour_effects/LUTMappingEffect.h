#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <vexa/color/lut/TetrahedralLUTMapper.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// Applies a user's table file ("cube", "3dl", "look" or "csp", path in the text data of
// "Texture") after a saturation and contrast step, blended with the input by "Amount". Files
// map sRGB colours, so each table is converted once into a working-space grid; converted
// grids are shared by every instance through a process-wide cache of the last 20 tables.
class LUTMappingEffect : public DescribedEffect<LUTMappingEffect> {
public:
    // Side of the grid a 1-D table becomes: twice its length, at most this.
    static constexpr int32_t kMaxGridSide = 128;
    static constexpr size_t kCachedTables = 20;

    LUTMappingEffect();
    ~LUTMappingEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    // Starts with this effect's converted grid, so the copy does not load the table again.
    std::shared_ptr<Effect> clone() const override;
    static const EffectDescription& description();

    // The converted grid of the table last loaded; empty before one loaded.
    std::shared_ptr<const TetrahedralLUTMapper> convertedGrid() const;

    bool usesOpenCL() const { return useOpenCL; }
    // Why the table file last asked for cannot be used, for the user; empty when it loaded.
    // A render with such a file passes the picture through and returns false.
    std::string loadFailure() const;

    // The converted grid on one OpenCL context, at the context's position in the manager's list.
    struct LUTCacheEntry {
        std::shared_ptr<const TetrahedralLUTMapper> grid;  // what the buffer holds
        void* buffer = nullptr;  // the cl_mem of side^3 RGB float nodes
    };
    void initOCLCache();
    void dropOCLCache();

private:
    // The converted grid mapped on the next OpenCL context; a table that cannot be used passes
    // the picture through and gives false, as on the CPU road. OpenCL errors pass to the caller.
    bool processImageOCL(EffectCallContext& ctx);
    // Copies `grid` into a buffer of its own on `context`.
    void uploadGrid(class CLContext& context, LUTCacheEntry& entry, const std::shared_ptr<const TetrahedralLUTMapper>& grid);
    std::string tablePath() const;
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
