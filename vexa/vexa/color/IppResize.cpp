/*
 * Resamples packed float images through the ipp wrappers, with a plain nearest-neighbour loop as
 * the fallback. resizeIpp picks a filter from the request and the sizes, then calls ippResize,
 * which validates the rectangle and channels, takes a shortcut for plain copies and runs the
 * filter. When that returns false, resizeIpp checks for itself whether the fallback can run, since
 * the result doesn't say why it failed.
 */
#include <vexa/color/IppResize.h>

#include <array>
#include <cstring>
#include <utility>

#include <Platform/IPP/IppResize.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

constexpr std::array<std::pair<InterpolationType, ipp::IppiInterpolationType>, 5> kInterpolationTable{{
    {InterpolationType_Nearest, ipp::ippNearest},
    {InterpolationType_Linear, ipp::ippLinear},
    {InterpolationType_Cubic, ipp::ippCubic},
    {InterpolationType_Lanczos, ipp::ippLanczos},
    {InterpolationType_Super, ipp::ippSuper},
}};

// Auto has no entry in the table, so it ends at the 0 below, as does any value outside the enum.
ipp::IppiInterpolationType toIpp(InterpolationType type) {
    for (const auto& [ours, theirs] : kInterpolationTable)
        if (ours == type) return theirs;
    return ipp::IppiInterpolationType(0);  // refused by the resampler
}

// Samples from the top left corner of each step, without a half-pixel offset: 4 columns into 2
// read columns 0 and 2, and 2 into 4 read 0, 0, 1, 1.
void nearestFallback(const float* src, Size srcSize, float* dst, Size dstSize, int channels) {
    const float sy = srcSize.height / float(dstSize.height);
    const float sx = srcSize.width / float(dstSize.width);
    forEachRowOf(Rect(0, 0, dstSize.width, dstSize.height), [&](int i) {
        // The bound keeps a product rounded up in float from indexing one row past the end.
        const int y = std::min(int(sy * i), srcSize.height - 1);
        const float* in = src + size_t(y) * srcSize.width * channels;
        float* out = dst + size_t(i) * dstSize.width * channels;
        for (int j = 0; j < dstSize.width; ++j) {
            const int x = std::min(int(j * sx), srcSize.width - 1);
            std::memcpy(out + size_t(j) * channels, in + size_t(x) * channels, sizeof(float) * channels);
        }
    });
}

// The signature other programs match these lines by.
constexpr const char* kResizeSignature =
    "bool vexa::ippResize(const void *, vexa::Size, void *, vexa::Size, int, IppiInterpolationType, bool, vexa::Rect)";

}  // namespace

bool ippResize(const void* src, Size srcSize, void* dst, Size dstSize, int channels,
               ipp::IppiInterpolationType type, bool antialiasing, Rect srcRect) {
    if (srcRect.width > srcSize.width || srcRect.height > srcSize.height) {
        writeDiagnosticAs(kResizeSignature, "Wrong rect parameter");
        return false;
    }
    // This has to come before the isInside test and the copy shortcut, which both work on the real
    // rectangle.
    const bool wholeSource = srcRect.isEmpty();
    if (wholeSource) srcRect = {0, 0, srcSize.width, srcSize.height};
    if (channels != 1 && channels != 3) {
        writeDiagnosticAs(kResizeSignature, "Unsupported number of channels");
        return false;
    }
    // x and y are not range-checked by the original filter; a rectangle reaching outside the
    // source would read out of bounds, so it is refused here.
    if (!srcRect.isInside(srcSize)) {
        writeDiagnosticAs(kResizeSignature, "Wrong rect parameter");
        return false;
    }
    // Same size and whole source means no resampling, whatever the filter type. The channel count
    // has been checked by now, so the byte count is right.
    if (dstSize == srcSize && srcRect == Rect(0, 0, srcSize.width, srcSize.height)) {
        std::memcpy(dst, src, size_t(srcSize.area()) * channels * sizeof(float));
        return true;
    }
    // Cleared before the check, so that resizeCheck and resize32f get the same settings.
    if (type == ipp::ippNearest || type == ipp::ippSuper) antialiasing = false;
    const ipp::IppiSize from{srcRect.width, srcRect.height}, to{dstSize.width, dstSize.height};
    if (ipp::resizeCheck(from, to, type, antialiasing) != ipp::ippStsNoErr) {
        writeDiagnosticAs(kResizeSignature, "Incorrect settings");
        return false;
    }
    // Rows are as wide as the whole source, so the offset and the step below use srcSize.width,
    // not the rectangle's. With width 10, 3 channels and a rectangle at (2, 1), the origin is (10
    // + 2) * 3 = 36 floats in.
    const float* origin = static_cast<const float*>(src) + (size_t(srcRect.y) * srcSize.width + srcRect.x) * channels;
    const ipp::IppStatus status = ipp::resize32f(origin, int(srcSize.width * channels * sizeof(float)), from,
                                                 static_cast<float*>(dst), int(dstSize.width * channels * sizeof(float)),
                                                 to, channels, type, antialiasing);
    if (status != ipp::ippStsNoErr) {
        writeDiagnosticAs(kResizeSignature, "Can't apply filter");
        return false;
    }
    return true;
}

bool resizeIpp(const void* src, Size srcSize, void* dst, Size dstSize, int channels, bool smooth,
               InterpolationType type, const Rect& srcRect) {
    ipp::IppiInterpolationType chosen;
    bool antialiasing = false;
    if (type != InterpolationType_Auto) {
        chosen = toIpp(type);
        // Only an explicit type turns smooth into antialiasing; with Auto it affects the choice of
        // filter alone.
        antialiasing = smooth;
    } else if (srcSize.width < dstSize.width) {
        chosen = smooth ? ipp::ippLanczos : ipp::ippNearest;
    } else if (!smooth) {
        chosen = ipp::ippNearest;
    } else if (srcSize.height < dstSize.height) {
        chosen = ipp::ippLanczos;
    } else if (channels == 1) {
        chosen = ipp::ippNearest;
    } else if (srcRect.width < dstSize.width || srcRect.height < dstSize.height) {
        // The rectangle's own size is compared, so the empty rectangle picks Lanczos.
        chosen = ipp::ippLanczos;
    } else {
        // Reached when the rectangle covers the destination size both ways, such as 800 x 600 into
        // 400 x 300.
        chosen = ipp::ippSuper;
    }
    // A refusal has already written its diagnostic, even if the fallback then succeeds.
    if (ippResize(src, srcSize, dst, dstSize, channels, chosen, antialiasing, srcRect)) return true;
    if (channels != 1 && channels != 3) return false;
    // The fallback divides by the destination size and clamps to the last source pixel, so an
    // empty image on either side must stop here.
    if (srcSize.width <= 0 || srcSize.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0) return false;
    nearestFallback(static_cast<const float*>(src), srcSize, static_cast<float*>(dst), dstSize, channels);
    return true;
}

}  // namespace vexa
