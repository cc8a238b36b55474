/*
 * Builds the layered editor's processor and sets the rules for its stack: the loaded photo holds
 * index 0, new adjustment layers go above it, and the develop layer hangs off the photo. Every
 * factory goes through init, which configures the shared image reader before the object exists and
 * calls setUp afterwards. Pictures for preview and comparison are fetched from the library layer
 * on the image processing queue.
 */
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXTarsel18Processor.h"

#include <algorithm>
#include <mutex>

#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/ImageLayer.h>
#include <vexa/lens_effects/LensCorrectionEffect.h>

#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXIPImage.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXImageReader.h"

void VXTarsel18Processor::initializeClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& reader = VXImageReader::sharedReader();
        reader.setUseNewOpenMethod(true);
        reader.setApplyRawDevelop(false);
    });
}

std::shared_ptr<VXTarsel18Processor> VXTarsel18Processor::init() {
    initializeClass();
    std::shared_ptr<VXTarsel18Processor> processor(new VXTarsel18Processor);
    // Called on the finished object, so virtual calls made from setUp reach this class's
    // overrides, which they would not from a base constructor.
    processor->setUp();
    return processor;
}

std::shared_ptr<VXTarsel18Processor> VXTarsel18Processor::initWithVexaProcessor(
    std::shared_ptr<vexa::ImageProcessor> library) {
    auto processor = init();
    processor->adoptVexaProcessor(std::move(library));
    return processor;
}

void VXTarsel18Processor::setInitialLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // The base call comes first because it is what updates initialLayer_. The develop layer is
    // then requested for its side effect alone, and the result is dropped.
    VXVexaProcessor::setInitialLayer(layer);
    // Made here, so that the photo's raw development is part of the stack from the start.
    if (initialLayer_) initialLayer_->developLayer();
}

std::shared_ptr<VXIPLayer> VXTarsel18Processor::createLayerAtIndex(std::size_t index) {
    if (index == 0 && useInitialLayerAsFirst()) {
        VXSLOG("Can't create layer at first position, for this position used initial");
        return nullptr;
    }
    // Index 0 gets this far only when an override of useInitialLayerAsFirst returns false, and
    // then yields a First layer. Index 1 and above yield an Adjustment layer.
    return createLayerAtIndex(index, index == 0 ? VXIPLayerFactory::First : VXIPLayerFactory::Adjustment);
}

std::shared_ptr<VXIPLayer> VXTarsel18Processor::createImageLayerAtIndex(std::size_t index) {
    return createLayerAtIndex(index, VXIPLayerFactory::Image);
}

bool VXTarsel18Processor::canEditLayer(const std::shared_ptr<VXIPLayer>& layer) const {
    // The null test must stay ahead of the two helper calls, which dereference the layer.
    return VXVexaProcessor::canEditLayer(layer) && layer && layer != initialLayer_ &&
           !VXIPLayerAdditional::isDevelopLayer(*layer) && !VXIPLayerAdditional::isDodgeBurnLayer(*layer);
}

bool VXTarsel18Processor::canRemoveLayer(const std::shared_ptr<VXIPLayer>& layer) const {
    // The empty test guards front(), which is undefined on an empty list.
    return VXVexaProcessor::canRemoveLayer(layer) && !layers_.empty() && layers_.front() != layer;
}

vexa::ImageDataPtr VXTarsel18Processor::originalImageForPreview() const {
    return cppProcessor_->getOriginalImageWithRawDevelop(true, true);
}

std::shared_ptr<VXImageProtocol> VXTarsel18Processor::obtainOriginalRoiFromLayer(
    const std::shared_ptr<vexa::BaseLayer>& layer, bool quickPreviewMode, bool compare) {
    auto imageLayer = vexa::asImageLayer(layer);
    if (!imageLayer) return nullptr;
    vexa::ImageDataPtr picture;
    // The block writes to a local captured by reference, so it must have finished before this call
    // returns.
    performOnImageProcessingQueue(
        [&] {
            if (compare) picture = imageLayer->getWorkingImageForCompare();
            // Each source is tried only while no picture has been found: the compare picture, then
            // the lens-corrected one, then the raw-developed one. The lens-corrected picture also
            // needs a lens correction as the first effect, with its base image present.
            if (!picture && quickPreviewMode) {
                const auto lens = imageLayer->getLensCorrectionLayer();
                const auto first = lens ? lens->effectAtIndex(0) : nullptr;
                const auto correction = std::dynamic_pointer_cast<vexa::LensCorrectionEffect>(first);
                if (correction && correction->getBaseImage()) picture = imageLayer->getWorkingImageWithLensCorrection();
            }
            if (!picture) picture = imageLayer->getWorkingImageWithRawDevelop();
        },
        true);
    return VXIPImage::initWithImageData(picture, VXImageColorSpaceNone, 16, true);
}
