/*
 * Compares pairs of image files to tell whether they belong to one exposure bracket, which was
 * exposed more, and which was taken first. Each question starts from the files' properties; the
 * bracket test falls back to pixels when either side lacks EXIF. That fallback makes thumbnails,
 * converts them to float ARGB, evens out their exposure and sums the difference of their edge
 * masks against a limit that grows with the area.
 */
#include "VXCore/Categories/NSURL+HDRBracket.h"

#include <cmath>
#include <map>
#include <mutex>

#include <Platform/ImageIO/ColorSync.h>
#include <Platform/ImageIO/ImageSource.h>

#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/EdgeMasks.h>
#include <vexa/io/FileProbe.h>

#include "Platform/Foundation/Path.h"
#include "VXCore/Categories/NSDictionary+Metadata.h"
#include "VXCore/Utils/VXImageUtils.h"

namespace NSURLHDRBracket {

namespace {

// The batch input groups on a background queue while the main thread sorts a user's move.
std::mutex& metadataCacheLock() {
    static std::mutex lock;
    return lock;
}

// Returns a reference to the pointer itself, so that metadata can create the map and
// clearMetadataCache can reset it to null; hold metadataCacheLock around every use.
std::map<std::string, imageio::Dictionary>*& metadataCache() {
    static std::map<std::string, imageio::Dictionary>* cache = nullptr;
    return cache;
}

// Needs only operator<, so it serves both numbers and dates.
template <class T>
Ordering compare(const T& a, const T& b) {
    return a < b ? Ordering::Ascending : (b < a ? Ordering::Descending : Ordering::Same);
}

// Unreadable properties and a missing bias both count as 0, the same as a shot without
// compensation.
double biasOf(const std::optional<imageio::Dictionary>& p) {
    return p ? double(float(NSDictionaryMetadata::exposureBias(*p).value_or(0))) : 0.0;
}

}  // namespace

std::optional<imageio::Dictionary> metadata(const std::string& url) {
    const imageio::ImageSourceRef source = vexa::FileProbe::of(url)->source();
    if (!source) return std::nullopt;
    std::optional<imageio::Dictionary> properties = source->copyProperties(0);
    if (!properties || properties->empty()) return std::nullopt;
    // Taken only after the file has been read, so slow decoding on one thread does not hold up
    // another.
    std::lock_guard lock(metadataCacheLock());
    // The map is absent at first and again after each clear, hence the check on every store.
    if (!metadataCache()) metadataCache() = new std::map<std::string, imageio::Dictionary>();
    (*metadataCache())[url] = *properties;
    return properties;
}

void clearMetadataCache() {
    std::lock_guard lock(metadataCacheLock());
    // Callers of metadata hold their own copies, so clearing leaves their dictionaries intact.
    delete metadataCache();
    metadataCache() = nullptr;
}

bool isBracketWithURL(const std::string& url, const std::string& other) {
    if (ns::path::pathExtension(url) != ns::path::pathExtension(other)) return false;
    const auto a = metadata(url), b = metadata(other);
    if (a && b && NSDictionaryMetadata::exifData(*a) && NSDictionaryMetadata::exifData(*b))
        return isBracketWithMetadata(*a, *b);
    return isBracketByEdgesWithURL(url, other);
}

bool isBracketWithMetadata(const imageio::Dictionary& a, const imageio::Dictionary& b) {
    // One-sided: a second shot taken before the first always passes the time test.
    const double exposure = double(float(NSDictionaryMetadata::exposureTime(a).value_or(0)));
    // The gap allowed is the first shot's exposure time plus 15 seconds: after a 2 s exposure, a
    // difference of 17 passes and 18 does not.
    return NSDictionaryHDRBrackets::isHDRBracketTo(a, b) && exposure + 15.0 >= NSDictionaryHDRBrackets::timeDiffTo(a, b);
}

bool isBracketByEdgesWithURL(const std::string& url, const std::string& other) {
    const imageio::ImageRef a = createThumb(url), b = createThumb(other);
    if (!a || !b) return false;
    return isImageSimilarByEdgesTo(a, b);
}

Ordering compareByExpWithURL(const std::string& url, const std::string& other) {
    return compare(biasOf(metadata(url)), biasOf(metadata(other)));
}

Ordering compareByDatestampWithURL(const std::string& url, const std::string& other) {
    const auto a = metadata(url), b = metadata(other);
    // A file without readable properties is dated now, so it sorts after shots with past dates.
    const ns::Date da = a ? NSDictionaryMetadata::datestamp(*a) : ns::Date::now();
    const ns::Date db = b ? NSDictionaryMetadata::datestamp(*b) : ns::Date::now();
    return compare(da, db);
}

bool isEqualExposure(const std::string& url, const std::string& other, bool isEVsCorrect) {
    const auto a = metadata(url), b = metadata(other);
    // A missing ISO reads as -1, so two files without one agree.
    const double isoA = a ? NSDictionaryMetadata::iso(*a).value_or(-1.0) : -1.0;
    const double isoB = b ? NSDictionaryMetadata::iso(*b).value_or(-1.0) : -1.0;
    // The flag chooses what stands for exposure: the stored biases when true, the value computed
    // from aperture and time when false. ISO must agree either way.
    if (isEVsCorrect) return biasOf(a) == biasOf(b) && isoA == isoB;
    return evValue(url) == evValue(other) && isoA == isoB;
}

// Differing biases set the flag, and the comparison of those biases then returns false. Equal
// biases, such as 0 and 0, leave the decision to evValue and ISO.
bool isEqualExposure(const std::string& url, const std::string& other) {
    return isEqualExposure(url, other, biasValue(url) != biasValue(other));
}

// For N = 4 and t = 0.25 this is 2·2 − (−2) = 6. A missing aperture gives −infinity, a missing
// time +infinity, and both missing give NaN, which equals nothing, not even another NaN.
double evValue(const std::string& url) {
    const auto p = metadata(url);
    const float n = p ? float(NSDictionaryMetadata::fNumber(*p).value_or(0)) : 0.0f;
    const float t = p ? float(NSDictionaryMetadata::exposureTime(*p).value_or(0)) : 0.0f;
    const float twice = 2.0f * std::log2(n);
    return double(twice) - double(std::log2(t));
}

double biasValue(const std::string& url) { return biasOf(metadata(url)); }

imageio::ImageRef createThumb(const std::string& url) { return VXImageUtils::thumbnailJPEGFromImageAtPath(url, 640.0); }

bool imageHasEqualSizeTo(const imageio::ImageRef& image, const imageio::ImageRef& other) {
    return image && other && image->width == other->width && image->height == other->height;
}

std::vector<float> argbDataForImage(const imageio::ImageRef& image) {
    if (!image || image->width == 0 || image->height == 0) return {};
    const size_t w = image->width, h = image->height, n = w * h;
    // Through sRGB: four 16-bit samples X, R, G, B per pixel.
    std::vector<uint16_t> xrgb(n * 4, 0);
    const std::vector<uint8_t> srgb = imageio::sRGBProfile();
    // An image without an embedded profile is taken to be sRGB already.
    const std::vector<uint8_t>& source = image->iccProfile.empty() ? srgb : image->iccProfile;
    // Row stride and capacity are in bytes: 640 × 480 needs 640·8 = 5120 per row and 2457600 in
    // all.
    if (!imageio::convertToXRGB16(*image, source, srgb, xrgb.data(), w * 8, xrgb.size() * 2)) return {};
    std::vector<float> argb(n * 4);
    for (size_t i = 0; i < n; ++i) {
        argb[i * 4] = 1.0f;  // thumbnails are opaque
        // Skips the unused X sample at index 0 and scales the rest to 0…1, 65535 becoming exactly
        // 1.
        for (int c = 1; c < 4; ++c) argb[i * 4 + c] = float(xrgb[i * 4 + c]) / 65535.0f;
    }
    return argb;
}

std::vector<float> edgesDataForData(const float* data, int width, int height) {
    std::vector<float> mask(size_t(width) * size_t(height) * 4, 0.0f);
    if (!mask.empty()) vexa::legacy::LGFX_MakeEdgesMaskARGBFFFF(data, mask.data(), size_t(width), size_t(height), 0.6f, 10.0f);
    return mask;
}

float edgeDiffForImgData(const float* reference, float* target, int width, int height) {
    const size_t n = size_t(width) * size_t(height);
    if (n == 0) return 0.0f;
    // Must come before the masks are built, otherwise a difference in brightness alone would shift
    // the edges being compared.
    autoExposureAdjustARGB(reference, target, width, height);
    const std::vector<float> er = edgesDataForData(reference, width, height);
    const std::vector<float> et = edgesDataForData(target, width, height);
    float sum = 0.0f;
    // Only the sample at index 1 of each group of four is compared, so the sum has one term per
    // pixel.
    for (size_t i = 0; i < n; ++i) sum += std::fabs(er[i * 4 + 1] - et[i * 4 + 1]);
    return sum;
}

// A tenth of the pixel count, cut to a whole number: 640 × 480 gives 480·64 = 30720.
float edgeThreshold(size_t width, size_t height) {
    return float(std::trunc(double(height) * (double(width) * 0.1)));
}

bool isImageSimilarByEdgesTo(const imageio::ImageRef& image, const imageio::ImageRef& other) {
    if (!imageHasEqualSizeTo(image, other)) return false;
    const int w = int(image->width), h = int(image->height);
    std::vector<float> ax = argbDataForImage(image), ay = argbDataForImage(other);
    if (ax.empty() || ay.empty()) return false;
    // Copied before the first comparison, which rewrites ay; the second, with the roles swapped,
    // then starts from unadjusted pixels.
    std::vector<float> cx = ax, cy = ay;
    const float d1 = edgeDiffForImgData(ax.data(), ay.data(), w, h);
    const float d2 = edgeDiffForImgData(cy.data(), cx.data(), w, h);
    const float threshold = edgeThreshold(size_t(w), size_t(h));
    // One direction is enough. The comparison is strict, so a 3 × 3 pair, whose threshold
    // truncates to 0, is never similar.
    return threshold > d1 || threshold > d2;
}

}  // namespace NSURLHDRBracket
