/*
 * Looks up sharpening strengths by level in two fixed tables and returns a fresh copy.
 */
#include "VXCore/ImageProcessing/VXSharpenParameters.h"

namespace {
// Row is level - 1, columns follow the struct: raw level 2 gives amount 40, radius 34, masking 40,
// dehalo 35.
constexpr VXSharpenParameters kPlain[3] = {{15, 25, 60, 20}, {25, 30, 40, 35}, {25, 30, 40, 35}};
constexpr VXSharpenParameters kRaw[3] = {{25, 28, 60, 29}, {40, 34, 40, 35}, {70, 45, 30, 45}};
}  // namespace

std::shared_ptr<VXSharpenParameters> VXSharpenParameters::parametersForLevel(uint64_t level) {
    if (level < 1 || level > 3) return defaultParameters();
    return std::make_shared<VXSharpenParameters>(kPlain[level - 1]);
}

std::shared_ptr<VXSharpenParameters> VXSharpenParameters::rawParametersForLevel(uint64_t level) {
    if (level < 1 || level > 3) return defaultParameters();
    return std::make_shared<VXSharpenParameters>(kRaw[level - 1]);
}

std::shared_ptr<VXSharpenParameters> VXSharpenParameters::sharpenParametersForLevel(uint64_t level, bool isRAW) {
    // Level 0 ends here with null, while level 4 goes on and gets the defaults.
    if (level == 0) return nullptr;
    return isRAW ? rawParametersForLevel(level) : parametersForLevel(level);
}
