/*
 * Binds the layer-flattening compute unit to the real layer model.
 */
#pragma once

#include <vexa/processor/ImageProcessorComputeUnitCore.h>
#include <vexa/processor/LayerRenderModel.h>

namespace vexa {

using ImageProcessorComputeUnit = BasicImageProcessorComputeUnit<LayerRenderModel>;
// Needs one matching explicit instantiation in a source file.
extern template class BasicImageProcessorComputeUnit<LayerRenderModel>;

}  // namespace vexa
