/*
 * Enhances a picture by rendering it under a fixed stack of adjustment layers. Recipes are plain
 * data, a list of layers that each list effects with parameter values, and the raw flag in the
 * picture's metadata picks between two of them. The layer builders turn such a list into live
 * layers, which are appended to a processor above the image layer. Links from adjustment layers to
 * that image layer are set after the layers are added and before each render. The one-shot entry
 * point runs this twice on one processor, first with lens correction alone and then with the
 * recipe on top.
 */
#include <vexa/processor/AutoEnhancement.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/io/ImageMagickReader.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/layers/ImageLayer.h>

namespace vexa {

namespace {

// 0x2, 0x4, 0x8, 0x10, 0x40 and 0x800 of the reader's open flags.
constexpr ImageReaderOpenFlag kOpenFlags = ImageReaderOpenFlag(0x85E);

// The outer list is layers from bottom to top, the inner one the effects sharing a layer: the
// third entry puts saturation and vibrance into a single layer. Being static, it is built on the
// first call and the returned reference stays valid.
const std::vector<std::vector<EffectSignature>>& rasterRecipe() {
    static const std::vector<std::vector<EffectSignature>> recipe{
        {{"VEXADynamicContrastEffect", {{"Boost", 45.15621f}}}},
        {{"VEXADenoiseLaplacianEffect", {{"Boost", 17.101522f}, {"Color", 50.0f}, {"Luminosity", 21.376808f}}}},
        {{"VEXASaturationEffect", {{"Saturation", -6.8325467f}}}, {"VEXAVibranceEffect", {{"Vibrance", 24.37122f}}}},
        {{"VEXAContrastAutoEffect", {{"ContrastAuto", 50.39512f}}}},
        {{"VEXAContrastLumaEffect", {{"ContrastLuma", -14.723572f}}}},
        {{"VEXADetailsEffect", {{"Overall_Medium_Detail", 21.41951f}}}},
        {{"VEXAChannelsEffect", {{"sOrange", -7.183908f}}}},
    };
    return recipe;
}

const std::vector<std::vector<EffectSignature>>& rawRecipe() {
    static const std::vector<std::vector<EffectSignature>> recipe{
        {{"VEXADynamicContrastEffect", {{"Boost", 75.04222f}}}},
        {{"VEXAPolarizeEffect", {{"Amount", 20.794224f}}}},
        {{"VEXASaturationEffect", {{"Saturation", -10.682624f}}}, {"VEXAVibranceEffect", {{"Vibrance", 20.42198f}}}},
        {{"VEXAStructureHDREffect", {{"Amount", 18.106573f}, {"Boost", 30.0f}}}},
        {{"VEXAContrastAutoEffect", {{"ContrastAuto", 50.21303f}}}},
    };
    return recipe;
}

void appendLayers(ImageProcessor& processor, const std::vector<std::shared_ptr<AdjustmentLayer>>& layers) {
    // The largest index appends, because addLayer clamps it to the number of layers.
    for (const auto& layer : layers) processor.addLayer(layer, size_t(-1));
}

}  // namespace

// Parameters are changed on a copy of the effect's current list, which is then set back as a
// whole, so those the signature does not name go back with the values they had. A layer is
// returned even if no effect could be made.
std::shared_ptr<AdjustmentLayer> createLayerWithEffectSignatureArray(const std::vector<EffectSignature>& signatures) {
    auto layer = std::make_shared<AdjustmentLayer>(0);
    for (const EffectSignature& signature : signatures) {
        std::shared_ptr<Effect> effect = EffectFactory::instance().makeEffectWithID(signature.effectId, nullptr);
        if (!effect) continue;
        std::vector<Parameter> parameters = effect->getCurrentParameters();
        for (const auto& [name, value] : signature.parameters) {
            auto it = std::find_if(parameters.begin(), parameters.end(), [&](const Parameter& p) { return p.name == name; });
            if (it == parameters.end()) {
                writeDiagnosticAs("", "Incorrect parameter \"" + name + "\" for effect \"" + signature.effectId + "\"");
                continue;
            }
            it->setValue(value);
        }
        effect->setParameters(parameters);
        layer->pushBackEffect(effect);
    }
    return layer;
}

std::vector<std::shared_ptr<AdjustmentLayer>> createLayersWithSignaturesArray(
    const std::vector<std::vector<EffectSignature>>& signatures) {
    std::vector<std::shared_ptr<AdjustmentLayer>> layers;
    layers.reserve(signatures.size());
    for (const auto& layer : signatures) layers.push_back(createLayerWithEffectSignatureArray(layer));
    return layers;
}

std::vector<std::shared_ptr<AdjustmentLayer>> getBasicLayers() {
    return createLayersWithSignaturesArray({{{"VEXALensCorrectionEffect", {{"AutoLensCorrectionOn", 1.0f}}}}});
}

// A missing image, source or metadata counts as not raw and gets the raster recipe.
std::vector<std::shared_ptr<AdjustmentLayer>> getAdditionalLayersForImage(std::shared_ptr<Image> image) {
    const bool raw = image && image->imageSource() && image->imageSource()->metadata() &&
                     image->imageSource()->metadata()->exif.isRaw;
    return createLayersWithSignaturesArray(raw ? rawRecipe() : rasterRecipe());
}

// A null image gives the default Size for both the region and the processing size.
ImageProcessorSettings getImageProcessorSettingsForImage(std::shared_ptr<Image> image) {
    ImageProcessorSettings settings;
    const Size size = image ? image->size() : Size();
    settings.processingROI = RectF(0.0f, 0.0f, float(size.width), float(size.height));
    settings.finalRect = Rect();
    settings.processingSize = size;
    settings.applyCrop = false;
    settings.previewQuality = false;
    settings.useCache = false;
    settings.exportMode = true;
    settings.lensCorrectionPreview = false;
    // A fresh constant flag that nothing can set, so this render has no way to be cancelled
    // through it.
    settings.stopProcessing = std::make_shared<const std::atomic<bool>>(false);
    return settings;
}

// Call it again after adding layers: those added since the last call have not been through it.
// With no image layer at the bottom it reports that and changes no link.
void prepareProcessorBeforeProcessing(std::shared_ptr<ImageProcessor> processor) {
    if (!processor) return;
    // The count is tested first because layerAtIndex reports an index out of bounds, which an
    // empty processor would trigger.
    const BaseLayerPtr first = processor->getLayersCount() > 0 ? processor->layerAtIndex(0) : nullptr;
    const auto base = asImageLayer(first);
    if (!base) {
        writeDiagnosticAs("", "First layer must be an ImageLayer");
        return;
    }
    for (size_t i = 1; i < processor->getLayersCount(); ++i)
        if (auto adjustment = asAdjustmentLayer(processor->layerAtIndex(i)))
            adjustment->setBaseImageLayer(base);
}

int doBrightsy(const std::string& inputPath, const std::string& outputPath, const Parameters&) {
    const ImageReaderResult read = ImageReader::instance()->open(inputPath, Size(), kOpenFlags, nullptr);
    if (read.error != NoError || !read.image) return 1;

    auto processor = std::make_shared<ImageProcessor>();
    processor->addLayer(std::make_shared<ImageLayer>(read.image), size_t(-1));
    // Taken once and used for both renders, as the picture and its size stay the same.
    const ImageProcessorSettings settings = getImageProcessorSettingsForImage(read.image);

    appendLayers(*processor, getBasicLayers());
    prepareProcessorBeforeProcessing(processor);
    processor->startProcessing(settings);
    // The result of this first render is not looked at; success is judged on the second one alone.
    processor->getLastResult();

    // These go above the layers already there, so the second render has the image, the lens
    // correction and the recipe: nine layers for a raster picture, seven for a raw one, if nothing
    // else was added.
    appendLayers(*processor, getAdditionalLayersForImage(read.image));
    prepareProcessorBeforeProcessing(processor);
    processor->startProcessing(settings);
    const ImageDataPtr result = processor->getLastResult();
    if (!result || result->width() <= 0 || result->height() <= 0) {
        writeDiagnosticf(std::source_location::current(), "the render of %s gave no picture", inputPath.c_str());
        return 2;
    }
    // The transform writes into this second buffer, so it is made at the size of the result and
    // tagged sRGB before the call.
    ImageDataPtr srgb = std::make_shared<ImageData>(result->size(), ImageDataColorProfileType_sRGB);
    if (!result->colorTransform(srgb)) return 2;
    return ImageMagickReader::writeImageToFile(srgb, outputPath) ? 0 : 2;
}

}  // namespace vexa
