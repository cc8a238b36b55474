#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vexa/image/BaseImage/Image.h>
#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/processor/ImageProcessor.h>
#include <vexa/processor/ImageProcessorSettings.h>

namespace vexa {

// An effect by identifier with parameter values by name, set in order.
struct EffectSignature {
    std::string effectId;
    std::vector<std::pair<std::string, float>> parameters;
};

// The options record of the one-shot enhancement; nothing in it is read yet.
struct Parameters {};

// One adjustment layer holding the signatures' effects in order. An unknown identifier adds
// nothing (the factory reports it); an unknown parameter name is reported and skipped.
std::shared_ptr<AdjustmentLayer> createLayerWithEffectSignatureArray(const std::vector<EffectSignature>& signatures);
std::vector<std::shared_ptr<AdjustmentLayer>> createLayersWithSignaturesArray(
    const std::vector<std::vector<EffectSignature>>& signatures);
// The automatic lens correction, one layer.
std::vector<std::shared_ptr<AdjustmentLayer>> getBasicLayers();
// The enhancement recipe: seven layers for a raster picture, five for a camera raw.
std::vector<std::shared_ptr<AdjustmentLayer>> getAdditionalLayersForImage(std::shared_ptr<Image> image);
// The whole picture at full size, for export.
ImageProcessorSettings getImageProcessorSettingsForImage(std::shared_ptr<Image> image);
// Links every adjustment layer above the first layer to it, which must be an image layer.
void prepareProcessorBeforeProcessing(std::shared_ptr<ImageProcessor> processor);
// Enhances the picture file into another: 0 done, 1 the input was not read, 2 no output (the
// render gave no picture or the file was not written).
int doBrightsy(const std::string& inputPath, const std::string& outputPath, const Parameters& parameters);

}  // namespace vexa
