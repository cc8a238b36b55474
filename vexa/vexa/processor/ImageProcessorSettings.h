#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <vexa/core/Geometry.h>

namespace vexa {

// One render request. All-zero region and size mean the whole original image at its size;
// the all-zero final rectangle keeps the whole rendered region.
struct ImageProcessorSettings {
    RectF processingROI;
    Rect finalRect;
    Size processingSize;
    bool applyCrop = true;
    bool previewQuality = false;
    bool useCache = false;
    bool exportMode = false;
    bool lensCorrectionPreview = false;
    // A full-quality render for an HDR document or a float export: the result keeps values
    // above 1 as a preview does, instead of being clipped for an 8- or 16-bit picture.
    bool keepHighValues = false;
    // Set from another thread to stop the render; may be empty.
    std::shared_ptr<const std::atomic<bool>> stopProcessing;

    bool isStopped() const { return stopProcessing && stopProcessing->load(std::memory_order_relaxed); }
    // The fields that decide whether cached intermediate pictures still fit: the region
    // (float tolerance of the geometry types) and the processing size.
    bool sameGeometry(const ImageProcessorSettings& other) const;
    // The diagnostic block of the debug overlay, one labelled line a field.
    std::string dump() const;
};

}  // namespace vexa
