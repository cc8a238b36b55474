/*
 * Reads DNG files into pictures with metadata, and answers quick questions about their version and
 * size. A read parses the file's tags first, then has LibRaw unpack and render the sensor data,
 * narrows the picture to its default crop and the opaque part of its mask, and converts the
 * samples to floats in parallel. The tags decide the colour path: with a three-row camera profile
 * the samples go on linear and unbalanced to the raw develop step, otherwise LibRaw's ProPhoto
 * rendering is gamma-encoded and final. Crop and mask are stored unturned, so both are turned by
 * LibRaw's flip before they meet the rendered pixels.
 */
#include <vexa/io/DngReader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <libraw/libraw.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <Platform/DNG/DngInfo.h>
#include <vexa/core/ChannelSteps.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/io/ExifReader.h>
#include <vexa/io/ImageSourceRaw.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/image/model/ImageSource.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/camera_profiles/DngCameraProfiles.h>
#include <vexa/utils/Files/FileUtils.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

constexpr const char* kReadSignature =
    "std::tuple<ImageReaderErrorCode, ImageDataPtr, ImageMetadataPtr> vexa::dngImageRead(std::string)";
constexpr const char* kSizeSignature = "vexa::Size vexa::dngImageGetSize(const std::string &)";

using Result = std::tuple<ImageReaderErrorCode, ImageDataPtr, std::shared_ptr<ImageMetadata>>;

Result failed(ImageReaderErrorCode code) { return {code, nullptr, nullptr}; }

// Testing the smallest component covers them all: {0.5, 1, 0.6} passes, while {0.5, 1, 0} fails,
// as does an empty list.
bool usableNeutral(const std::vector<double>& neutral) {
    if (neutral.empty()) return false;
    return *std::min_element(neutral.begin(), neutral.end()) > std::numeric_limits<double>::min();
}

// The stored mask turned like LibRaw turns the picture.
std::vector<uint8_t> orientMask(const std::vector<uint8_t>& m, int W, int H, int flip) {
    // Flips 5 and 6 are quarter turns, so the output rows are H long. With W = 3, H = 2 and flip
    // 6, the stored pixel (0, 0) lands at (1, 0) and (2, 1) lands at (0, 2). Other flip values
    // than 3, 5 and 6 copy the mask unturned.
    const bool swap = flip == 5 || flip == 6;
    const int OW = swap ? H : W;
    std::vector<uint8_t> out(m.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int ox = x, oy = y;
            if (flip == 3) {
                ox = W - 1 - x;
                oy = H - 1 - y;
            } else if (flip == 6) {
                ox = H - 1 - y;
                oy = x;
            } else if (flip == 5) {
                ox = y;
                oy = W - 1 - x;
            }
            out[size_t(oy) * OW + ox] = m[size_t(y) * W + x];
        }
    return out;
}

// Owns the decoder and the picture rendered from it, so that every early return and exception in
// dngImageRead releases both. The destructor body frees the picture first; the raw member goes
// after it.
struct LibRawHandle {
    std::unique_ptr<LibRaw> raw = newRawHandle();
    libraw_processed_image_t* image = nullptr;
    ~LibRawHandle() {
        if (image) LibRaw::dcraw_clear_mem(image);
    }
};

}  // namespace

bool isDNG(const std::string& path) {
    const std::string ext = getFileExtension(path);
    return ext.size() == 3 && ext == "dng";
}

// A file that can't be accessed throws instead of answering false, so callers can tell it from an
// older or malformed DNG. The test relies on the error text beginning with "cannot".
bool isDNG_greater_equal_14(const std::string& path) {
    if (!isDNG(path)) return false;
    dng::DngInfo info;
    std::string error;
    if (!dng::readDngInfoFile(path, info, error)) {
        if (error.starts_with("cannot")) throw dng::Exception(error);
        return false;
    }
    return info.atLeast14();
}

// Turns a crop given in stored coordinates, where W and H are the stored sides, into coordinates
// of the turned picture. With W = 6000, H = 4000 and flip 6, the crop (10, 20, 5980, 3960) becomes
// (4000 - 20 - 3960, 10, 3960, 5980) = (20, 10, 3960, 5980). A crop that leaves the picture gives
// an empty Rect, which dngImageRead takes as no crop. The sums are 64-bit so that large values
// can't wrap past the check.
Rect orientDngCrop(Rect c, int W, int H, int flip) {
    if (c.x < 0 || c.y < 0 || c.width < 0 || c.height < 0 || int64_t(c.x) + c.width > W ||
        int64_t(c.y) + c.height > H)
        return Rect();
    switch (flip) {
        case 3: return Rect(W - c.x - c.width, H - c.y - c.height, c.width, c.height);
        case 5: return Rect(c.y, W - c.x - c.width, c.height, c.width);
        case 6: return Rect(H - c.y - c.height, c.x, c.height, c.width);
        default: return c;
    }
}

Rect findOpaqueCrop(const uint8_t* M, int W, int H) {
    if (!M || W <= 0 || H <= 0) return Rect();
    std::vector<int> start(size_t(H), 0), end(size_t(H), 0);
    for (int i = 0; i < H; ++i) {
        const uint8_t* row = M + size_t(i) * W;
        for (int j = 0; j < W; ++j) {
            if (row[j] != 255) {
                if (j == 0)
                    start[i] = 0;
                else if (j - 1 == start[i])
                    start[i] = j;
                else if (end[i] == 0)
                    end[i] = j;
            } else if (j == W - 1 && end[i] == 0) {
                end[i] = j;
            }
        }
    }
    // A band of rows bounds its rectangle by all of its rows, not only the first and last: a
    // row inside that is narrower (or has no opaque run at all) would otherwise fall into it.
    uint64_t best = 0;
    Rect rect;
    for (int i = 0; i < H; ++i) {
        if (end[i] == 0) continue;
        int left = start[i], right = end[i];
        // As the band grows, left only rises and right only falls, so once they meet no deeper
        // band from row i can have any width and the scan stops.
        for (int k = i; k < H; ++k) {
            if (end[k] == 0) break;
            left = std::max(left, start[k]);
            right = std::min(right, end[k]);
            if (right - left <= 0) break;
            const uint64_t area = uint64_t(right - left) * uint64_t(k - i);
            if (area > best) {
                best = area;
                rect = Rect(left, i, right - left, k - i);
            }
        }
    }
    return rect;
}

// Builds the metadata that stands when the picture doesn't go through the profile; otherwise
// dngImageRead replaces the profile data and the white balance set here. The neutral must have as
// many components as the colour matrix has rows, since the two are combined to find the white
// point.
std::shared_ptr<ImageMetadata> imageMetadata(std::string path, const dng::DngInfo& negative) {
    std::shared_ptr<ImageMetadata> m = createImageMetadata(path);
    if (!m) {
        // Without a readable EXIF block the file still has its own tags to offer.
        m = std::make_shared<ImageMetadata>();
        m->exif.extension = getFileExtension(path);
    }
    m->exif.isDng = true;
    m->exif.isRaw = false;
    // A zero or missing as-shot white counts as none: the file then keeps the white of its record.
    const std::vector<double>& white = negative.asShotNeutral;
    if (std::shared_ptr<DCPData::profile_t> profile = dcpDataProfileFromNegative(negative);
        profile && usableNeutral(white) && int(white.size()) == profile->colorMatrix1.rows()) {
        dng::Vector neutral(int(white.size()));
        for (size_t i = 0; i < white.size(); ++i) neutral[int(i)] = white[i];
        auto dcp = std::make_shared<DCPData>(profile, nullptr);
        m->exif.dcpData = dcp;
        const dng::XYCoord xy = dcp->neutralToXY(neutral);
        zaze_temperature_tint_from_xy(float(xy.x), float(xy.y), &m->exif.WBTemperature, &m->exif.WBTint);
    }
    return m;
}

// Exceptions are caught and logged here and come back as ReadFailed, with null picture and
// metadata. The tags are read before LibRaw opens the file because they choose its rendering
// parameters.
Result dngImageRead(std::string path) {
    try {
        dng::DngInfo info;
        std::string error;
        if (!dng::readDngInfoFile(path, info, error) || !info.isValidDng()) {
            // The parser's message text separates a file that could not be accessed (ReadFailed)
            // from one that is not a usable DNG (UnsupportedFile).
            if (error.starts_with("cannot") || error.find("regular file") != std::string::npos) {
                writeDiagnosticAs(kReadSignature, "DNG Error: " + error);
                return failed(ReadFailed);
            }
            writeDiagnosticAs(kReadSignature, "DNG Error: Bad Format");
            return failed(UnsupportedFile);
        }

        // A file with its own camera profile develops through it, as raws do: LibRaw linearises,
        // demosaics and balances in the camera's colours, the profile's matrices, maps, look
        // table and tone curve do the rest. Without one, LibRaw's matrix to ProPhoto is all.
        const std::shared_ptr<DCPData::profile_t> profile = dcpDataProfileFromNegative(info);
        // The picture handed to the profile has three channels, so a profile whose matrix has
        // another number of rows is passed over for LibRaw's own ProPhoto conversion.
        const bool developed = profile && profile->colorMatrix1.rows() == 3;
        LibRawHandle h;
        int rc = openRawFile(*h.raw, path);
        // Each stage runs only if the one before succeeded, so rc still holds the first failure
        // when it is reported.
        if (rc == LIBRAW_SUCCESS) rc = h.raw->unpack();
        if (rc == LIBRAW_SUCCESS) {
            auto& p = h.raw->imgdata.params;
            p.output_color = developed ? 0 : 4;  // the camera's own colours, or ProPhoto primaries
            // Linear output without automatic brightening keeps the samples proportional to the
            // light. The balance can then be divided out again below, and gamma is applied once,
            // by encode.
            p.gamm[0] = p.gamm[1] = 1.0;
            p.output_bps = 16;
            p.no_auto_bright = 1;
            p.highlight = 0;
            // A zero or missing as-shot white renders with the decoder's daylight white instead.
            p.use_camera_wb = usableNeutral(info.asShotNeutral) ? 1 : 0;
            p.use_camera_matrix = 1;
            rc = h.raw->dcraw_process();
        }
        if (rc == LIBRAW_SUCCESS) h.image = h.raw->dcraw_make_mem_image(&rc);
        if (rc != LIBRAW_SUCCESS || !h.image) {
            writeDiagnosticAs(kReadSignature, std::string("DNG Error: ") + libraw_strerror(rc) + " (" + path + ")");
            return failed(ReadFailed);
        }
        const libraw_processed_image_t& img = *h.image;
        // The samples are read below as uint16_t with a stride of one or three, so any other
        // layout is refused.
        if (img.type != LIBRAW_IMAGE_BITMAP || img.bits != 16 || (img.colors != 3 && img.colors != 1) ||
            img.width == 0 || img.height == 0) {
            writeDiagnosticAs(kReadSignature, "DNG Error: unsupported rendered picture (" + path + ")");
            return failed(ReadFailed);
        }
        // W and H are the sides after LibRaw's turn, storedW and storedH those before it; for a
        // quarter turn they are swapped.
        const int W = img.width, H = img.height;
        const int storedW = h.raw->imgdata.sizes.width, storedH = h.raw->imgdata.sizes.height;
        const int flip = h.raw->imgdata.sizes.flip;

        // The default crop, then within it the opaque part of a panorama.
        Rect crop = orientDngCrop(cropRectForDngAtPath(path), storedW, storedH, flip);
        // Falls back to the whole picture when the crop is empty or doesn't fit the rendered
        // sides, because the copy loop below indexes by it unchecked.
        if (crop.width <= 0 || crop.height <= 0 || crop.x + crop.width > W || crop.y + crop.height > H)
            crop = Rect(0, 0, W, H);
        if (info.maskDirectory != 0) {
            std::vector<uint8_t> mask;
            if (!dng::readTransparencyMaskFile(path, info, mask, error)) {
                writeDiagnosticAs(kReadSignature, "transparency mask unused: " + error);
            } else {
                int mw = int(info.maskWidth), mh = int(info.maskHeight);
                // A mask covering the whole sensor is cut to the active area, stored as top, left,
                // bottom, right. For {16, 32, 4016, 6032} the cut is 6000 x 4000 and its first row
                // comes from mask row 16, column 32.
                if (info.hasActiveArea && mw == int(info.rawWidth) && mh == int(info.rawHeight)) {
                    const int top = int(info.activeArea[0]), left = int(info.activeArea[1]);
                    const int aw = int(info.activeArea[3]) - left, ah = int(info.activeArea[2]) - top;
                    std::vector<uint8_t> cut(size_t(aw) * ah);
                    for (int y = 0; y < ah; ++y)
                        std::memcpy(&cut[size_t(y) * aw], &mask[size_t(y + top) * mw + left], size_t(aw));
                    mask.swap(cut);
                    mw = aw;
                    mh = ah;
                }
                // The turned mask is addressed with the picture's W below, so its unturned sides
                // have to equal the stored ones. A mask that can't be used is only logged; the
                // read goes on with the default crop.
                if (mw != storedW || mh != storedH) {
                    writeDiagnosticAs(kReadSignature, "transparency mask unused: its size differs from the picture's");
                } else {
                    const std::vector<uint8_t> upright = orientMask(mask, mw, mh, flip);
                    // Searching only inside the crop keeps the opaque rectangle within it. The
                    // result is relative to the crop, hence the offsets added below, and an empty
                    // one leaves the crop as it was.
                    std::vector<uint8_t> inCrop(size_t(crop.width) * crop.height);
                    for (int y = 0; y < crop.height; ++y)
                        std::memcpy(&inCrop[size_t(y) * crop.width], &upright[size_t(y + crop.y) * W + crop.x],
                                    size_t(crop.width));
                    const Rect opaque = findOpaqueCrop(inCrop.data(), crop.width, crop.height);
                    if (opaque.width > 0 && opaque.height > 0)
                        crop = Rect(crop.x + opaque.x, crop.y + opaque.y, opaque.width, opaque.height);
                }
            }
        }

        // LibRaw balanced the camera's colours (clipping each at white, so that clipped areas are
        // neutral); the profile takes them unbalanced, with the balance as the shot's neutral.
        // A monochrome picture has no colours for the profile: LibRaw's rendering is all.
        const bool throughProfile = developed && img.colors == 3;
        // Reciprocals of LibRaw's white balance multipliers. For pre_mul {2, 1, 1.5} they are
        // {0.5, 1, 0.667}, so a full-scale red sample becomes 0.5. A multiplier that is not
        // positive leaves its channel alone, and without the profile all three stay 1, so the
        // multiplication below changes nothing.
        float unbalance[3] = {1, 1, 1};
        if (throughProfile)
            for (int c = 0; c < 3; ++c)
                if (h.raw->imgdata.color.pre_mul[c] > 0) unbalance[c] = 1.0f / h.raw->imgdata.color.pre_mul[c];
        auto out = std::make_shared<ImageData>(Size(crop.width, crop.height), ImageDataColorProfileType_KelvraRGB);
        const auto* samples = reinterpret_cast<const uint16_t*>(img.data);
        const int colors = img.colors;
        // Samples bound for the profile stay linear for applyRawDevelop; the others get their
        // gamma here, as no later step does it.
        auto encode = [throughProfile](float v) { return throughProfile ? v : apply_gamma(v); };
        PixelRGB<float>* px = out->data();
        // Each task writes only its own output rows, so the loop needs no locking.
        loops::parallelFor(
            tbb::blocked_range<size_t>(0, size_t(crop.height), 1),
            [&](const tbb::blocked_range<size_t>& rows) {
                for (size_t y = rows.begin(); y != rows.end(); ++y) {
                    // Rows are W pixels long in the source but crop.width in the output. With W =
                    // 4000, three colours and a crop at (10, 20), output row 0 starts at sample
                    // (20 * 4000 + 10) * 3 = 240030.
                    const uint16_t* s = samples + ((y + size_t(crop.y)) * size_t(W) + size_t(crop.x)) * colors;
                    PixelRGB<float>* d = px + y * size_t(crop.width);
                    for (int x = 0; x < crop.width; ++x, s += colors) {
                        const float r = encode(float(s[0]) * kOneOver65535 * unbalance[0]);
                        d[x] = colors == 3 ? PixelRGB<float>{r, encode(float(s[1]) * kOneOver65535 * unbalance[1]),
                                                             encode(float(s[2]) * kOneOver65535 * unbalance[2])}
                                           : PixelRGB<float>{r, r, r};
                    }
                }
            },
            tbb::auto_partitioner());
        std::shared_ptr<ImageMetadata> metadata = imageMetadata(path, info);
        if (throughProfile) {
            // Scales the neutral so that its largest component is 1. The reciprocals serve as the
            // shot's neutral because they are what a grey subject measures once the balance is
            // taken out.
            const float most = std::max({unbalance[0], unbalance[1], unbalance[2]});
            const dng::Vector neutral{unbalance[0] / most, unbalance[1] / most, unbalance[2] / most};
            // The file's analog balance is part of its colour matrices, as on the raw road.
            const float* analog = h.raw->imgdata.color.dng_levels.analogbalance;
            const dng::Vector balance{analog[0], analog[1], analog[2], analog[3]};
            auto dcp = std::make_shared<DCPData>(profile, &balance);
            const dng::XYCoord xy = dcp->neutralToXY(neutral);
            zaze_temperature_tint_from_xy(float(xy.x), float(xy.y), &metadata->exif.WBTemperature,
                                          &metadata->exif.WBTint);
            // Set before applyRawDevelop, which develops the picture in place from this exif
            // record. It replaces the profile data from imageMetadata, which was built without the
            // analog balance.
            metadata->exif.dcpData = dcp;
            metadata->exif.baselineExposure = float(info.baselineExposure);
            ImageSourceRaw::applyRawDevelop(out, metadata->exif, false);
            // The road's pictures keep to [0, 1], out-of-gamut colours and overexposure included.
            PixelRGB<float>* p = out->data();
            forEachPixel(out->width(), out->height(), [p](size_t i) {
                p[i] = {std::clamp(p[i].r, 0.0f, 1.0f), std::clamp(p[i].g, 0.0f, 1.0f), std::clamp(p[i].b, 0.0f, 1.0f)};
            });
        }
        return {NoError, out, metadata};
    } catch (const dng::Exception& e) {
        writeDiagnosticAs(kReadSignature, std::string("DNG Error: ") + e.what());
    } catch (const std::exception& e) {
        writeDiagnosticAs(kReadSignature, std::string("DNG Error: ") + e.what());
    } catch (...) {
        writeDiagnosticAs(kReadSignature, "DNG Unknown Error");
    }
    return failed(ReadFailed);
}

// On failure the caller's image is left untouched and only the code tells what happened.
ImageReaderErrorCode dngImageRead(std::string path, std::shared_ptr<Image>& image) {
    auto [code, data, metadata] = dngImageRead(std::move(path));
    if (code == NoError)
        image = std::make_shared<Image>(std::make_shared<const ImageSource>(std::move(data), std::move(metadata)));
    return code;
}

Size dngImageGetSize(const std::string& path) { return dngImageGetSize(path, std::vector<uint8_t>()); }

// Takes the tags from bytes when there are any, else from the file at path. The size is that of
// the raw data, without the default crop or mask, so it can be larger than the picture
// dngImageRead returns. An empty Size means failure.
Size dngImageGetSize(const std::string& path, const std::vector<uint8_t>& bytes) {
    dng::DngInfo info;
    std::string error;
    const bool read = bytes.empty() ? dng::readDngInfoFile(path, info, error)
                                    : dng::readDngInfo(bytes.data(), bytes.size(), info, error);
    if (!read) {
        // Only access failures are logged; a file that is merely malformed gives an empty Size
        // silently.
        if (error.starts_with("cannot") || error.find("regular file") != std::string::npos)
            writeDiagnosticAs(kSizeSignature, "DNG Error: " + error);
        return Size();
    }
    // Sides beyond the int range would turn negative in the casts below.
    if (!info.isValidDng() || info.rawWidth > uint32_t(std::numeric_limits<int>::max()) ||
        info.rawHeight > uint32_t(std::numeric_limits<int>::max()))
        return Size();
    const int w = int(info.rawWidth), h = int(info.rawHeight);
    // Orientations 5 to 8 include a quarter turn, so 6000 x 4000 with orientation 6 is reported as
    // 4000 x 6000.
    return info.orientation >= 5 ? Size(h, w) : Size(w, h);
}

}  // namespace vexa
