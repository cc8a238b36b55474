#pragma once

// Small layer stand-ins with the flag rules the renderer relies on (opacity and amount setters
// raise the re-blend and amount flags, an adjustment layer needs processing while any effect
// needs recomputing) and a plain opacity mix as blend.

#include <memory>
#include <string>
#include <vector>

#include <vexa/effects/Effect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/io/ImageSource.h>
#include <vexa/image/io/ImageTransformSettings.h>
#include <vexa/image/processor/ImageProcessorComputeUnitCore.h>

namespace vxfake {

using vexa::ImageData;
using vexa::ImageDataPtr;
using vexa::ImageDataPtrConst;

inline ImageDataPtr makePicture(int w, int h, float base) {
    auto img = std::make_shared<ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_sRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = {base + 0.01f * x, base + 0.02f * y, base};
    return img;
}

inline std::shared_ptr<vexa::Image> makeImage(ImageDataPtr pixels, bool raw = false) {
    auto metadata = std::make_shared<vexa::ImageMetadata>();
    metadata->exif.isRaw = raw;
    return std::make_shared<vexa::Image>(std::make_shared<const vexa::ImageSource>(pixels, metadata));
}

class Layer {
public:
    virtual ~Layer() = default;
    virtual int type() const = 0;
    virtual bool isNeedProcessing() const { return needProcessing; }

    size_t level() const { return level_; }
    float opacity() const { return opacity_; }
    float getEffectAmount() const { return amount_; }
    bool isNeedBlend() const { return opacity_ != 1.0f || needReblend || mask; }
    bool isNeedReblend() const { return needReblend; }
    bool isNeedProcessAmount() const { return needProcessAmount || amountTouched; }
    bool hasMask() const { return mask; }
    bool isEnabled() const { return enabled; }
    vexa::ImageTransformSettings transformSettings() const { return ts; }

    void setNeedProcessing(bool v) { needProcessing = v; }
    void setNeedReblend(bool v) { needReblend = v; }
    void setNeedProcessAmount(bool v) { needProcessAmount = v; }
    void setOpacity(float v) {
        if (v == opacity_) return;
        if (opacity_ == 1.0f || v != 1.0f) needReblend = true;
        else needProcessing = true;
        opacity_ = v;
    }
    void setEffectAmount(float v) {
        if (v == amount_) return;
        needProcessAmount = amountTouched = true;
        amount_ = v;
    }

    size_t level_ = 0;
    float opacity_ = 1.0f;
    float amount_ = 1.0f;
    mutable bool needProcessing = true;
    bool needReblend = false;
    bool needProcessAmount = false;
    bool amountTouched = false;
    bool mask = false;
    bool enabled = true;
    vexa::ImageTransformSettings ts;
};

class ImageLayer : public Layer {
public:
    explicit ImageLayer(ImageDataPtr pixels, bool raw = false)
        : source(makeImage(pixels, raw)), working(pixels), thumb(pixels->thumbnail(vexa::Size())) {
        ts.size = pixels->size();
    }
    int type() const override { return 1; }
    std::shared_ptr<vexa::Image> getSourceImage() const { return source; }
    ImageDataPtr getWorkingImageWithLensCorrection() const { ++loads; return working; }
    ImageDataPtr getWorkingThumbnailWithLensCorrection() const { return thumb; }
    void resetCachedImages() { ++resets; }

    std::shared_ptr<vexa::Image> source;
    ImageDataPtr working, thumb;
    mutable int loads = 0;
    int resets = 0;
};

class AdjustmentLayer : public Layer {
public:
    explicit AdjustmentLayer(size_t level = 0) { level_ = level; }
    int type() const override { return 2; }
    bool isNeedProcessing() const override {
        for (const auto& e : effects)
            if (e->isNeedRecompute()) needProcessing = true;
        return needProcessing;
    }
    size_t effectsCount() const { return effects.size(); }
    std::shared_ptr<vexa::Effect> effectAtIndex(size_t i) const { return i < effects.size() ? effects[i] : nullptr; }
    bool isLensCorrectionLayer() const { return effects.size() == 1 && effects[0]->id() == "VEXALensCorrectionEffect"; }
    std::shared_ptr<ImageLayer> getBaseImageLayer() const { return base; }

    std::vector<std::shared_ptr<vexa::Effect>> effects;
    std::shared_ptr<ImageLayer> base;
};

// out = in * (1 + Amount / 100) + Offset / 100; counts its runs and remembers its last regions.
class GainEffect : public vexa::Effect {
public:
    explicit GainEffect(std::string id = "VEXAGainTestEffect") : Effect(std::move(id)) { setParametersDefault(); }
    std::vector<vexa::Parameter> getDefaultParameters() const override {
        return {vexa::Parameter("Amount", -100, 100, 0, false), vexa::Parameter("Pad", 0, 100, 0, false)};
    }
    bool processImage(vexa::EffectCallContext& ctx) override {
        ++runs;
        lastRoi = ctx.roi;
        sawReference = ctx.reference != nullptr;
        const float gain = 1.0f + parameters[0].value / 100.0f;
        for (int64_t i = 0; i < ctx.input->area(); ++i) {
            const auto& p = ctx.input->data()[i];
            ctx.output->data()[i] = {p.r * gain, p.g * gain, p.b * gain};
        }
        return true;
    }
    vexa::Rect getInRectForOutRect(vexa::Rect r) const override {
        const int pad = int(parameters[1].value);
        return {r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad};
    }
    void set(float amount) {
        auto p = getCurrentParameters();
        p[0].setValue(amount);
        setParameters(p);
        setNeedRecompute(true);
    }
    int runs = 0;
    vexa::Rect lastRoi;
    bool sawReference = false;
};

struct Model {
    using BaseLayer = Layer;
    using ImageLayer = vxfake::ImageLayer;
    using AdjustmentLayer = vxfake::AdjustmentLayer;

    static std::shared_ptr<ImageLayer> asImageLayer(const std::shared_ptr<Layer>& l) {
        return std::dynamic_pointer_cast<ImageLayer>(l);
    }
    static std::shared_ptr<AdjustmentLayer> asAdjustmentLayer(const std::shared_ptr<Layer>& l) {
        return std::dynamic_pointer_cast<AdjustmentLayer>(l);
    }
    static void mix(const ImageDataPtrConst& top, const ImageDataPtrConst& base, ImageDataPtr& result, float a) {
        if (!result || result->size() != top->size()) result = std::make_shared<ImageData>(top->size(), top->colorProfileType());
        for (int64_t i = 0; i < top->area(); ++i) {
            const auto& t = top->data()[i];
            const auto& b = base->data()[i];
            result->data()[i] = {t.r * a + b.r * (1 - a), t.g * a + b.g * (1 - a), t.b * a + b.b * (1 - a)};
        }
    }
    static void blendImage(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                           const std::shared_ptr<Layer>& layer, vexa::Rect, bool amountPass) {
        ++blends();
        mix(top, base, result, amountPass ? layer->getEffectAmount() : layer->opacity());
    }
    static void blendThumbnail(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                               const std::shared_ptr<Layer>& layer, bool amountPass) {
        mix(top, base, result, amountPass ? layer->getEffectAmount() : layer->opacity());
    }
    static std::shared_ptr<vexa::Effect> makeRawDevelopEffect() { return rawDeveloper(); }

    static int& blends() { static int n = 0; return n; }
    static std::shared_ptr<vexa::Effect>& rawDeveloper() { static std::shared_ptr<vexa::Effect> e; return e; }
};

using Unit = vexa::BasicImageProcessorComputeUnit<Model>;
using LayerPtr = std::shared_ptr<Layer>;

}  // namespace vxfake
