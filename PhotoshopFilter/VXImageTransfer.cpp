/*
 * Copies pixels between the host's document and an interleaved image in memory. createImage walks
 * the filter rectangle tile by tile and plane by plane, asking the host for each piece with
 * advanceState; updateImage converts the edited image to the document's colour space and writes it
 * back one plane at a time over the whole rectangle. For four-plane RGB documents the fourth plane
 * travels separately in sidePlane, so the colour conversion does not touch it. Both report host
 * errors and cancellation through *g.result.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "PhotoshopFilter/VXFilterPlugin.h"
#include "Platform/ImageIO/ColorSync.h"
#include "Platform/PhotoshopSDK/PIUtilities.h"

namespace vxfilter {

namespace {

bool isRGB(int16_t mode) { return mode == plugInModeRGBColor || mode == plugInModeRGB48; }

// An empty result means no usable profile: createImage then leaves the image untagged, and
// updateImage falls back to sRGB.
std::vector<uint8_t> documentProfile(const FilterRecord* r) {
    if (!r->canUseICCProfiles || !r->iCCprofileData || r->iCCprofileSize <= 0) return {};
    HandleProcs* procs = r->handleProcs;
    // The smaller of the stated size and the handle's real size bounds the copy, so a stale size
    // field cannot cause a read past the block.
    const int32_t size = std::min(r->iCCprofileSize, procs->getSizeProc(r->iCCprofileData));
    const char* p = size > 0 ? procs->lockProc(r->iCCprofileData, false) : nullptr;
    if (!p) return {};
    std::vector<uint8_t> icc(p, p + size);
    procs->unlockProc(r->iCCprofileData);
    return icc;
}

}  // namespace

imageio::ImageRef createImage(std::vector<uint8_t>* sidePlane) {
    Globals& g = globals();
    FilterRecord* r = g.record;
    const VRect f = pisdk::GetFilterRect(r);
    const int32_t width = f.right - f.left, height = f.bottom - f.top;
    const int32_t bytes = r->depth / 8;
    const int32_t planes = r->planes;
    if (width <= 0 || height <= 0 || bytes <= 0 || planes <= 0) return nullptr;
    auto image = std::make_shared<imageio::Image>();
    // Decides both whether sidePlane is filled and how the image's fourth component is labelled
    // further down.
    const bool withSide = isRGB(r->imageMode) && planes == 4;
    try {
        // The zero fill matters: pixels outside the mask are skipped below and stay 0. Each factor
        // is widened to size_t first, so a large document does not overflow 32-bit arithmetic.
        image->pixels.assign(size_t(width) * size_t(height) * size_t(planes) * size_t(bytes), 0);
        if (withSide) sidePlane->assign(size_t(width) * size_t(height) * size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Both values are divisors in the tile count below.
    if (r->outTileHeight == 0 || r->outTileWidth == 0) {
        *g.result = filterBadParameters;
        return nullptr;
    }
    // 1 << 16 is 1.0 in 16.16 fixed point: the host delivers image and mask unscaled.
    r->inputRate = r->maskRate = 1 << 16;
    const int32_t th = r->outTileHeight, tw = r->outTileWidth;
    // Rounds up so that a partial tile counts: width 1000 with tiles of 256 gives (1000 + 255) /
    // 256 = 4 columns, the last one 232 pixels wide.
    const int32_t rows = (height + th - 1) / th, columns = (width + tw - 1) / tw, total = rows * columns;
    const size_t rowBytes = size_t(width) * size_t(planes) * size_t(bytes);
    int32_t done = 0;
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < columns; ++j) {
            const VRect tile{f.top + i * th, f.left + j * tw, std::min(f.top + (i + 1) * th, f.bottom),
                             std::min(f.left + (j + 1) * tw, f.right)};
            pisdk::SetInRect(r, tile);
            if (r->haveMask) pisdk::SetMaskRect(r, tile);
            for (int32_t k = 0; k < planes; ++k) {
                // One plane per request, so the input rows hold single samples and the source
                // offset advances by bytes, not by planes * bytes.
                r->inLoPlane = r->inHiPlane = r->outLoPlane = r->outHiPlane = int16_t(k);
                if (OSErr e = r->advanceState()) {
                    *g.result = e;
                    return nullptr;
                }
                // Fetched again after each advanceState, because the host may hand out another
                // buffer every time.
                const auto* in = static_cast<const uint8_t*>(r->inData);
                const auto* mask = static_cast<const uint8_t*>(r->maskData);
                if (!in) {
                    *g.result = filterBadParameters;
                    return nullptr;
                }
                for (int32_t y = tile.top; y < tile.bottom; ++y)
                    for (int32_t x = tile.left; x < tile.right; ++x) {
                        // A mask value of 0 lies outside the selection. Partly selected pixels, 1
                        // to 255, are copied in full.
                        if (r->haveMask && mask &&
                            mask[size_t(y - tile.top) * size_t(r->maskRowBytes) + size_t(x - tile.left)] == 0)
                            continue;
                        const uint8_t* s = in + size_t(y - tile.top) * size_t(r->inRowBytes) + size_t(x - tile.left) * size_t(bytes);
                        // Position in the interleaved image: in 8-bit RGB, column 10 of a row and
                        // plane 2 land at byte 10 * 3 + 2 = 32.
                        uint8_t* d = image->pixels.data() + size_t(y - f.top) * rowBytes +
                                     (size_t(x - f.left) * size_t(planes) + size_t(k)) * size_t(bytes);
                        if (bytes == 2) {
                            // The cap below is needed at the top of the range: 32768 * 2 = 65536
                            // would wrap to 0 in 16 bits.
                            uint16_t v;
                            std::memcpy(&v, s, 2);
                            // The host's 0..32768 becomes 0..65535.
                            const uint16_t scaled = uint16_t(std::min(double(v) * 2.0, 65535.0));
                            std::memcpy(d, &scaled, 2);
                        } else {
                            std::memcpy(d, s, size_t(bytes));
                        }
                        // Taken from the source s rather than the scaled copy d, so a 16-bit
                        // sample keeps the host's own scale and can go back unchanged.
                        if (k == 3 && withSide)
                            std::memcpy(sidePlane->data() + (size_t(y - f.top) * size_t(width) + size_t(x - f.left)) * size_t(bytes), s,
                                        size_t(bytes));
                    }
            }
            // Progress and cancellation are handled once per tile, after all its planes are read.
            ++done;
            if (r->progressProc) r->progressProc(done, total);
            if (r->abortProc && r->abortProc()) {
                *g.result = userCanceledErr;
                return nullptr;
            }
        }
    image->width = size_t(width);
    image->height = size_t(height);
    image->bitsPerComponent = size_t(r->depth);
    image->bitsPerPixel = size_t(planes) * size_t(r->depth);
    image->bytesPerRow = rowBytes;
    image->colorModel = planes >= 3 ? imageio::ColorModel::RGB : imageio::ColorModel::Monochrome;
    // The fourth plane is still present in the pixels; NoneSkipLast marks it as padding rather
    // than opacity.
    image->alphaInfo = withSide ? imageio::AlphaInfo::NoneSkipLast : imageio::AlphaInfo::None;
    image->floatComponents = r->depth == 32;
    image->iccProfile = documentProfile(r);
    return image;
}

// Needs the same filter rectangle as createImage, since sidePlane is indexed by that width. On a
// host error or a cancel the planes already processed have been written to the host's output
// buffers.
void updateImage(const imageio::Image& image, const std::vector<uint8_t>& sidePlane) {
    Globals& g = globals();
    FilterRecord* r = g.record;
    const VRect f = pisdk::GetFilterRect(r);
    const int32_t width = f.right - f.left, height = f.bottom - f.top;
    if (int64_t(image.width) != width || int64_t(image.height) != height) {
        std::fprintf(stderr, "The edited image is %zu x %zu, the selection %d x %d: not written back.\n", image.width,
                     image.height, width, height);
        *g.result = userCanceledErr;
        return;
    }
    // Into the document's colour space, 16 bits a component (X, R, G, B).
    std::vector<uint8_t> target = documentProfile(r);
    // An image without a profile is taken to be in the target space already, so its colours are
    // not shifted.
    if (target.empty()) target = imageio::sRGBProfile();
    const std::vector<uint8_t> source = image.iccProfile.empty() ? target : image.iccProfile;
    std::vector<uint16_t> bitmap;
    try {
        // Four 16-bit components make 8 bytes a pixel, hence the row stride of width * 8 and the
        // byte size of bitmap.size() * 2 passed to the conversion.
        bitmap.assign(size_t(width) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Unable to create bitmap data.\n");
        return;
    }
    if (!imageio::convertToXRGB16(image, source, target, bitmap.data(), size_t(width) * 8, bitmap.size() * 2)) {
        std::fprintf(stderr, "Unable to create bitmap data.\n");
        return;
    }
    r->inputRate = r->maskRate = 1 << 16;
    // Unlike the tiled read, the whole rectangle is requested once for each plane.
    pisdk::SetInRect(r, f);
    pisdk::SetOutRect(r, f);
    if (r->haveMask) pisdk::SetMaskRect(r, f);
    const int32_t planes = r->planes;
    const int16_t colourPlanes = pisdk::CSPlanesFromMode(r->imageMode, r->planes);
    const bool withSide = !sidePlane.empty();
    for (int32_t i = 0; i < planes; ++i) {
        r->inLoPlane = r->inHiPlane = r->outLoPlane = r->outHiPlane = int16_t(i);
        if (OSErr e = r->advanceState()) {
            *g.result = e;
            return;
        }
        // Read after advanceState, and the loops cover only its overlap with the filter rectangle.
        // Two origins are in play: bitmap, mask and sidePlane count from f, the host's output
        // buffer from out.
        const VRect out = pisdk::GetOutRect(r);
        auto* dst = static_cast<uint8_t*>(r->outData);
        const auto* mask = static_cast<const uint8_t*>(r->maskData);
        if (!dst) {
            *g.result = filterBadParameters;
            return;
        }
        const int32_t bytes = r->depth / 8;
        for (int32_t y = std::max(out.top, f.top); y < std::min(out.bottom, f.bottom); ++y)
            for (int32_t x = std::max(out.left, f.left); x < std::min(out.right, f.right); ++x) {
                // Skipped pixels keep what the host's output buffer already holds.
                if (mask && mask[size_t(y - f.top) * size_t(r->maskRowBytes) + size_t(x - f.left)] == 0) continue;
                const size_t pixel = size_t(y - f.top) * size_t(width) + size_t(x - f.left);
                // The + 1 steps over the unused X component: pixel 10, plane 2 reads element 10 *
                // 4 + 1 + 2 = 43. Planes above 2 have no bitmap component and get 0.
                const double value = i <= 2 ? bitmap[pixel * 4 + 1 + size_t(i)] / 65535.0 : 0.0;
                uint8_t* d = dst + size_t(y - out.top) * size_t(r->outRowBytes) + size_t(x - out.left) * size_t(bytes);
                // The conversion truncates: a bitmap sample of 32767 becomes 16383 here and 127 in
                // the 8-bit branch. The side plane is copied without scaling, and a plane that is
                // neither colour nor side plane is left as it was.
                if (r->depth == 16) {
                    uint16_t v;
                    if (i == 3 && withSide) std::memcpy(&v, sidePlane.data() + pixel * 2, 2);
                    else if (i < colourPlanes) v = uint16_t(value * 32767.0);
                    else continue;
                    std::memcpy(d, &v, 2);
                } else if (r->depth == 8) {
                    // In 8-bit documents a side sample is one byte, so the pixel number is the
                    // offset; the 16-bit branch doubles it.
                    if (i == 3 && withSide) *d = sidePlane[pixel];
                    else if (i < colourPlanes) *d = uint8_t(value * 255.0);
                }
            }
        if (r->progressProc) r->progressProc(i + 1, planes);
        if (r->abortProc && r->abortProc()) {
            *g.result = userCanceledErr;
            return;
        }
    }
}

}  // namespace vxfilter
