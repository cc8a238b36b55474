/*
 * Names the compute unit over LayerRenderModel and spares including files from instantiating the
 * template themselves.
 */
#pragma once

#include <vexa/image/processor/ImageProcessorComputeUnitCore.h>
#include <vexa/image/processor/LayerRenderModel.h>

namespace vexa {

using ImageProcessorComputeUnit = BasicImageProcessorComputeUnit<LayerRenderModel>;
extern template class BasicImageProcessorComputeUnit<LayerRenderModel>;

}  // namespace vexa
