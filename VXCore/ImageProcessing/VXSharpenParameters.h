#pragma once

#include <cstdint>
#include <memory>

// The output-sharpening strengths of one level, in the order the sharpen effect takes them.
struct VXSharpenParameters {
    double amount = 0, radius = 50, masking = 35, dehalo = 50;

    // Empty for level 0.
    static std::shared_ptr<VXSharpenParameters> sharpenParametersForLevel(uint64_t level, bool isRAW);
    // The rows of a source that is not raw and of a raw one; the defaults for other levels.
    static std::shared_ptr<VXSharpenParameters> parametersForLevel(uint64_t level);
    static std::shared_ptr<VXSharpenParameters> rawParametersForLevel(uint64_t level);
    static std::shared_ptr<VXSharpenParameters> defaultParameters() { return std::make_shared<VXSharpenParameters>(); }
    static std::shared_ptr<VXSharpenParameters> sharpenParametersWithAmount(double amount, double radius, double masking,
                                                                            double dehalo) {
        return std::make_shared<VXSharpenParameters>(VXSharpenParameters{amount, radius, masking, dehalo});
    }
};
