/*
 * Gives the processor tests a small layer model they can drive and inspect by hand. Model is the
 * policy type plugged into the library's compute unit and render road templates, which convert
 * layers, blend pixels and ask for special effects through its static functions. Processor holds
 * the layer list and keeps adjustment layers pointing at the image layer beneath them, while
 * GainEffect supplies arithmetic that is easy to check. Model keeps its hooks and counters in
 * function-local statics, so they are shared across the whole test process and a test that sets a
 * hook has to put it back.
 */
#pragma once

// Small layer stand-ins with the flag rules the renderer relies on (opacity and amount setters
// raise the re-blend and amount flags, an adjustment layer needs processing while any effect
// needs recomputing) and a plain opacity mix as blend.

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <vexa/effects/Effect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/processor/ImageProcessorComputeUnitCore.h>
#include <vexa/processor/ImageProcessorRenderRoadImpl.h>

#include "../effects/TestEffects.h"

namespace vxfake {

using vexa::ImageData;
using vexa::ImageDataPtr;
using vexa::ImageDataPtrConst;

// Red grows by 0.01 per column and green by 0.02 per row while blue stays at base, so an expected
// value follows from the position: with base 0.1, red at (5, 0) is 0.15. Nothing is clipped, and
// values can pass 1.
inline ImageDataPtr makePicture(int w, int h, float base) {
    auto img = std::make_shared<ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_sRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = {base + 0.01f * x, base + 0.02f * y, base};
    return img;
}

using vxtest::maxAbsDiff;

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
    virtual std::shared_ptr<Layer> copy() const = 0;
    virtual void clearCache() { ++clears; }
    void setTransform(const vexa::ImageTransformSettings& t) { ts = t; }
    void setUseMask(bool v) { useMask = v; }
    int blendMode() const { return mode; }
    void setBlendMode(int m) {
        if (m != mode) needReblend = true;
        mode = m;
    }

    size_t level() const { return level_; }
    float opacity() const { return opacity_; }
    float getEffectAmount() const { return amount_; }
    // A pending re-blend counts too, so a layer at opacity 1 in mode 0 still asks for a blend
    // until the flag is lowered. A mask counts only while useMask is on.
    bool isNeedBlend() const { return opacity_ != 1.0f || mode != 0 || needReblend || (mask && useMask); }
    bool isNeedReblend() const { return needReblend; }
    // setNeedProcessAmount(false) lowers only needProcessAmount. Once setEffectAmount has changed
    // the amount, amountTouched keeps this true, even if the amount returns to 1.
    bool isNeedProcessAmount() const { return needProcessAmount || amountTouched; }
    bool hasMask() const { return mask; }
    bool isEnabled() const { return enabled; }
    vexa::ImageTransformSettings transformSettings() const { return ts; }

    void setNeedProcessing(bool v) { needProcessing = v; }
    void setNeedReblend(bool v) { needReblend = v; }
    void setNeedProcessAmount(bool v) { needProcessAmount = v; }
    void setOpacity(float v) {
        if (v == opacity_) return;
        // Leaving 1 or moving between partial values, such as 1 to 0.5 or 0.5 to 0.25, changes
        // only the mix, so a re-blend is enough. Going from 0.5 back to exactly 1 asks for
        // processing instead, since isNeedBlend can then be false.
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
    bool useMask = true;
    int mode = 0;
    int clears = 0;
    bool enabled = true;
    vexa::ImageTransformSettings ts;
};

class ImageLayer : public Layer {
public:
    // The pixels also serve as the working picture without a copy. They are dereferenced here, so
    // they must not be null.
    explicit ImageLayer(ImageDataPtr pixels, bool raw = false)
        : source(makeImage(pixels, raw)), working(pixels), thumb(pixels->thumbnail(vexa::Size())) {
        ts.size = pixels->size();
    }
    int type() const override { return 1; }
    std::shared_ptr<vexa::Image> getSourceImage() const { return source; }
    ImageDataPtr getWorkingImageWithLensCorrection() const { ++loads; return working; }
    ImageDataPtr getWorkingThumbnailWithLensCorrection() const { return thumb; }
    // What an export reads in place of the working picture; none unless a test sets it.
    vexa::ImageDataPtrConst workingImageSharedWithSource() const { return shared; }
    void resetCachedImages() { ++resets; }
    // A shallow copy: pictures are shared through their pointers, while flags, transform and
    // counters are duplicated with their current values.
    std::shared_ptr<Layer> copy() const override { return std::make_shared<ImageLayer>(*this); }
    // Remembers the finalSize in force at the call, so a test can still read it after the
    // transform has changed again.
    ImageDataPtr getWorkingImage() { asked = ts.finalSize; return working; }
    ImageDataPtr getWorkingImageWithRawDevelop() { asked = ts.finalSize; developAsked = true; return working; }

    std::shared_ptr<vexa::Image> source;
    ImageDataPtr working, thumb;
    vexa::ImageDataPtrConst shared;
    mutable int loads = 0;
    int resets = 0;
    vexa::Size asked;
    bool developAsked = false;
    bool lensAmountChanged = false;
};

class AdjustmentLayer : public Layer {
public:
    explicit AdjustmentLayer(size_t level = 0) { level_ = level; }
    int type() const override { return 2; }
    // Latches what it finds, which is why needProcessing is mutable: the flag stays true after an
    // effect's recompute flag drops, until it is reset itself.
    bool isNeedProcessing() const override {
        for (const auto& e : effects)
            if (e->isNeedRecompute()) needProcessing = true;
        return needProcessing;
    }
    size_t effectsCount() const { return effects.size(); }
    std::shared_ptr<vexa::Effect> effectAtIndex(size_t i) const { return i < effects.size() ? effects[i] : nullptr; }
    bool isLensCorrectionLayer() const { return effects.size() == 1 && effects[0]->id() == "VEXALensCorrectionEffect"; }
    std::shared_ptr<ImageLayer> getBaseImageLayer() const { return base; }
    // Shares the effects: the stand-in effects are not in the factory.
    std::shared_ptr<Layer> copy() const override {
        auto c = std::make_shared<AdjustmentLayer>(*this);
        // The copy may end up above another image layer, so the link is dropped;
        // Processor::validateLayers sets it again once the copy is in a pool.
        c->base.reset();
        return c;
    }

    std::vector<std::shared_ptr<vexa::Effect>> effects;
    std::shared_ptr<ImageLayer> base;
};

// out = in * (1 + Amount / 100) + Offset / 100; counts its runs and remembers its last regions.
class GainEffect : public vexa::Effect {
public:
    // processImage and getInRectForOutRect index the parameters unchecked, so the defaults have to
    // be in place before either runs.
    explicit GainEffect(std::string id = "VEXAGainTestEffect") : Effect(std::move(id)) { setParametersDefault(); }
    std::vector<vexa::Parameter> getDefaultParameters() const override {
        return {vexa::Parameter("Amount", -100, 100, 0, false), vexa::Parameter("Pad", 0, 100, 0, false)};
    }
    bool processImage(vexa::EffectCallContext& ctx) override {
        ++runs;
        lastRoi = ctx.roi;
        sawReference = ctx.reference != nullptr;
        if (ctx.reference) lastInput = ctx.input->copy();  // the full-size pass
        // Amount 60 gives a gain of 1.6 and -20 gives 0.8. Pad has no part in the pixels.
        const float gain = 1.0f + parameters[0].value / 100.0f;
        // Covers the whole input whatever the roi says and writes to the same index, so input and
        // output need the same size.
        for (int64_t i = 0; i < ctx.input->area(); ++i) {
            const auto& p = ctx.input->data()[i];
            ctx.output->data()[i] = {p.r * gain, p.g * gain, p.b * gain};
        }
        return true;
    }
    // The stand-in is not in the factory; copies of layers clone it here.
    std::shared_ptr<vexa::Effect> clone() const override {
        // Only id and parameters carry over; the run count and remembered regions start afresh in
        // the clone.
        auto c = std::make_shared<GainEffect>(id());
        c->setParameters(getCurrentParameters());
        return c;
    }
    // Pad is cut to whole pixels and widens each side: Pad 3 turns {10, 10, 4, 4} into {7, 7, 10,
    // 10}. The rectangle isn't limited to the picture, so x and y can go negative.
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
    vexa::ImageDataPtr lastInput;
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
    // With a = 0.25, top 0.8 and base 0.4 give 0.2 + 0.3 = 0.5. A result of the right size is
    // overwritten in place, so everyone sharing that buffer sees the new pixels. On null or
    // unequal inputs result stays as it was, possibly null.
    static void mix(const ImageDataPtrConst& top, const ImageDataPtrConst& base, ImageDataPtr& result, float a) {
        if (!top || !base || top->size() != base->size()) return;  // the library's blends refuse these too
        if (!result || result->size() != top->size()) result = std::make_shared<ImageData>(top->size(), top->colorProfileType());
        for (int64_t i = 0; i < top->area(); ++i) {
            const auto& t = top->data()[i];
            const auto& b = base->data()[i];
            result->data()[i] = {t.r * a + b.r * (1 - a), t.g * a + b.g * (1 - a), t.b * a + b.b * (1 - a)};
        }
    }
    static void blendImage(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                           const std::shared_ptr<Layer>& layer, vexa::Rect, bool amountPass) {
        // Only this full-size blend is counted, not blendThumbnail. Both ignore the layer's blend
        // mode and mask.
        ++blends();
        mix(top, base, result, amountPass ? layer->getEffectAmount() : layer->opacity());
    }
    static void blendThumbnail(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                               const std::shared_ptr<Layer>& layer, bool amountPass) {
        mix(top, base, result, amountPass ? layer->getEffectAmount() : layer->opacity());
    }
    static std::shared_ptr<vexa::Effect> makeRawDevelopEffect() { return rawDeveloper(); }

    // Where the layer has a mask it covers the left half: upper there, lower elsewhere.
    static void blendLayers(ImageDataPtrConst lower, ImageDataPtrConst, ImageDataPtrConst upper, ImageDataPtrConst,
                            ImageDataPtr& result, ImageDataPtr&, const std::shared_ptr<Layer>& layer) {
        // Copies upper so that the input stays unchanged. Half the width is rounded down: of 16
        // columns, 0 to 7 stay upper and 8 to 15 become lower.
        ImageDataPtr out = std::make_shared<ImageData>(*upper);
        for (int y = 0; y < out->height(); ++y)
            for (int x = 0; x < out->width(); ++x)
                if (layer->mask && x >= out->width() / 2) out->at(x, y) = lower->at(x, y);
        result = out;
    }
    static std::shared_ptr<vexa::Effect> makeMaskFillEffect() { return maskFill(); }
    static std::shared_ptr<vexa::Effect> makeOverlayEffect(bool white) {
        overlayAsked() = white ? 2 : 1;
        return nullptr;
    }
    static std::shared_ptr<vexa::Effect> makeHotColdEffect(bool hot, bool cold) {
        // Gives each request its own number: neither 10, cold 11, hot 12, both 13, apart from the
        // 1 and 2 of makeOverlayEffect.
        overlayAsked() = 10 + 2 * hot + cold;
        return nullptr;
    }
    static bool isLensCorrectionEffect(const std::shared_ptr<vexa::Effect>& e) {
        return e && e->id() == "VEXALensCorrectionEffect";
    }
    // An effect without an entry gets an empty one from operator[], so the answer is null.
    static ImageDataPtrConst lensBaseImage(const std::shared_ptr<vexa::Effect>& e) { return lensBases()[e.get()]; }
    static void setLensBaseImage(const std::shared_ptr<vexa::Effect>& e, ImageDataPtrConst img) {
        lensBases()[e.get()] = std::move(img);
    }
    // Reads and lowers the flag in one step, so a second call returns false until it is raised
    // again.
    static bool takeLensAmountChanged(const std::shared_ptr<ImageLayer>& l) {
        return std::exchange(l->lensAmountChanged, false);
    }

    static std::shared_ptr<vexa::Effect>& maskFill() { static std::shared_ptr<vexa::Effect> e; return e; }
    static int& overlayAsked() { static int n = 0; return n; }
    static std::map<const vexa::Effect*, ImageDataPtrConst>& lensBases() {
        static std::map<const vexa::Effect*, ImageDataPtrConst> m;
        return m;
    }

    static int& blends() { static int n = 0; return n; }
    static std::shared_ptr<vexa::Effect>& rawDeveloper() { static std::shared_ptr<vexa::Effect> e; return e; }
};

using Unit = vexa::BasicImageProcessorComputeUnit<Model>;
using LayerPtr = std::shared_ptr<Layer>;

// A pool as small as the render road needs.
class Processor : public vexa::ImageProcessorRenderRoad<Processor, Model> {
public:
    std::list<LayerPtr>& layersPool() { return pool; }
    const std::list<LayerPtr>& layersPool() const { return pool; }
    vexa::Size canvasSize() const { return canvas; }
    void setCanvasSize(vexa::Size s) { canvas = s; }
    vexa::CropDescription getCropDescription() const { return crop; }
    void setCropDescription(const vexa::CropDescription& c) { crop = c; }
    // Walks the pool from bottom to top. In the order image A, adjustment, image B, adjustment,
    // the first adjustment gets A and the second B; one below the first image layer gets null.
    void validateLayers() {
        std::shared_ptr<ImageLayer> current;
        for (const auto& l : pool) {
            if (auto image = Model::asImageLayer(l)) current = image;
            else if (auto adj = Model::asAdjustmentLayer(l)) adj->base = current;
        }
    }
    void addLayer(LayerPtr layer, size_t index) {
        auto image = Model::asImageLayer(layer);
        // Must run before the insert: pool.empty() catches a first image layer added with
        // size_t(-1). An image layer added higher up leaves the canvas alone.
        if ((index == 0 || pool.empty()) && image) canvas = image->getSourceImage()->size();
        layer->setNeedProcessing(true);
        // The min turns size_t(-1) into an append; stepping past the end of the list would be
        // undefined.
        pool.insert(std::next(pool.begin(), long(std::min(index, pool.size()))), layer);
        validateLayers();
    }

    LayerPtr showMaskLayer() const { return showMask; }
    void setShowMaskLayer(LayerPtr l) { showMask = std::move(l); }
    bool isUpdated() const { return updated; }
    void resetUpdated() { updated = false; }

    std::list<LayerPtr> pool;
    LayerPtr showMask;
    bool updated = false;
    vexa::Size canvas;
    vexa::CropDescription crop;
};

}  // namespace vxfake
