/*
 * Builds ICC profiles, reads their description and colour model, and converts images between
 * profiles into 16-bit rows with an unused leading component, using Little CMS for the colour
 * work. Profiles travel as byte vectors and are opened only for the length of a call, so no
 * library handle leaves this code. A conversion checks sizes, formats and profiles before it
 * touches a pixel, then copies samples if both profiles are identical or else runs one shared
 * transform over the rows in parallel.
 */
#include <Platform/ImageIO/ColorSync.h>

#include <algorithm>
#include <cstring>

#include <lcms2.h>

#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Platform/Parallel/ParallelLoops.h"
#include "Platform/Text/Text.h"

namespace imageio {

namespace {

// cmsHPROFILE is a plain void pointer, so a unique_ptr<void> with this deleter can own it and
// close it on every return path.
struct ProfileCloser {
    void operator()(void* p) const {
        if (p) cmsCloseProfile(p);
    }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Takes ownership: the profile is closed whether or not saving works, and a null profile or a
// failed save gives an empty vector. The first save call has no buffer and only asks for the size.
std::vector<uint8_t> saved(cmsHPROFILE profile) {
    std::vector<uint8_t> bytes;
    cmsUInt32Number n = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &n) && n > 0) {
        bytes.resize(n);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &n)) bytes.clear();
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

// Null for empty or unreadable bytes, so callers test the result before using it.
Profile opened(const std::vector<uint8_t>& icc) {
    if (icc.empty()) return Profile(nullptr);
    return Profile(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
}

}  // namespace

std::vector<uint8_t> sRGBProfile() {
    // Built once, on the first call, with thread-safe initialisation; later calls copy the stored
    // bytes.
    static const std::vector<uint8_t> bytes = saved(cmsCreate_sRGBProfile());
    return bytes;
}

std::vector<uint8_t> genericGrayGamma22Profile() {
    static const std::vector<uint8_t> bytes = [] {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE p = curve ? cmsCreateGrayProfile(cmsD50_xyY(), curve) : nullptr;
        // The profile holds its own copy of the curve, so the curve can be freed before the
        // profile is saved.
        if (curve) cmsFreeToneCurve(curve);
        return saved(p);
    }();
    return bytes;
}

std::string profileDescription(const std::vector<uint8_t>& icc) {
    Profile p = opened(icc);
    if (!p) return {};
    const cmsUInt32Number n = cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", nullptr, 0);
    if (n == 0) return {};
    // n includes the terminating zero, which the loop below trims off along with any padding.
    std::string text(n, '\0');
    cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", text.data(), n);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Judges by the description text alone, in any letter case, and not by primaries or curves. A
// profile that cannot be opened has an empty description and gives false.
bool isSRGBProfile(const std::vector<uint8_t>& icc) {
    const std::string name = text::lowerCase(profileDescription(icc));
    return name.find("srgb") != std::string::npos;
}

bool convertToXRGB16(const Image& image, const std::vector<uint8_t>& source, const std::vector<uint8_t>& destination,
                     uint16_t* out, size_t outRowBytes, size_t outSize) {
    if (!out || image.width == 0 || image.height == 0) return false;
    if (image.colorModel != ColorModel::RGB && image.colorModel != ColorModel::Monochrome) return false;
    const size_t bpc = image.bitsPerComponent;
    if (bpc != 8 && bpc != 16) return false;
    const size_t colours = image.colorModel == ColorModel::RGB ? 3 : 1;
    const size_t components = image.componentsPerPixel();
    // True for the skipped kinds as well as for real alpha: either way a component sits beside the
    // colours and has to be stepped over.
    const bool hasExtra = image.alphaInfo != AlphaInfo::None && image.alphaInfo != AlphaInfo::Only;
    if (components != colours + (hasExtra ? 1 : 0)) return false;
    if (image.bytesPerRow < image.width * image.bitsPerPixel / 8 || image.pixels.size() < image.bytesPerRow * image.height)
        return false;
    // Each output pixel is four 16-bit values, 8 bytes, and the last row must have its full
    // outRowBytes too.
    if (outRowBytes < image.width * 8 || outSize < outRowBytes * image.height) return false;

    Profile in = opened(source), to = opened(destination);
    if (!in || !to) return false;
    const bool first = image.alphaInfo == AlphaInfo::First || image.alphaInfo == AlphaInfo::PremultipliedFirst ||
                       image.alphaInfo == AlphaInfo::NoneSkipFirst;
    cmsUInt32Number inFormat = (colours == 3 ? COLORSPACE_SH(PT_RGB) : COLORSPACE_SH(PT_GRAY)) |
                               CHANNELS_SH(cmsUInt32Number(colours)) | BYTES_SH(cmsUInt32Number(bpc / 8)) |
                               EXTRA_SH(hasExtra ? 1 : 0);
    // Tells the library that the extra component comes before the colours; without it the channels
    // would be read shifted by one.
    if (hasExtra && first) inFormat |= SWAPFIRST_SH(1);
    const cmsUInt32Number outFormat = TYPE_ARGB_16;
    // The profile has to match the pixel layout: a grey image needs a grey source profile, and the
    // destination must be RGB.
    if (cmsGetColorSpace(in.get()) != (colours == 3 ? cmsSigRgbData : cmsSigGrayData)) return false;
    if (cmsGetColorSpace(to.get()) != cmsSigRgbData) return false;
    // The same profile on both sides: the samples are copied, so values come through exactly.
    if (source == destination) {
        const size_t offset = hasExtra && first ? 1 : 0;
        loops::parallelFor(size_t(0), image.height, [&](size_t y) {
            const uint8_t* row = image.pixels.data() + y * image.bytesPerRow;
            uint16_t* o = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(out) + y * outRowBytes);
            for (size_t x = 0; x < image.width; ++x)
                for (size_t c = 0; c < 3; ++c) {
                    // Grey has a single sample, so the same index serves all three output colours.
                    const size_t i = x * components + offset + (colours == 3 ? c : 0);
                    uint16_t v;
                    // 257 is 65535 / 255, so 0 and 255 reach the exact ends of the range and 0x12
                    // becomes 0x1212.
                    if (bpc == 8) v = uint16_t(row[i] * 257);
                    else std::memcpy(&v, row + i * 2, 2);
                    // Slot x * 4 is not written and keeps whatever the caller's buffer held.
                    o[x * 4 + 1 + c] = v;
                }
        });
        return true;
    }
    // The transform's one-pixel cache is shared state; turning it off lets several threads use the
    // same transform.
    cmsHTRANSFORM transform =
        cmsCreateTransform(in.get(), inFormat, to.get(), outFormat, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (!transform) return false;
    loops::parallelFor(
        tbb::blocked_range<size_t>(0, image.height, 1),
        [&](const tbb::blocked_range<size_t>& rows) {
            for (size_t y = rows.begin(); y != rows.end(); ++y)
                cmsDoTransform(transform, image.pixels.data() + y * image.bytesPerRow,
                               reinterpret_cast<uint8_t*>(out) + y * outRowBytes, cmsUInt32Number(image.width));
        },
        tbb::auto_partitioner());
    // Comes after parallelFor has returned, when no row is still using the transform.
    cmsDeleteTransform(transform);
    return true;
}

}  // namespace imageio

#include <Platform/ImageIO/ColorSpace.h>

namespace imageio {

ColorSpaceRef createColorSpaceWithICCProfile(const void* bytes, size_t size) {
    if (!bytes || size == 0) return nullptr;
    cmsHPROFILE p = cmsOpenProfileFromMem(bytes, cmsUInt32Number(size));
    if (!p) return nullptr;
    const cmsColorSpaceSignature s = cmsGetColorSpace(p);
    // The signature is already read, so the handle can go before the branches below, one of which
    // returns early.
    cmsCloseProfile(p);
    auto space = std::make_shared<ColorSpace>();
    if (s == cmsSigRgbData) space->model = ColorModel::RGB;
    else if (s == cmsSigGrayData) space->model = ColorModel::Monochrome;
    else if (s == cmsSigCmykData) space->model = ColorModel::CMYK;
    else return nullptr;
    const auto* b = static_cast<const uint8_t*>(bytes);
    // Copies the bytes, so the caller may release its buffer afterwards.
    space->iccProfile.assign(b, b + size);
    return space;
}

}  // namespace imageio
