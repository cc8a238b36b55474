#pragma once

#include <cstdint>
#include <memory>

// The output-sharpening strengths of one level, in the order the sharpen effect takes them.
struct VXSharpenParameters {
    double amount = 0, radius = 50, masking = 35, dehalo = 50;

    // Empty for level 0.
    static std::shared_ptr<VXSharpenParameters> sharpenParametersForLevel(uint64_t level, bool isRAW);
};
