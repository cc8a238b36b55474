#include <vexa/processor/ImageProcessor.h>
#include <vexa/processor/ImageProcessorRenderRoadImpl.h>

namespace vexa {

// The render road of the library's processor, compiled once here.
template class ImageProcessorRenderRoad<ImageProcessor, LayerRenderModel>;

}  // namespace vexa
