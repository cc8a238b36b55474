/*
 * Answers whether a lens profile was found by asking the processor's initial layer for its camera
 * summary, afresh on each call.
 */
#include "Classes/Application/Models/VXLcpModel/VXLcpModel.h"

#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerWithLensProtocol.h"

std::shared_ptr<VXLcpModel> VXLcpModel::initWithProcessor(std::shared_ptr<VXImageProcessorProtocol> processor) {
    auto model = std::make_shared<VXLcpModel>();
    model->processor_ = std::move(processor);
    return model;
}

bool VXLcpModel::lcpAvailable() const {
    // The processor's camera summary is its picture layer's.
    const auto initial = processor_ ? processor_->initialLayer() : nullptr;
    // The cast yields null for a missing layer or one without lens data, which ends in false.
    const auto* picture = dynamic_cast<const VXLayerWithLensProtocol*>(initial.get());
    const auto info = picture ? picture->exifInfo() : std::nullopt;
    return info && info->lcpAvailable;
}
