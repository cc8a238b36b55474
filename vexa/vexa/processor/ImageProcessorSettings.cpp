/*
 * Compares two render requests by geometry and prints one request as text. Both methods only read
 * the settings, and neither waits for nor checks the stop flag.
 */
#include <vexa/processor/ImageProcessorSettings.h>

#include <sstream>

#include <vexa/core/AffineTransform.h>

namespace vexa {

// A changed final rectangle, quality or crop flag alone still answers true. The region is compared
// with a tolerance, the size exactly.
bool ImageProcessorSettings::sameGeometry(const ImageProcessorSettings& o) const {
    return nearlyEqual(processingROI.x, o.processingROI.x) && nearlyEqual(processingROI.y, o.processingROI.y) &&
           nearlyEqual(processingROI.width, o.processingROI.width) &&
           nearlyEqual(processingROI.height, o.processingROI.height) && processingSize == o.processingSize;
}

std::string ImageProcessorSettings::dump() const {
    std::ostringstream s;
    const auto flag = [](bool v) { return v ? "true" : "false"; };
    s << "=ImageProcessorSettings=\n";
    s << "ProcessingROI (x:" << processingROI.x << " y:" << processingROI.y << " w:" << processingROI.width
      << " h:" << processingROI.height << ")\n";
    s << "FinalRect (x:" << finalRect.x << " y:" << finalRect.y << " w:" << finalRect.width << " h:" << finalRect.height
      << ")\n";
    s << "processingSize (w:" << processingSize.width << " h:" << processingSize.height << ")\n";
    s << "applyCrop " << flag(applyCrop) << "\n";
    s << "previewQuality " << flag(previewQuality) << "\n";
    s << "useCache " << flag(useCache) << "\n";
    s << "exportMode " << flag(exportMode) << "\n";
    s << "lensCorrectionPreview " << flag(lensCorrectionPreview) << "\n";
    // This is the address of the shared flag, not its state: requests stopped together show the
    // same pointer, and one without a flag a null pointer.
    s << "stopProcessing " << static_cast<const void*>(stopProcessing.get()) << "\n";
    return s.str();
}

}  // namespace vexa
