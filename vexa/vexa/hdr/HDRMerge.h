#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <vexa/hdr/HDRTypes.h>
#include <vexa/image/model/ImageReaderTypes.h>

namespace vexa {

class Image;

using HDRProgress = std::function<void(HDRMergingPhaseName)>;
// The merged image, and the middle bracket's pixels; both empty when the merge failed.
using HDRResult = std::pair<std::shared_ptr<Image>, ImageDataPtr>;

// Merges bracket files into one HDR image: loaded, aligned (when asked), ordered by exposure,
// deghosted (when asked), fused, detail-enhanced and tone-compressed. One path is opened
// directly, or, with single-image tone mapping, merged from three synthetic exposures.
// `size` serves a single opened file only; brackets load at full size. Progress is reported
// on the calling thread; a stop requested of `stop` (from any thread) is honoured at fixed check
// points and gives the empty result.
HDRResult make_HDR(const std::vector<std::string>& paths, const HDRSettings& settings, Size size,
                   const HDRProgress& progress, std::stop_token stop = {});

// The paths in exposure order with their exposure values, from 32-pixel thumbnails; files
// whose thumbnail cannot be read are left out.
std::pair<std::vector<std::string>, std::vector<float>> getSortedPathsAndEVsFromPaths(
    const std::vector<std::string>& paths);

// One bracket with its own copy of the pixels and the file's metadata; the empty frame
// (empty data) when the file cannot be opened.
hdr_frame_t loadFile(const std::string& path, ImageReaderOpenFlag flags, Size size);

// Where a developed raw frame's clipped light lies: the developer renders every clipped area at
// one value, the rendering of the sensor's white, which a great many pixels then share exactly as
// their largest channel. 1 (a clip at the top of the range) where no such value stands out.
float developedClipWhite(const ImageData& frame);

// The synthetic exposures of one raster photo: every frame gets its own copy re-exposed at
// its `ev` through a blend of a lightness and a Lab exposure.
void processNonRawFrames(const std::shared_ptr<const ImageData>& photo, std::vector<hdr_frame_t>& frames);

// The synthetic exposures of a raw photo: every frame gets its own copy developed at its `ev`
// with its record's white balance (the preview feeds the developer's preview-based steps), then
// its saturation lowered at constant luma.
void processRawFrames(const std::shared_ptr<const ImageData>& photo, const std::shared_ptr<const ImageData>& preview,
                      std::vector<hdr_frame_t>& frames);

}  // namespace vexa
