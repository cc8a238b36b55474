#include "VXCore/ImageProcessing/VXSharpenParameters.h"

std::shared_ptr<VXSharpenParameters> VXSharpenParameters::sharpenParametersForLevel(uint64_t level, bool isRAW) {
    if (level == 0) return nullptr;
    static constexpr VXSharpenParameters plain[3] = {{15, 25, 60, 20}, {25, 30, 40, 35}, {25, 30, 40, 35}};
    static constexpr VXSharpenParameters raw[3] = {{25, 28, 60, 29}, {40, 34, 40, 35}, {70, 45, 30, 45}};
    if (level > 3) return std::make_shared<VXSharpenParameters>();
    return std::make_shared<VXSharpenParameters>((isRAW ? raw : plain)[level - 1]);
}
