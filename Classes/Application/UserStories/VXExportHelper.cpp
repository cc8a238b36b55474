/*
 * Turns the option values of an export into a pixel size, a colour space number and image
 * properties, and writes the finished picture. The size rules keep the picture's proportions and
 * round down to whole pixels at the end. Writing goes through an image destination; each failure
 * on that way shows one alert and returns false. Helper programs run through a replaceable
 * launcher, which is the one piece of state here and is shared by the whole process.
 */
#include "Classes/Application/UserStories/VXExportHelper.h"

#include <QProcess>

#include <Platform/ImageIO/ImageDestination.h>

#include <algorithm>
#include <cmath>

#include "Classes/Common/KLCommon+Paths.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/VXServices/VXBatchProcessing.h"
#include "Platform/VXServices/VXSLocalization.h"

namespace {

double clampSide(double v) {
    // std::clamp would hand NaN back unchanged, because its comparisons with NaN are false.
    if (!(v == v)) return VXExportHelper::kMinSide;  // NaN
    return std::clamp(v, VXExportHelper::kMinSide, VXExportHelper::kMaxSide);
}

// One side given: `side` for the side named by `alongWidth`, the other in proportion, both capped.
ns::Size scaledBySide(double w, double h, double side, bool alongWidth) {
    // The cap matters when the given side is the shorter one. For 1000 x 4000 and a width of 5000
    // the height would be 20000, so the result is 3750 x 15000.
    const double max = VXExportHelper::kMaxSide;
    if (alongWidth) {
        ns::Size s{side, side * h / w};
        if (s.height > max) s = {w * max / h, max};
        return s;
    }
    ns::Size s{side * w / h, side};
    if (s.width > max) s = {max, h * max / w};
    return s;
}

}  // namespace

// A single side is read from the constraint's height; its width counts in the dimensions mode
// alone. For 4000 x 2000 and a height of 1000, the long side mode gives 1000 x 500 and the short
// side mode 2000 x 1000.
ns::Size VXExportHelper::imageSizeFromOriginalSize(ns::Size original, ns::Size constraint, uint64_t resizeType,
                                                   bool doNotEnlarge) {
    const double w = original.width, h = original.height;
    // A picture without area has no proportions to keep.
    if (!(w > 0) || !(h > 0)) return {std::floor(std::max(w, 0.0)), std::floor(std::max(h, 0.0))};
    const double H = clampSide(constraint.height), W = clampSide(constraint.width);
    const bool landscape = w > h;
    ns::Size result = original;
    switch (resizeType) {
        case kResizeLongSide: result = scaledBySide(w, h, H, landscape); break;
        case kResizeShortSide: result = scaledBySide(w, h, H, !landscape); break;
        case kResizeDimensions: {
            // The box is sorted, so it fits portrait and landscape alike and 1200 x 1000 means the
            // same as 1000 x 1200. The short side is tried at the smaller limit first; if the long
            // side then exceeds the larger limit, that limit decides. For 4000 x 2000 in 1200 x
            // 1000: 2000 x 1000 is too long, so 1200 x 600.
            const double lo = std::min(W, H), hi = std::max(W, H);
            const double longSide = std::max(w, h), shortSide = std::min(w, h);
            double longer = longSide / shortSide * lo, shorter = lo;
            if (longer > hi) {
                longer = hi;
                shorter = shortSide / longSide * hi;
            }
            result = landscape ? ns::Size{longer, shorter} : ns::Size{shorter, longer};
            break;
        }
        default: break;
    }
    // Comparing widths is enough, since both sides are scaled by the same factor.
    if (doNotEnlarge && result.width > w) {
        const double f = w / result.width;
        result = {w, result.height * f};
    }
    return {std::floor(result.width), std::floor(result.height)};
}

int64_t VXExportHelper::colorSpaceForOptionsViewIndex(int64_t index) {
    switch (index) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        default: return 0;
    }
}

// A null pointer counts as an empty dictionary. The quality replaces one that the source already
// carries.
imageio::Dictionary VXExportHelper::mutableImagePropertiesForProperties(const imageio::Dictionary* properties) {
    imageio::Dictionary result = properties ? *properties : imageio::Dictionary();
    if (!result.dictionary(imageio::key::TIFFDictionary)) result.set(imageio::key::TIFFDictionary, imageio::Dictionary());
    result.set(imageio::key::LossyCompressionQuality, 0.85);
    return result;
}

namespace {

// Created on first use; empty means that launchHelper runs the real process.
VXExportHelper::HelperLauncher& installedLauncher() {
    static VXExportHelper::HelperLauncher launcher;
    return launcher;
}

int runProcess(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    // An argument vector, never a command line: paths are passed as they are.
    return QProcess::execute(QString::fromStdString(program), args);
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Returns false so that saveImage can report and leave in one statement.
bool failedToSave() {
    ns::Alert alert;
    alert.messageText = VXSLocalization::localizedStringForKey("Image cannot be saved");
    alert.buttons = {VXSLocalization::localizedStringForKey("OK")};
    alert.runModal();
    return false;
}

}  // namespace

// Returns the launcher replaced, so a caller can put it back afterwards.
VXExportHelper::HelperLauncher VXExportHelper::setHelperLauncher(HelperLauncher launcher) {
    HelperLauncher previous = std::move(installedLauncher());
    installedLauncher() = std::move(launcher);
    return previous;
}

int VXExportHelper::launchHelper(const std::string& program, const std::vector<std::string>& arguments) {
    if (const HelperLauncher& launcher = installedLauncher()) return launcher(program, arguments);
    return runProcess(program, arguments);
}

bool VXExportHelper::saveImage(const imageio::ImageRef& image, const std::string& path, const std::string& uti,
                               const imageio::Dictionary& properties, const std::string& originalImagePath) {
    // Nothing written is a failure: callers count the export and hand the file on otherwise.
    if (!image || path.empty()) return failedToSave();
    const bool photoshop = sameIgnoringCase(uti, "com.adobe.photoshop-image");
    auto destination = imageio::ImageDestination::createWithPath(path, uti, 1);
    if (!destination) return failedToSave();
    destination->addImage(image, properties, originalImagePath);
    if (!destination->finalize()) return failedToSave();
    // Runs after finalize because the helper works on the finished file. Its exit status does not
    // change the result: the picture has been written by then.
    if (photoshop) launchHelper(KLCommon::tiffHelperLaunchPath(), {"-cm", originalImagePath, path});
    return true;
}
