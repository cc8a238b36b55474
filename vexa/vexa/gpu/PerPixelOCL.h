#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <vexa/core/PixelTypes.h>
#include <vexa/gpu/CLContext.h>

namespace vexa {

// An RGB float image cut into runs of consecutive pixels, handed to the OpenCL contexts in
// turn (segment g to context g mod N, the contexts at once). The contexts are those that
// existed at construction. Owners hold the concrete class.
class PerPixelBaseEffect {
public:
    struct segment_st {
        size_t begin = 0;
        size_t end = 0;
        size_t length = 0;
        bool done = false;
    };

    PerPixelBaseEffect();
    PerPixelBaseEffect(const PerPixelBaseEffect&) = delete;
    PerPixelBaseEffect& operator=(const PerPixelBaseEffect&) = delete;

    // Keeps the segments when nothing changed.
    void setBaseParams(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height);
    void calculateSegmets();
    // OpenCL errors pass to the caller.
    void apply();

    virtual void applyToSegment(std::shared_ptr<CLContext> context, segment_st segment) = 0;

    std::vector<segment_st> segments;
    int32_t width = 0;
    int32_t height = 0;
    const PixelRGB<float>* src = nullptr;
    PixelRGB<float>* dst = nullptr;
    size_t segmentSize = 67108864;
    std::vector<std::shared_ptr<CLContext>> contexts;

protected:
    ~PerPixelBaseEffect() = default;
    // Runs `kernel` over one segment with (input, output, extra arguments...).
    void runOverSegment(CLContext& context, CLKernel& kernel, const segment_st& segment,
                        const std::function<void(CLKernel&)>& extraArguments);
};

// Saturation about the pixel's grey (0.114, 0.587, 0.299 on the channels in order), clamped.
class SaturationPPOCL final : public PerPixelBaseEffect {
public:
    void setParam(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float saturation);
    void applyToSegment(std::shared_ptr<CLContext> context, segment_st segment) override;

    float saturation = 1.0f;
};

// A side^3 RGB table per context, applied by tetrahedral interpolation.
class LUTBaseEffectOCL : public PerPixelBaseEffect {
public:
    LUTBaseEffectOCL() = default;
    void initLUT();
    void dropLUT();
    // A one-dimensional table has no mapping here: the segment is copied unchanged.
    void applyToSegment(std::shared_ptr<CLContext> context, segment_st segment) override;
    virtual void makeLUT() = 0;

    bool is3D = true;
    int32_t side = 0;
    std::vector<CLContext::mem_t> lutBuffers;
    bool ready = false;

protected:
    ~LUTBaseEffectOCL() = default;
};

// The vibrance tables, rebuilt only when the amount changes.
class VibranceOCL final : public LUTBaseEffectOCL {
public:
    explicit VibranceOCL(int side = 33);
    ~VibranceOCL();
    void setParams(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float amount);
    void makeLUT() override;

    float vibrance = -100000.0f;
};

}  // namespace vexa
