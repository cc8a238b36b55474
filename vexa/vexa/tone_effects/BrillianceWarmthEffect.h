#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <vexa/effects/EffectDescription.h>

namespace vexa {

class TetrahedralLUTMapper;

// In place on one colour: the hard-light blend of each channel with its distance from the
// luma, by a (a < 0 moves away from it), clamped to [0, 1].
void vividnessFunction(PixelRGB<float>& colour, float a);
// In place on one colour: white-balances by the black-body XYZ ratio, keeps the lightness
// (times f) and takes the new chroma.
void blackBodyWarmthFunction(PixelRGB<float>& colour, const float ratio[3], float f);

// Vividness and warmth through one cached 33-point colour table, refilled only when the
// mapped values change.
class BrillianceWarmthEffect : public DescribedEffect<BrillianceWarmthEffect> {
public:
    BrillianceWarmthEffect();
    ~BrillianceWarmthEffect() override;

    bool processImage(EffectCallContext& ctx) override;
    static const EffectDescription& description();

    // The warmth step's target: 4875 K at Warmth +100, 8593.75 K at -100.
    static float targetTemperature(float b);
    // How many times the table was filled; for checking that equal values reuse it.
    int tableFills() const { return fills_; }

private:
    int32_t lutSize = 33;
    std::shared_ptr<TetrahedralLUTMapper> lutMapper;
    std::vector<float> lastParameters;
    std::unique_ptr<std::pair<std::mutex, std::mutex>> mutexes;
    int fills_ = 0;
};

}  // namespace vexa
