/*
 * Answers questions about image files (type, size, properties, metadata), makes thumbnails of them
 * and writes images to the downloads or temporary folder. Queries go either to the image source
 * that FileProbe gives for the path or to the vexa image reader. A thumbnail is tried in up to
 * three ways; pixels from the reader are packed as TIFF bytes and decoded again, so each way ends
 * in the same thumbnail call. Failures mostly come back as null, no value or empty data. The only
 * state kept here is the counter for download names.
 */
#include "VXCore/Utils/VXImageUtils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <Platform/ImageIO/BitmapContext.h>
#include <Platform/ImageIO/ColorSync.h>
#include <Platform/ImageIO/ImageDestination.h>

#include <vexa/image/ImageBuffers.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/FileProbe.h>
#include <vexa/io/PlatformReading.h>
#include <vexa/camera_profiles/CamerasProfiles.h>
#include <vexa/camera_profiles/DngCameraProfiles.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/ImageProcessing/VXVexaHelper.h"
#include "Platform/Parallel/ParallelLoops.h"

namespace {

std::string downloadsDirectory() {
    // A variable that is set but empty is treated like one that is not set.
    if (const char* dir = std::getenv("XDG_DOWNLOAD_DIR"); dir && *dir) return ns::path::expandingTilde(dir);
    return ns::path::appendingPathComponent(ns::FileManager::homeDirectory(), "Downloads");
}

// Atomic because asynchronous saves can run at the same time, and each must draw its own number.
std::atomic<uint64_t> gDownloadsCounter{0};

bool writeImage(const imageio::ImageRef& image, const std::string& path, const std::string& type) {
    auto destination = imageio::ImageDestination::createWithPath(path, type, 1);
    if (!destination) return false;
    destination->addImage(image);
    return destination->finalize();
}

}  // namespace

bool VXImageUtils::isRawImage(const std::string& path) { return vexa::ImageReader::instance()->isRawImageFile(path); }

bool VXImageUtils::isDngImage(const std::string& path) { return vexa::ImageReader::instance()->isDngImageFile(path); }

bool VXImageUtils::canOpenImageAtURL(const std::string& path) { return vexa::ImageReaderObjCHelper::canOpenImageAtURL(path); }

int32_t VXImageUtils::colorDepthAtPath(const std::string& path) {
    return vexa::ImageReader::instance()->getColorDepth(path);
}

std::string VXImageUtils::imageTypeAtPath(const std::string& path) {
    const imageio::ImageSourceRef source = vexa::FileProbe::of(path)->source();
    return source ? source->type() : std::string();
}

VXExifInfo VXImageUtils::exifInfoForImageAtPath(const std::string& path) {
    return VXImageReader::exifInfoForImageAtPath(path);
}

// Image properties are tried first for ordinary images and DNG files; other raw files go straight
// to the reader. The reader is also the fallback when the properties give 0 by 0, which is why the
// first step may fail silently.
ns::Size VXImageUtils::sizeForImageWithPath(const std::string& path) {
    ns::Size size;
    if (!isRawImage(path) || isDngImage(path)) size = getImageSizeNatively(path);
    if (size.width == 0 && size.height == 0) {
        const vexa::Size s = vexa::ImageReader::instance()->getImageSize(path);
        size = ns::Size{double(s.width), double(s.height)};
    }
    return size;
}

ns::Size VXImageUtils::getImageSizeNatively(const std::string& path) {
    const imageio::ImageSourceRef source = vexa::FileProbe::of(path)->source();
    if (!source) return {};
    const std::optional<imageio::Dictionary> properties = source->copyProperties(0);
    if (!properties) return {};
    const float w = float(properties->number(imageio::key::PixelWidth));
    const float h = float(properties->number(imageio::key::PixelHeight));
    // EXIF orientations 5 to 8 swap the axes, so the sides are exchanged to give the size as seen:
    // 4000 by 3000 with orientation 6 becomes 3000 by 4000.
    if (properties->number(imageio::key::Orientation) >= 5) return ns::Size{h, w};
    return ns::Size{w, h};
}

// Shrinks to fit inside toFitSize with the proportions kept, and never enlarges. For 4000 by 3000
// into 1000 by 1000 the ratios are 4 and 3; the larger one decides and the result is 1000 by 750.
// An 800 by 600 image has ratios below 1 and comes back unchanged. Both sides of toFitSize must be
// above 0.
ns::Size VXImageUtils::convertSize(ns::Size size, ns::Size toFitSize) {
    const double rx = size.width / toFitSize.width, ry = size.height / toFitSize.height;
    if (std::max(rx, ry) < 1) return size;
    if (rx > ry) return ns::Size{toFitSize.width, size.height / rx};
    return ns::Size{size.width / ry, toFitSize.height};
}

imageio::ImageSourceRef VXImageUtils::imageSourceForImageAtPath(const std::string& path) {
    if (path.empty()) {
        VXSLOG("no image source: the path is empty");
        return nullptr;
    }
    return vexa::FileProbe::of(path)->source();
}

std::optional<imageio::Dictionary> VXImageUtils::imagePropertiesAtPath(const std::string& path) {
    const imageio::ImageSourceRef source = vexa::FileProbe::of(path)->source();
    return source ? imagePropertiesFromImageSource(*source) : std::nullopt;
}

// Gives the properties of the first image without its orientation, which is stored both at the top
// level and in the TIFF dictionary and has to go from both. The result has a TIFF dictionary even
// when the source had none, while an EXIF dictionary is only rewritten if present.
std::optional<imageio::Dictionary> VXImageUtils::imagePropertiesFromImageSource(const imageio::ImageSource& source) {
    std::optional<imageio::Dictionary> properties = source.copyProperties(0);
    if (!properties || properties->empty()) return std::nullopt;
    properties->remove(imageio::key::Orientation);
    imageio::Dictionary tiff;
    if (const imageio::Dictionary* existing = properties->dictionary(imageio::key::TIFFDictionary)) tiff = *existing;
    tiff.remove(imageio::key::TIFFOrientation);
    properties->set(imageio::key::TIFFDictionary, std::move(tiff));
    if (const imageio::Dictionary* exif = properties->dictionary(imageio::key::ExifDictionary)) {
        // dictionary() gives a const pointer, so the change is made on a copy that then replaces
        // the entry.
        imageio::Dictionary copy = *exif;
        copy.remove("ColorSpace");
        properties->set(imageio::key::ExifDictionary, std::move(copy));
    }
    return properties;
}

std::optional<imageio::Metadata> VXImageUtils::metadataWithPath(const std::string& path) {
    const imageio::ImageSourceRef source = vexa::FileProbe::of(path)->source();
    return source ? imageio::copyMetadataAtIndex(*source, 0) : std::nullopt;
}

// Takes the metadata of the file and marks it as upright, orientation 1. The compression is
// replaced only when the given properties name one. A file without metadata gives nothing,
// whatever the properties hold.
std::optional<imageio::Metadata> VXImageUtils::metadataWithPath(const std::string& path,
                                                                const imageio::Dictionary& properties) {
    std::optional<imageio::Metadata> tree = metadataWithPath(path);
    if (!tree) return std::nullopt;
    tree->setValue("tiff:Orientation", 1);
    if (const imageio::Dictionary* tiff = properties.dictionary(imageio::key::TIFFDictionary))
        if (const imageio::Value* compression = tiff->find("Compression")) tree->setValue("tiff:Compression", *compression);
    return tree;
}

// Each step runs only if the one before gave no image, and null means that all of them failed. The
// middle step refuses images that are too small, which passes the work on to the last one.
imageio::ImageRef VXImageUtils::thumbnailJPEGFromImageAtPath(const std::string& path, double size) {
    if (imageio::ImageRef image = createCGImageQuickly(path, size)) return image;
    const std::string ext = VXStringAdditions::lowercased(ns::path::pathExtension(path));
    // Files with these two extensions, in upper or lower case, skip the native step and go on to
    // the reader's second method.
    if (ext != "mef" && ext != "dcr")
        if (imageio::ImageRef image = createCGImageNatively(path, size)) return image;
    return createCGImageHardly(path, size);
}

std::optional<VXImageUtils::Data> VXImageUtils::thumbnailJPEGDataFromImageAtPath(const std::string& path,
                                                                                double size) {
    const imageio::ImageRef image = thumbnailJPEGFromImageAtPath(path, size);
    if (!image) return std::nullopt;
    Data data;
    // The destination writes through this address, so data has to stay in place until finalize.
    // The encoded format is TIFF.
    auto destination = imageio::ImageDestination::createWithData(&data, "public.tiff", 1);
    destination->setLossyCompressionQuality(1.0);
    destination->addImage(image);
    if (!destination->finalize()) return std::nullopt;
    return data;
}

// Works on the first image of the source only and passes a null source through as null, so callers
// can chain it without a test of their own.
imageio::ImageRef VXImageUtils::newCGImageThumbnailFromImageSource(const imageio::ImageSourceRef& source,
                                                                   double maxPixelSize, bool withTransform,
                                                                   bool canUseExistingThumbnail) {
    if (!source) return nullptr;
    imageio::ThumbnailOptions options;
    options.maxPixelSize = maxPixelSize;
    options.createWithTransform = withTransform;
    options.createFromImageIfAbsent = canUseExistingThumbnail;
    return source->createThumbnail(0, options);
}

imageio::ImageRef VXImageUtils::createCGImageFromImageSource(const imageio::ImageSourceRef& source, double size) {
    return newCGImageThumbnailFromImageSource(source, size, true, false);
}

// Both forms of failure are caught here: no data at all, and the empty data that
// tiffDataFromBitmapRGB gives when encoding fails.
imageio::ImageRef VXImageUtils::createCGImageFromThumbnailData(const std::optional<Data>& data, double size) {
    if (!data || data->empty()) return nullptr;
    return createCGImageFromImageSource(imageio::ImageSource::createWithData(*data), size);
}

imageio::ImageRef VXImageUtils::createCGImageQuickly(const std::string& path, double size) {
    return createCGImageFromThumbnailData(thumbnailDataQuickly(path, size), size);
}

imageio::ImageRef VXImageUtils::createCGImageHardly(const std::string& path, double size) {
    return createCGImageFromThumbnailData(thumbnailDataHardly(path, size), size);
}

imageio::ImageRef VXImageUtils::createCGImageNatively(const std::string& path, double size) {
    const imageio::ImageSourceRef source = vexa::FileProbe::of(path)->source();
    if (!source) return nullptr;
    imageio::ImageRef image = createCGImageFromImageSource(source, size);
    // Enough if one side reaches the requested size. For 1000, an image of 1000 by 750 is
    // accepted, while 160 by 120 is refused so that thumbnailJPEGFromImageAtPath goes on to the
    // reader.
    if (!image || (double(image->width) < size && double(image->height) < size)) return nullptr;
    return image;
}

// Differs from thumbnailDataHardly only in the reader method it calls. The requested size is
// passed as the height, with any fraction cut off.
std::optional<VXImageUtils::Data> VXImageUtils::thumbnailDataQuickly(const std::string& path, double size) {
    return thumbnailDataFromImageData(vexa::ImageReader::instance()->getThumbnailQuickly(
        path, vexa::Size(-1, int(size)), nullptr, std::make_shared<bool>(false)));
}

std::optional<VXImageUtils::Data> VXImageUtils::thumbnailDataHardly(const std::string& path, double size) {
    return thumbnailDataFromImageData(vexa::ImageReader::instance()->getThumbnailHardly(
        path, vexa::Size(-1, int(size)), nullptr, std::make_shared<bool>(false)));
}

// Expects packed RGB floats, three per pixel with no padding between rows, where 0 to 1 is the
// visible range. They become 8-bit values and then TIFF bytes tagged with the colour space of the
// image.
std::optional<VXImageUtils::Data> VXImageUtils::thumbnailDataFromImageData(const ImageDataPtr& imageData) {
    if (!imageData || imageData->width() <= 0 || imageData->height() <= 0) return std::nullopt;
    const size_t w = size_t(imageData->width()), h = size_t(imageData->height());
    std::vector<uint8_t> bytes(w * h * 3);
    const float* src = reinterpret_cast<const float*>(imageData->data());
    // Rows can be converted in parallel without locking because each writes only its own part of
    // the output.
    loops::parallelFor(tbb::blocked_range<size_t>(0, h, 1), [&](const tbb::blocked_range<size_t>& rows) {
        for (size_t y = rows.begin(); y != rows.end(); ++y) {
            const float* in = src + y * w * 3;
            uint8_t* out = bytes.data() + y * w * 3;
            for (size_t i = 0; i < w * 3; ++i) {
                // NaN reads as 0 rather than an undefined conversion.
                const float v = in[i] > 0.0f ? std::min(in[i], 1.0f) : 0.0f;
                // The clamp above keeps this cast in range. It cuts off rather than rounds: 0.5
                // gives 127, and 1.0 or more gives 255.
                out[i] = uint8_t(v * 255.0f);
            }
        }
    });
    const imageio::ColorSpaceRef colorSpace = createColorSpace(imageData->colorProfileType());
    return tiffDataFromBitmapRGB(bytes.data(), uint32_t(w), uint32_t(h), colorSpace);
}

// The input must hold width times height times 3 bytes without row padding. Empty data stands for
// null or zero-sized input as well as for a failed encoding.
VXImageUtils::Data VXImageUtils::tiffDataFromBitmapRGB(const uint8_t* bytes, uint32_t width, uint32_t height,
                                                       const imageio::ColorSpaceRef& colorSpace) {
    Data data;
    if (!bytes || width == 0 || height == 0) return data;
    auto image = std::make_shared<imageio::Image>();
    image->width = width;
    image->height = height;
    image->bitsPerComponent = 8;
    image->bitsPerPixel = 24;
    // Widened before the multiplication, so a large width cannot overflow 32 bits.
    image->bytesPerRow = size_t(width) * 3;
    image->colorModel = imageio::ColorModel::RGB;
    image->alphaInfo = imageio::AlphaInfo::None;
    if (colorSpace) image->iccProfile = colorSpace->iccProfile;
    // The pixels are copied, so the caller's buffer is no longer needed by the image.
    image->pixels.assign(bytes, bytes + image->bytesPerRow * height);
    auto destination = imageio::ImageDestination::createWithData(&data, "public.tiff", 1);
    destination->addImage(std::move(image));
    // Whatever a failed encoder has already written is dropped, since callers take non-empty data
    // for a complete image.
    if (!destination->finalize()) data.clear();
    return data;
}

// Redraws an image at a given size, colour space and depth of 8 or 16 bits. Other depths and sides
// below 1 give null; the negated comparisons refuse NaN as well. Fractions of a pixel are cut off,
// so a width of 100.7 makes 100.
imageio::ImageRef VXImageUtils::cgImageFromCGImage(const imageio::ImageRef& image, ns::Size size, int64_t colorSpace,
                                                   int depth) {
    if (!image || (depth != 8 && depth != 16) || !(size.width >= 1) || !(size.height >= 1)) return nullptr;
    const imageio::ColorSpaceRef space = VXVexaHelper::cgColorSpaceForVXImageColorSpace(VXImageColorSpace(colorSpace));
    if (!space) return nullptr;
    imageio::BitmapContext context(size_t(size.width), size_t(size.height), space->iccProfile);
    if (!context.valid()) return nullptr;
    // Colours are matched into the target space first, as drawing into a context of another
    // space does; an image without a profile is taken as already in it, one with alpha is drawn
    // unmatched (the match keeps no alpha).
    imageio::ImageRef source = image;
    const imageio::AlphaInfo alpha = image->alphaInfo;
    const bool opaque = alpha == imageio::AlphaInfo::None || alpha == imageio::AlphaInfo::NoneSkipFirst ||
                        alpha == imageio::AlphaInfo::NoneSkipLast;
    if (opaque && !image->iccProfile.empty() && image->iccProfile != space->iccProfile) {
        auto matched = std::make_shared<imageio::Image>();
        matched->width = image->width, matched->height = image->height;
        // Four 16-bit components make 8 bytes per pixel, so a row of 100 pixels takes 800 bytes.
        // The first component is the skipped one, matching the XRGB layout the conversion fills.
        matched->bitsPerComponent = 16, matched->bitsPerPixel = 64, matched->bytesPerRow = image->width * 8;
        matched->alphaInfo = imageio::AlphaInfo::NoneSkipFirst;
        matched->iccProfile = space->iccProfile;
        matched->pixels.assign(matched->bytesPerRow * matched->height, 0);
        // If the conversion fails, source still points to the given image, which is then drawn
        // with its colours unmatched.
        if (imageio::convertToXRGB16(*image, image->iccProfile, space->iccProfile,
                                     reinterpret_cast<uint16_t*>(matched->pixels.data()), matched->bytesPerRow,
                                     matched->pixels.size()))
            source = matched;
    }
    // Fills the whole context, so proportions are kept only if the caller's size has them;
    // convertSize gives such a size.
    context.drawImageInRect(*source, 0, 0, double(context.width()), double(context.height()));
    return context.image(size_t(depth));
}

void VXImageUtils::saveCGImageToDownloads(imageio::ImageRef image, const std::string& withName) {
    if (!image) return;
    const std::string folder = downloadsDirectory();
    ns::FileManager& fm = ns::FileManager::defaultManager();
    // An earlier run's files keep their names: the counter starts again in every process.
    std::string path;
    // Draws numbers until one is free: with "shot0.jpeg" already on disk, the next try is
    // "shot1.jpeg". The counter is shared by all names, so the numbers of one name can have gaps.
    do {
        path = ns::path::appendingPathComponent(folder, withName + std::to_string(gDownloadsCounter++) + ".jpeg");
    } while (fm.fileExistsAtPath(path));
    writeImage(image, path, "public.jpeg");
}

void VXImageUtils::saveCGImageToDownloads(imageio::ImageRef image, const std::string& withName, bool async) {
    if (!async) return saveCGImageToDownloads(std::move(image), withName);
    // Image and name are captured by value because the work may run after the caller has returned.
    // The call inside has two arguments and so picks the synchronous overload.
    ns::DispatchQueue::global().async([image = std::move(image), withName] { saveCGImageToDownloads(image, withName); });
}

void VXImageUtils::saveVXImageToDownloads(const std::shared_ptr<VXImageProtocol>& image, const std::string& withName,
                                          bool async) {
    // A null image is passed on as null and ends in the overload that returns without writing.
    saveCGImageToDownloads(image ? image->CGImage() : nullptr, withName, async);
}

// The extension is the part of the type after its last dot: "public.jpeg" gives "jpeg", and a type
// without a dot is used whole. The UUID keeps names apart. The path is returned whether or not a
// file was written, and a null image writes none.
std::string VXImageUtils::saveImageToTempDirectory(const imageio::ImageRef& image, const std::string& withType) {
    const size_t dot = withType.rfind('.');
    const std::string extension = dot == std::string::npos ? withType : withType.substr(dot + 1);
    const std::string path = ns::path::appendingPathExtension(
        ns::path::appendingPathComponent(ns::FileManager::temporaryDirectory(), VXStringAdditions::stringWithUUID()),
        extension);
    if (image) writeImage(image, path, withType);
    return path;
}

std::string VXImageUtils::canonizeDcpName(const std::string& name) {
    // canonizeName changes its argument in place, so it is given a copy.
    std::string canonical = name;
    vexa::CamerasProfiles::canonizeName(canonical);
    return canonical;
}

// No value means the name was empty; an empty list means no usable synonyms were found. Synonyms
// are canonized like any other name, and those that end up empty are left out.
std::optional<std::vector<std::string>> VXImageUtils::dcpSynonymsForName(const std::string& name) {
    if (name.empty()) return std::nullopt;
    std::vector<std::string> result;
    for (const std::string& synonym : vexa::CamerasProfiles::getAlsoKnownAsNames(name)) {
        std::string canonical = canonizeDcpName(synonym);
        if (!canonical.empty()) result.push_back(std::move(canonical));
    }
    return result;
}

// A standard exception from the extraction is logged and becomes false, so callers see one kind of
// failure whether the profile was refused or the reading broke off.
bool VXImageUtils::extractDcpFromDng(const std::string& dngPath, const std::string& andSaveAtPath) {
    try {
        return vexa::extractDngCameraProfile(dngPath, andSaveAtPath);
    } catch (const std::exception& e) {
        VXSLOG("vexa::extractDngCameraProfile(%s): %s", dngPath.c_str(), e.what());
        return false;
    }
}
