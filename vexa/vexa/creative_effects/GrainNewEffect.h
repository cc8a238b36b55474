#pragma once

#include <string>
#include <vector>

#include <vexa/effects/EffectDescription.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

// Film grain that stays on the picture: the noise of every pixel is a fixed function of its
// position in the full-size image, cached per render geometry, blurred to the grain size, given
// contrast by an S-curve and laid over the slightly softened picture by soft light. Renders with
// and without a reference image keep separate caches. One object renders on one thread at a time.
class GrainNewEffect : public DescribedEffect<GrainNewEffect> {
public:
    static const EffectDescription& description();
    GrainNewEffect();
    ~GrainNewEffect() override;

    bool processImage(EffectCallContext& ctx) override;

    // Makes sure the slot of the kind (noReference: the second slot) holds the noise of an
    // `out`-sized rendering of `region` of a `full`-sized image.
    void generateGrainBuf(Size out, Size full, Rect region, bool noReference);

    // "(w:1000 h:750)(w:4000 h:3000)(x:0 y:0 w:4000 h:3000)" for the input, full and region sizes.
    static std::string grainKey(Size out, Size full, Rect region);
    // Blur radius of the grain: sz / 256 of the width of the whole image at the render's scale.
    static float grainRadius(float sz, int outWidth, float ratio) { return (sz * float(outWidth) / 256.0f) * ratio; }

    const std::string& slotKey(bool noReference) const { return slot(noReference).key; }
    const float* slotData(bool noReference) const { return slot(noReference).data.data(); }
    // How many noise planes were made so far (a reused slot makes none).
    int grainBuilds() const { return grainBuilds_; }
    bool usesOpenCL() const { return useOpenCL; }

private:
    struct Slot {
        std::string key;
        ManagedBuffer<float> data;
    };
    Slot& slot(bool noReference) { return noReference ? slotB : slotA; }
    const Slot& slot(bool noReference) const { return noReference ? slotB : slotA; }

    bool useOpenCL = false;
    Slot slotA;  // renders with a reference image
    Slot slotB;  // renders without one
    int grainBuilds_ = 0;
};

}  // namespace vexa
