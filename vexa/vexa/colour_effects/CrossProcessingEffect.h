#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <vexa/color/lut/BaseLUTMapper.h>
#include <vexa/effects/EffectDescription.h>

namespace vexa {

// One of ten cross-processing looks, each a cube table among the library's resources
// ("CrossProcessing/<name>.cube"), blended with the input by Amount.
class CrossProcessingEffect : public DescribedEffect<CrossProcessingEffect> {
public:
    // One look: the mapped Amount at its minimum and maximum, and the table's file name.
    struct Params {
        Params() = default;
        Params(float amountLow, float amountHigh, std::string lutFile)
            : amountLow(amountLow), amountHigh(amountHigh), lutFile(std::move(lutFile)) {}
        float amountLow = 0.0f;
        float amountHigh = 1.0f;
        std::string lutFile;
    };
    // The looks in EffectType order (EffectType / 10, rounded, is the index).
    static const std::vector<Params> _mappingParams;

    static const EffectDescription& description();

    // False, with a message and the output untouched, for an EffectType beyond the looks.
    bool processImage(EffectCallContext& ctx) override;

    // Tables read from their files since construction.
    size_t tableLoads() const;

private:
    // Renders may share an effect: the look check and the table swap are made under this
    // lock, and each render maps through its own reference to the table.
    mutable std::mutex stateMutex;
    std::shared_ptr<const BaseLUTMapper> mapper;
    int32_t loadedType = -1;
    size_t loads = 0;
};

}  // namespace vexa
