/*
 * Opens raws with LibRaw and turns developed pictures and embedded thumbnails into interleaved
 * ARGB float buffers with alpha 1. The load operations hand back an open handle that the caller
 * closes with libraw_close, and extractData takes such a handle through unpacking, processing and
 * convertRows. Thumbnails take a separate way that needs only their bytes and no handle, so it can
 * run beside a develop: decode to a library image, turn by LibRaw's flip bits, then reduce. Both
 * ways end in a buffer that the caller releases with std::free.
 */
#include <vexa/io/imageio/RawLoader/RawLoader.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <libraw/libraw.h>

#include <vexa/color/ColorTransform.h>
#include <vexa/core/ChannelSteps.h>
#include <vexa/io/ImageReader.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/io/imageio/PlatformAssert.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/ZazeCout.h>

namespace vexa {

namespace {

constexpr int kFatal = -100000;
// 1/65535, the step of a 16-bit sample: 65535 becomes 1.0 and 32768 about 0.5.
constexpr float kFrom16 = 1.5259022e-05f;

// Uses malloc because the buffers are released with std::free by whoever receives them. A failed
// allocation comes back as null, and the callers test for it.
float* allocateARGB(size_t width, size_t height) {
    return static_cast<float*>(std::malloc(width * height * 4 * sizeof(float)));
}

// The thumbnail bytes as a library image: an 8-bit bitmap through the working space, a JPEG
// through the reader's in-memory open. `silent` is set for the JPEG's own failure.
ImagePtr thumbnailImage(const uint8_t* bytes, int length, int format, uint64_t twidth, uint64_t theight, bool& silent) {
    silent = false;
    if (format == LIBRAW_THUMBNAIL_BITMAP) {
        zaze::cout << "THUMBNAIL_BITMAP\n";
        // The bitmap must be packed at three bytes a pixel without row padding: 160 x 120 needs
        // exactly 57600 bytes. The sign is tested first, as a negative length would become huge in
        // the unsigned comparison. This check is what keeps the loop below inside `bytes`.
        if (length < 0 || uint64_t(length) != 3 * twidth * theight || twidth == 0 || theight == 0) {
            zaze::cout << "Thumbnail size mismatch!\n";
            return nullptr;
        }
        const Size size{int(twidth), int(theight)};
        // The bytes are taken as sRGB and scaled from 0..255 to 0..1 in an image of their own,
        // then converted into a second one in the working space.
        ImageData srgb(size, ImageDataColorProfileType_sRGB);
        PixelRGB<float>* p = srgb.data();
        forEachPixel(size.width, size.height, [&](size_t i) {
            p[i].r = float(bytes[3 * i]) * kOneOver255;
            p[i].g = float(bytes[3 * i + 1]) * kOneOver255;
            p[i].b = float(bytes[3 * i + 2]) * kOneOver255;
        });
        auto data = std::make_shared<ImageData>(size, ImageDataColorProfileType_KelvraRGB);
        if (!colorTransformIpp(srgb.data(), data->data(), ImageDataColorProfileType_sRGB,
                               ImageDataColorProfileType_KelvraRGB, ImageDataType_RGB, size))
            return nullptr;
        return std::make_shared<Image>(std::make_shared<const ImageSource>(data, std::make_shared<const ImageMetadata>()));
    }
    if (format == LIBRAW_THUMBNAIL_JPEG) {
        // The limit at 0 keeps a negative length from turning into an enormous size_t.
        const ImageReaderResult r = ImageReader::instance()->open(bytes, size_t(std::max(length, 0)));
        if (r.error != NoError || !r.image) {
            silent = true;
            return nullptr;
        }
        return r.image;
    }
    // Other thumbnail formats end here with `silent` false, so extractThumbnailData logs the
    // failure.
    return nullptr;
}

// The C interface's handle of a LibRaw made here: it is the object's own data, whose parent is
// the object, so libraw_close deletes it as it deletes one from libraw_init.
libraw_data_t* handleOf(std::unique_ptr<LibRaw> raw) { return &raw.release()->imgdata; }

}  // namespace

// The file is opened but not unpacked. On failure the unique_ptr deletes the LibRaw object; on
// success ownership moves to the returned handle.
libraw_data_t* RawLoader::loadDataFromPath(const char* path) {
    if (!path) return nullptr;
    std::unique_ptr<LibRaw> raw = newRawHandle();
    if (openRawFile(*raw, path) != LIBRAW_SUCCESS) return nullptr;
    return handleOf(std::move(raw));
}

libraw_data_t* RawLoader::loadDataFromData(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    std::unique_ptr<LibRaw> raw = newRawHandle();
    // LibRaw reads from this memory later without copying it, so the caller must keep `bytes`
    // alive and unchanged until the handle has finished unpacking.
    if (raw->open_buffer(const_cast<uint8_t*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS) return nullptr;
    return handleOf(std::move(raw));
}

// Expects packed rows of 1 or 3 samples a pixel, which both callers check beforehand, and room for
// 4 * width * height floats in `out`. Each row writes only its own part of the output, so the
// order of the rows does not matter.
void RawLoader::convertRows(const uint16_t* samples, int colors, int width, int height, float* out) {
    forEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            float* o = out + 4 * i;
            o[0] = 1.0f;
            if (colors == 1) {
                // A single grey sample fills all three colours, so later steps need not know about
                // monochrome raws.
                o[1] = o[2] = o[3] = float(samples[i]) * kFrom16;
            } else {
                // Samples advance by `colors` and output by 4: with three colours, pixel 10 reads
                // from sample 30 and writes from float 40.
                const uint16_t* s = samples + size_t(colors) * i;
                o[1] = float(s[0]) * kFrom16;
                o[2] = float(s[1]) * kFrom16;
                o[3] = float(s[2]) * kFrom16;
            }
        }
    });
}

// A null handle raises, while a LibRaw failure returns false with the handle recycled but still
// the caller's to close. The handle's parameters must already ask for 16-bit output, as other
// depths are refused below. The results are written only on success.
bool RawLoader::extractData(libraw_data_t* rawData, uint64_t* width, uint64_t* height, float** data) {
    platformAssert(rawData != nullptr, "NULL != rawData", "vexa/image/io/osx/RawLoader/RawLoader");
    if (libraw_unpack(rawData) < kFatal || libraw_dcraw_process(rawData) < kFatal) {
        libraw_recycle(rawData);
        return false;
    }
    int error = 0;
    libraw_processed_image_t* mem = libraw_dcraw_make_mem_image(rawData, &error);
    if (!mem || error < kFatal || mem->type != LIBRAW_IMAGE_BITMAP || mem->bits != 16 ||
        (mem->colors != 1 && mem->colors != 3)) {
        if (mem) libraw_dcraw_clear_mem(mem);
        libraw_recycle(rawData);
        return false;
    }
    float* out = allocateARGB(mem->width, mem->height);
    if (!out) {
        libraw_dcraw_clear_mem(mem);
        libraw_recycle(rawData);
        return false;
    }
    convertRows(reinterpret_cast<const uint16_t*>(mem->data), mem->colors, mem->width, mem->height, out);
    *width = mem->width;
    *height = mem->height;
    *data = out;
    // The samples lie inside this block, so it is released only after convertRows has read them.
    libraw_dcraw_clear_mem(mem);
    return true;
}

// Takes the source's width and height, not the turned ones. With flip 6 and a 3 x 2 source, pixel
// (0, 0) goes to row 1 by bit 2, then the swap puts it at x 1, y 0: the top right of the 2 x 3
// result, a clockwise quarter turn.
void RawLoader::flipDestination(int flip, int width, int height, int x, int y, int& dx, int& dy) {
    // LibRaw reads output (row, col) from the source after swapping (4), turning rows (2) and
    // mirroring columns (1); each step is its own inverse, so a source pixel goes back in the
    // opposite order.
    int r = y, c = x;
    if (flip & 1) c = width - 1 - c;
    if (flip & 2) r = height - 1 - r;
    if (flip & 4) std::swap(r, c);
    dx = c;
    dy = r;
}

// The three results are set only at the end, so a false return leaves them untouched.
bool RawLoader::extractThumbnailData(const uint8_t* bytes, int length, int format, int flip, uint64_t twidth,
                                     uint64_t theight, uint64_t* width, uint64_t* height, float** pixels,
                                     int preferredWidth) {
    bool silent = false;
    const ImagePtr image = bytes && length > 0 ? thumbnailImage(bytes, length, format, twidth, theight, silent) : nullptr;
    if (!image) {
        if (!silent) zaze::cout << "Cannot load thumbnail\n";
        return false;
    }
    const Size size = image->size();
    const ImageDataPtr data = image->imageData(Size(), Rect(), false);
    if (!data || size.width <= 0 || size.height <= 0) {
        zaze::cout << "Cannot load thumbnail\n";
        return false;
    }
    const int w = data->width(), h = data->height();
    const bool swap = (flip & 4) != 0;
    // Bit 4 exchanges the sides, so rows of the output are `ow` wide; the number of pixels, and so
    // the allocation, is the same either way.
    int ow = swap ? h : w, oh = swap ? w : h;
    float* out = allocateARGB(size_t(w), size_t(h));
    if (!out) return false;
    const PixelRGB<float>* src = data->data();
    // flipDestination sends each source pixel to a different place, so no two rows write the same
    // output pixel, even when they run at the same time.
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            int dx = 0, dy = 0;
            flipDestination(flip & 7, w, h, x, y, dx, dy);
            float* o = out + 4 * (size_t(dy) * size_t(ow) + size_t(dx));
            const PixelRGB<float>& p = src[size_t(y) * size_t(w) + size_t(x)];
            o[0] = 1.0f;
            o[1] = p.r;
            o[2] = p.g;
            o[3] = p.b;
        }
    });
    // Only reduces, and measures the width after turning. The height follows in proportion with a
    // 64-bit product: 1600 x 1200 at 512 gives 384.
    if (preferredWidth > 0 && preferredWidth < ow) {
        const int nh = int(int64_t(oh) * preferredWidth / ow);
        // A very flat picture can round to no height, as 2000 x 3 at 512 does; it then keeps its
        // full size. The same happens when the reduction returns null, so neither case loses the
        // thumbnail.
        if (nh > 0) {
            float* reduced = zaze_downsample_argb(out, ow, oh, preferredWidth, nh);
            if (reduced) {
                // The full-size buffer is freed before the pointer is replaced, so just one buffer
                // is left to hand over.
                std::free(out);
                out = reduced;
                ow = preferredWidth;
                oh = nh;
            }
        }
    }
    *width = uint64_t(ow);
    *height = uint64_t(oh);
    *pixels = out;
    return true;
}

}  // namespace vexa
