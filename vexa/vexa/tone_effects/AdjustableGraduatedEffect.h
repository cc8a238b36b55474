#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

class TetrahedralLUTMapper;

// Exposure, contrast, vibrance (held back near red hues) and warmth of one colour.
PixelRGB<float> applyGraduatedAdjustment(const PixelRGB<float>& colour, float exposure, float contrast, float vibrance,
                                         float warmth);

// A graduated filter: a rotated, shifted line splits the picture into a top and a bottom part,
// each with its own adjustment from a cached 33-point colour table, blended across a band.
class AdjustableGraduatedEffect : public DescribedEffect<AdjustableGraduatedEffect> {
public:
    AdjustableGraduatedEffect();
    ~AdjustableGraduatedEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    // How many times each table was filled; for checking that only a changed side refills.
    int topFills() const { return topFills_; }
    int bottomFills() const { return bottomFills_; }

private:
    int32_t lutSize = 33;
    std::shared_ptr<TetrahedralLUTMapper> topMapper;
    std::shared_ptr<TetrahedralLUTMapper> bottomMapper;
    std::vector<float> topParameters;
    std::vector<float> bottomParameters;
    std::unique_ptr<std::pair<std::mutex, std::mutex>> mutexes;
    int topFills_ = 0, bottomFills_ = 0;
};

}  // namespace vexa
