/*
 * Connects the compute unit's template to the library's layers, blending functions and effects.
 * The blend methods forward their pictures and write through the result references, the make
 * methods supply the effects a render adds by itself, and the lens methods reach the lens
 * interface of an effect by a run-time cast. Nothing is stored here: lasting state sits in the
 * layers and effects passed in.
 */
#include <vexa/processor/LayerRenderModel.h>

#include <vexa/blur_detail_effects/HotAndColdPixelsEffect.h>
#include <vexa/colour_effects/BlackAndWhiteOverlayPixelsEffect.h>
#include <vexa/colour_effects/FillColorEffect.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/effects/RenderEffectHooks.h>
#include <vexa/layers/LayerBlending.h>
#include <vexa/processor/ImageProcessorComputeUnit.h>

namespace vexa {

// The unit is compiled once here rather than in every caller.
template class BasicImageProcessorComputeUnit<LayerRenderModel>;

void LayerRenderModel::blendImage(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                                  const std::shared_ptr<BaseLayer>& layer, Rect rect, bool amountPass) {
    blendTwoImage(std::move(top), std::move(base), result, layer, rect, amountPass);
}

void LayerRenderModel::blendThumbnail(ImageDataPtrConst top, ImageDataPtrConst base, ImageDataPtr& result,
                                      const std::shared_ptr<BaseLayer>& layer, bool amountPass) {
    blendTwoThumbnail(std::move(top), std::move(base), result, layer, amountPass);
}

void LayerRenderModel::blendLayers(ImageDataPtrConst lowerImage, ImageDataPtrConst lowerThumbnail,
                                   ImageDataPtrConst upperImage, ImageDataPtrConst upperThumbnail,
                                   ImageDataPtr& resultImage, ImageDataPtr& resultThumbnail,
                                   const std::shared_ptr<BaseLayer>& layer) {
    // The order turns round here: this method takes the lower pair first, blendTwoLayers the upper
    // pair. All four pictures have one type, so a swapped pair would still compile and blend
    // upside down.
    blendTwoLayers(std::move(upperImage), std::move(upperThumbnail), std::move(lowerImage), std::move(lowerThumbnail),
                   resultImage, resultThumbnail, layer);
}

std::shared_ptr<Effect> LayerRenderModel::makeRawDevelopEffect() {
    return EffectFactory::instance().makeEffectWithID(kRawDevelopEffectId, nullptr);
}

std::shared_ptr<Effect> LayerRenderModel::makeMaskFillEffect() {
    // The factory's fill is transparent; a shown mask is drawn in opaque red.
    return std::make_shared<FillColorEffect>(FillColorEffectDefaultParametersRed);
}

// Not a factory effect: the overlay exists only for the finished render.
std::shared_ptr<Effect> LayerRenderModel::makeOverlayEffect(bool whiteMode) {
    auto effect = std::make_shared<BlackAndWhiteOverlayPixelsEffect>();
    // The modes exclude each other: whiteMode false turns the black overlay on, true turns it off.
    effect->setShowBlackOverlayPixels(!whiteMode);
    return effect;
}

// The two switches are independent, so one effect can show hot pixels, cold pixels or both.
std::shared_ptr<Effect> LayerRenderModel::makeHotColdEffect(bool hot, bool cold) {
    auto effect = std::make_shared<HotAndColdPixelsEffect>();
    effect->setShowColdPixels(cold);
    effect->setShowHotPixels(hot);
    return effect;
}

// A null effect answers false, as a dynamic_cast of a null pointer gives null.
bool LayerRenderModel::isLensCorrectionEffect(const std::shared_ptr<Effect>& effect) {
    return dynamic_cast<LensBaseImageEffect*>(effect.get()) != nullptr;
}

// Null is also the answer for an effect without the lens interface, so test with
// isLensCorrectionEffect to tell the cases apart.
ImageDataPtrConst LayerRenderModel::lensBaseImage(const std::shared_ptr<Effect>& effect) {
    const auto* lens = dynamic_cast<const LensBaseImageEffect*>(effect.get());
    return lens ? lens->getBaseImage() : nullptr;
}

// An effect without the lens interface is left alone and the image dropped.
void LayerRenderModel::setLensBaseImage(const std::shared_ptr<Effect>& effect, ImageDataPtrConst image) {
    if (auto* lens = dynamic_cast<LensBaseImageEffect*>(effect.get())) lens->setBaseImage(std::move(image));
}

// Reads and clears the flag in one call: after a true answer the next call gives false unless the
// flag was set again, so a caller must keep the answer. The layer must not be null.
bool LayerRenderModel::takeLensAmountChanged(const std::shared_ptr<ImageLayer>& layer) {
    const bool changed = layer->isLensAmountChanged();
    layer->setLensAmountChanged(false);
    return changed;
}

}  // namespace vexa
