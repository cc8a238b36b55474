/*
 * Decodes raster files into working-space pictures and encodes pictures back to files. openImage
 * tries three roads in order: the float decoders, the direct JPEG decoder for full-size requests,
 * then ImageMagick under its pixel-cache lock. Each road turns the picture by its EXIF orientation
 * and wraps it with its metadata through finishedImage. The writers find a coder by extension and
 * encode into a memory blob inside encodeToFile, which then puts the finished bytes in place.
 * Float EXR and HDR output goes to separate writers in builds that would clip it.
 */
#include <vexa/io/ImageMagickReader.h>
#include <Platform/Files/InputFile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/io/DirectJpeg.h>
#include <vexa/io/ExifReader.h>
#include <vexa/io/FileIdentity.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/io/HdrReaders.h>
#include <vexa/io/HdrWriters.h>
#include <vexa/image/model/ImageReaderTypes.h>
#include <vexa/io/MagickAdapter.h>
#include <vexa/io/PixelBudget.h>
#include <vexa/io/WorkingSpace.h>

#include <Platform/ImageIO/PngChunks.h>
#include <vexa/utils/Files/SafeWrite.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/TuningTree.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

// Answers -1 when there is no EXIF data, no orientation tag or a tag without a value.
// applyOrientation and upright both leave the picture as it is for -1, as they do for 1 and for
// values above 8.
int exifOrientation(const ImageMetadata& meta) {
    if (!meta.exifData || meta.exifData->empty()) return -1;
    Exiv2::ExifData copy = *meta.exifData;
    auto it = copy.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return it != copy.end() && it->count() > 0 ? int(it->toLong(0)) : -1;
}

// Builds the EXIF orientations from one vertical mirror and clockwise turns, with the mirror
// first. For 5, the pixel at (x, y) of a picture H high goes to (x, H-1-y) by the flip and to (y,
// x) by the quarter turn, which swaps rows and columns; turning first would give orientation 7
// instead.
void applyOrientation(Magick::Image& image, int orientation) {
    switch (orientation) {
        case 2: image.flip(); image.rotate(180); break;
        case 3: image.rotate(180); break;
        case 4: image.flip(); break;
        case 5: image.flip(); image.rotate(90); break;
        case 6: image.rotate(90); break;
        case 7: image.flip(); image.rotate(270); break;
        case 8: image.rotate(270); break;
        default: break;
    }
}

bool hashRequested() { return settings().get<bool>("calculate_file_hash", false); }

// The requested size with a -1 side derived from the aspect ratio; empty (reported) when the
// result is not a usable size.
Size scaledSize(Size size, int width, int height) {
    // A 4000x3000 picture asked for at (800, -1) gets a height of 3000 * 800 / 4000 = 600. The
    // product is taken in 64 bits, as two large sides can pass the int range. The division can
    // also end at 0: a 4000x3 strip at width 100 gives 300 / 4000 = 0 and is turned down.
    int w = size.width, h = size.height;
    if (w == -1) w = int(int64_t(width) * h / height);
    if (h == -1) h = int(int64_t(height) * w / width);
    if (w > 0 && h > 0) return {w, h};
    writeDiagnosticf(std::source_location::current(), "requested size %dx%d is not usable", size.width, size.height);
    return {};
}

// Last step of the three reading roads. The properties go in before the picture source takes over
// the metadata; the hash is added only when the calculate_file_hash setting is on.
std::shared_ptr<Image> finishedImage(const std::string& path, ImageDataPtr data, std::shared_ptr<ImageMetadata> meta) {
    if (hashRequested()) meta->properties.put("file_hash", calculateFileHash(path));
    meta->properties.put("file_id", getFileID(path));
    return std::make_shared<Image>(std::make_shared<const ImageSource>(std::move(data), std::move(meta)));
}

// Gives an empty record in place of a null one, so the callers can dereference the result without
// a check.
std::shared_ptr<ImageMetadata> metadataOf(const std::string& path) {
    std::shared_ptr<ImageMetadata> meta = createImageMetadata(path);
    return meta ? meta : std::make_shared<ImageMetadata>();
}

// Turns a decoded picture as its EXIF orientation says, by the same moves as applyOrientation.
ImageDataPtr upright(ImageDataPtr data, const ImageMetadata& meta) {
    const int orientation = exifOrientation(meta);
    return orientation >= 2 && orientation <= 8 ? orientedCopy(*data, orientation) : data;
}

// A full-size JPEG libjpeg reads as ImageMagick would, without ImageMagick's lock; false leaves
// the file to ImageMagick. With `codes`, a picture the tables take comes back there (see
// ImageReaderOpenFlag_EightBitCodes), and the image holds only the metadata.
bool openJpegDirectly(const std::string& path, bool eightBitTables, std::shared_ptr<EightBitPicture>* codes,
                      std::shared_ptr<Image>& opened, int& code) {
    ImageDataPtr data;
    try {
        // Returning true means the matter is settled, with the outcome in `code`, even when that
        // is a failure: a picture over the limit is not handed on to ImageMagick for a second try.
        // An exception ends the same way, as ReadFailed.
        switch (decodeJpegDirectly(path, ImageDataColorProfileType_sRGB, data, eightBitTables, codes)) {
            case DirectJpegOutcome::NotHandled: return false;
            case DirectJpegOutcome::TooLarge: code = InvalidSize; return true;
            case DirectJpegOutcome::Decoded: break;
        }
        const std::shared_ptr<ImageMetadata> meta = metadataOf(path);
        if (codes && *codes) {
            // Turned as the floats would be: each pixel's floats depend on its own codes alone.
            const int orientation = exifOrientation(*meta);
            if (orientation >= 2 && orientation <= 8) (*codes)->codes = orientedCopy(*(*codes)->codes, orientation);
            data = std::make_shared<ImageData>(Size(), ImageDataColorProfileType_KelvraRGB);
        } else {
            data = upright(std::move(data), *meta);
        }
        opened = finishedImage(path, std::move(data), meta);
        code = opened ? NoError : ReadFailed;
    } catch (const std::exception& e) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
        code = ReadFailed;
    }
    return true;
}

// EXR and Radiance keep their values above 1 through the float decoders; sizing, orientation
// and metadata follow the same steps as the ImageMagick road.
int openHighDynamicRange(const std::string& path, Size size, std::shared_ptr<Image>& opened) {
    ImageDataPtr data;
    if (const ImageReaderErrorCode code = readHighDynamicRange(path, data); code != NoError) return code;
    try {
        if (!size.isEmpty()) {
            const Size to = scaledSize(size, data->width(), data->height());
            if (to.isEmpty()) return InvalidSize;
            data = data->resize(to, Rect(), true);
            if (!data) return ReadFailed;
        }
        std::shared_ptr<ImageMetadata> meta = metadataOf(path);
        data = upright(std::move(data), *meta);
        data = workingSpaceFromLinear(*data);
        if (!data) return ReadFailed;  // reported by the colour transform
        opened = finishedImage(path, std::move(data), std::move(meta));
    } catch (const std::exception& e) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
        return ReadFailed;
    }
    return opened ? NoError : ReadFailed;
}

// Values are limited to [0, 1] before quantising: a bare truncation of 1.2 × 65535 wraps to a
// dark value.
template <typename T>
std::vector<T> quantise(const ImageData& image, float scale) {
    std::vector<T> out(size_t(image.area()) * 3);
    // The pixels are read as one run of floats, r, g, b, r, g, b, so PixelRGB<float> must stay
    // three floats without padding.
    const float* src = &image.data()->r;
    loops::parallelFor(tbb::blocked_range<size_t>(0, size_t(image.height()), 1), [&](const tbb::blocked_range<size_t>& r) {
        const size_t n = size_t(image.width()) * 3;
        // Row y owns the samples from y * n up to (y + 1) * n, so the parallel ranges never write
        // the same element.
        for (size_t y = r.begin(); y != r.end(); ++y)
            for (size_t i = y * n; i < (y + 1) * n; ++i) {
                const float v = src[i];
                // NaN is the one value not equal to itself and becomes 0 here, because clamp would
                // let it through and its conversion to an integer is undefined. The scaled value
                // is cut, not rounded: 0.5 * 255 = 127.5 is stored as 127, and 1.0 as 255.
                out[i] = T(std::clamp(v == v ? v : 0.0f, 0.0f, 1.0f) * scale);
            }
    });
    return out;
}

Magick::Image magickFrom(const ImageData& image, bool sixteen) {
    if (sixteen) {
        const auto px = quantise<uint16_t>(image, 65535.0f);
        Magick::Image out(size_t(image.width()), size_t(image.height()), "RGB", Magick::ShortPixel, px.data());
        out.depth(16);
        return out;
    }
    const auto px = quantise<uint8_t>(image, 255.0f);
    Magick::Image out(size_t(image.width()), size_t(image.height()), "RGB", Magick::CharPixel, px.data());
    out.depth(8);
    return out;
}

// The coder for the target's extension, named explicitly so that ImageMagick takes the file
// name as it stands: no "%d" scene template, no "coder:" prefix, no guess from the name.
// Empty (reported) for an extension we have no writer for.
std::string writerFormat(const std::string& path, const std::source_location& where) {
    static const std::map<std::string, std::string> formats = {
        {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"jpe", "JPEG"}, {"tif", "TIFF"}, {"tiff", "TIFF"},
        {"png", "PNG"},  {"bmp", "BMP"},   {"psd", "PSD"},  {"jp2", "JP2"},  {"webp", "WEBP"},
        {"gif", "GIF"},  {"exr", "EXR"},   {"hdr", "HDR"}};
    const std::string ext = getFileExtension(path);
    const auto it = formats.find(ext);
    if (it != formats.end()) return it->second;
    writeDiagnosticf(where, "no writer for the file type \"%s\": %s", ext.c_str(), path.c_str());
    return {};
}

// Encodes in memory and puts the bytes in place through the safe write.
bool writeEncoded(const Magick::Blob& blob, const std::string& path, const std::source_location& where) {
    std::string error;
    if (writeFileSafely(path, blob.data(), blob.length(), error)) return true;
    writeDiagnostic(error, where);
    return false;
}

// Runs `encode`, which fills the blob (false: it failed and said so), under the pixel-cache
// lock, then writes the bytes as above. An exception of the encoder is reported for `where`.
template <typename Encode>
bool encodeToFile(const std::string& path, const std::source_location& where, Encode&& encode) {
    // The lock is held to the end of the function, through the encoder's work and the write to
    // disk. The blob is complete before the target path is touched, so an encoder that throws or
    // returns false leaves an existing file alone.
    auto cacheLock = magick::exclusive();
    Magick::Blob blob;
    try {
        if (!encode(blob)) return false;
    } catch (const std::exception& e) {
        writeDiagnosticf(where, "%s: %s", path.c_str(), e.what());
        return false;
    }
    return writeEncoded(blob, path, where);
}

bool usable(const ImageDataPtrConst& image, const std::source_location& where) {
    if (image && image->width() > 0 && image->height() > 0) return true;
    writeDiagnostic("image is empty", where);
    return false;
}

}  // namespace

bool getStandartProfile(const std::string& path) {
    const std::string ext = getFileExtension(path);
    return ext == "exr" || ext == "hdr";
}

int ImageMagickReader::openImage(const std::string& path, Size size, ImageReaderOpenFlag flags) {
    // Every decoder below opens the path itself; a FIFO would hold each of them for ever.
    if (!files::isReadableRegularFile(path)) {
        writeDiagnosticf(std::source_location::current(), "%s cannot be read: %s", path.c_str(),
                         errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return ReadFailed;
    }
    if (readsHighDynamicRangeDirectly(path)) return openHighDynamicRange(path, size, openedImage);
    const bool tables = (flags & ImageReaderOpenFlag_EightBitTables) != ImageReaderOpenFlag_None;
    const bool keepCodes = tables && (flags & ImageReaderOpenFlag_EightBitCodes) != ImageReaderOpenFlag_None;
    eightBit.reset();
    // The direct decoder gives the full size, so a request with a size goes on to ImageMagick,
    // which scales. When the decoder answers true, its code is final, success or not.
    if (int code = NoError; size.isEmpty() && directJpegDecoding() &&
                            openJpegDirectly(path, tables, keepCodes ? &eightBit : nullptr, openedImage, code)) {
        // A read can fail after the codes were filled, for example when the metadata step throws;
        // getOpenedCodes must not return the picture of a failed read.
        if (code != NoError) eightBit.reset();
        return code;
    }
    if (const std::string why = imageio::pngFileChunkPastEnd(path); !why.empty()) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), why.c_str());
        return UnsupportedFile;
    }
    magick::initialize();
    // Taken before the first Magick image is created and held across ping, read and the export of
    // the samples. The colour branch below gives it up early; the grey branch keeps it until the
    // return.
    auto cacheLock = magick::exclusive();
    // The header's size first: a forged one must not make the decoder take gigabytes.
    {
        // The inner block ends the probe's life before the real decode starts. A ping that fails
        // does not stop the read, because the decode below has its own error handling and picks
        // the error code.
        Magick::Image probe;
        std::string error;
        if (magick::ping(probe, path, error) && probe.isValid() &&
            !withinPixelBudget(int64_t(probe.columns()), int64_t(probe.rows()))) {
            writeDiagnosticf(std::source_location::current(), "%s: %zux%zu pixels exceed the budget of %llu",
                             path.c_str(), size_t(probe.columns()), size_t(probe.rows()),
                             (unsigned long long)pixelBudget());
            return InvalidSize;
        }
    }
    Magick::Image image;
    // The handlers go from the most derived class to the base: a corrupt-image warning is also a
    // Warning, a Warning is also an Exception, and that is a std::exception, so a base placed
    // earlier would swallow the cases after it. Both kinds of warning go on with the pixels that
    // were read.
    try {
        image.read(path);
    } catch (const Magick::WarningCorruptImage& w) {
        // A cut-short or damaged file still gives a picture; its missing part is filled in.
        writeDiagnosticf(std::source_location::current(), "%s is damaged, the picture may be incomplete: %s",
                         path.c_str(), w.what());
    } catch (const Magick::Warning& w) {
        LogWarning("ImageMagick: %s: %s", path.c_str(), w.what());
    } catch (const Magick::Exception& e) {
        // Running out of pixel cache is no verdict on the file.
        if (std::string(e.what()).find("cache resources exhausted") != std::string::npos) {
            writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
            return ReadFailed;
        }
        // An error that mentions MakerNote concerns camera metadata, not pixels, so it is logged
        // and the read goes on. The test for an empty picture below catches the case where nothing
        // was decoded.
        if (std::string(e.what()).find("MakerNote") == std::string::npos) {
            writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
            return UnsupportedFile;
        }
        LogWarning("ImageMagick: %s: %s", path.c_str(), e.what());
    } catch (const std::exception& e) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
        return UnsupportedFile;
    }
    // An accepted warning can still leave no picture behind.
    if (image.columns() == 0 || image.rows() == 0) {
        writeDiagnosticf(std::source_location::current(), "%s: no picture in the file", path.c_str());
        return UnsupportedFile;
    }

    try {
        int width = int(image.columns()), height = int(image.rows());
        // A side beyond the int range can show up as a negative number: 3000000000 columns become
        // -1294967296.
        if (width < 0 || height < 0) return InvalidSize;
        if (!size.isEmpty()) {
            const Size to = scaledSize(size, width, height);
            if (to.isEmpty()) return InvalidSize;
            Magick::Geometry geometry{size_t(to.width), size_t(to.height)};
            // Asks for exactly these sides, as the "!" of a geometry string does. Without it
            // ImageMagick would fit the picture inside the box by its own proportions, which can
            // miss the size worked out above.
            geometry.aspect(true);
            image.scale(geometry);
        }

        const std::shared_ptr<ImageMetadata> meta = metadataOf(path);
        // Turning comes before the sides are read again, because orientations 5 to 8 swap width
        // and height and the ImageData must have the turned size.
        applyOrientation(image, exifOrientation(*meta));

        magick::toThreeChannels(image);
        width = int(image.columns());
        height = int(image.rows());
        const Size decoded(width, height);

        ImageDataPtr data;
        // After toThreeChannels a single channel means a grey picture: one sample per pixel is
        // exported and repeated in r, g and b. No profile conversion takes place on this branch.
        if (magick::channelCount(image) == 1) {
            const auto grey = magick::pixels16(image, "R");
            data = std::make_shared<ImageData>(decoded, ImageDataColorProfileType_KelvraRGB);
            PixelRGB<float>* px = data->data();
            for (size_t i = 0; i < grey.size(); ++i) {
                // The factor is 1 / 65535, so 65535 becomes 1 and 32768 about 0.5.
                const float v = grey[i] * 1.5259022e-05f;
                px[i] = {v, v, v};
            }
        } else {
            // Samples and profile are copied out while the lock is held and the image still has
            // them; after the unlock only these copies are used.
            const auto rgb = magick::pixels16(image, "RGB");
            const Magick::Blob icc = magick::iccProfile(image);
            const auto* iccBytes = static_cast<const uint8_t*>(icc.data());
            const std::vector<uint8_t> profile(iccBytes, iccBytes + icc.length());
            image = Magick::Image();  // the samples are out: let the next decode have the cache
            cacheLock.unlock();
            // Runs without the lock, so another thread can decode meanwhile. The last argument is
            // the colour space that goes with the format, linear for EXR and HDR and sRGB for the
            // rest.
            data = workingSpaceFrom16(rgb.data(), decoded, profile,
                                      getStandartProfile(path) ? ImageDataColorProfileType_LinearSRGB
                                                               : ImageDataColorProfileType_sRGB);
        }

        openedImage = finishedImage(path, std::move(data), std::move(meta));
    } catch (const std::exception& e) {
        writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
        return ReadFailed;
    }
    return openedImage ? NoError : ReadFailed;
}

bool ImageMagickReader::writeImageToFile(ImageDataPtrConst image, const std::string& path) {
    if (!usable(image, std::source_location::current())) return false;
    const std::string format = writerFormat(path, std::source_location::current());
    if (format.empty()) return false;
    magick::initialize();
    return encodeToFile(path, std::source_location::current(), [&](Magick::Blob& blob) {
        Magick::Image out = magickFrom(*image, true);
        out.magick(format);
        out.write(&blob);
        return true;
    });
}

bool ImageMagickReader::writeImageToFile(ImageDataPtrConst image, std::shared_ptr<ExportParameters> params) {
    if (!usable(image, std::source_location::current()) || !params) return false;
    const std::string format = writerFormat(params->outputPath, std::source_location::current());
    if (format.empty()) return false;
    magick::initialize();
    const bool sixteen = params->bitDepth == 16;

    // With keepSourceProfile the profile is taken from sourcePath; a source that cannot be pinged
    // and one without a profile both end with the working space's own. The choice is used twice
    // below, as the target of the colour conversion and as the tag in the file, and the two must
    // agree.
    std::vector<uint8_t> profile;
    if (params->keepSourceProfile) {
        Magick::Image source;
        if (std::string error; magick::ping(source, params->sourcePath, error)) {
            const Magick::Blob blob = magick::iccProfile(source);
            const auto* b = static_cast<const uint8_t*>(blob.data());
            profile.assign(b, b + blob.length());
        } else {
            LogWarning("No profile from %s for %s (%s); KelvraRGB's is embedded", params->sourcePath.c_str(),
                       params->outputPath.c_str(), error.c_str());
        }
        if (profile.empty()) profile = builtinProfile(ImageDataColorProfileType_KelvraRGB);
    } else {
        profile = builtinProfile(params->colorProfile);
    }

    // An unwritable path or a full disk: reported there, and the old file stays as it was.
    return encodeToFile(params->outputPath, std::source_location::current(), [&](Magick::Blob& blob) {
        Magick::Image out;
        // Working-space pictures going to sRGB take a shortcut from floats to the integers of the
        // target depth. Other pairs, and exports that keep the source's profile, go through float
        // pixels in convertedCopy and are quantised by magickFrom.
        if (!params->keepSourceProfile && params->colorProfile == ImageDataColorProfileType_sRGB &&
            image->colorProfileType() == ImageDataColorProfileType_KelvraRGB) {
            const Size size = image->size();
            // The integer samples of the target depth, straight from the working space.
            auto transformed = [&](auto pixel, Magick::StorageType storage) {
                std::vector<decltype(pixel)> px(size_t(image->area()));
                if (!colorTransformIpp(image->data(), px.data(), ImageDataColorProfileType_KelvraRGB,
                                       ImageDataColorProfileType_sRGB, ImageDataType_RGB, size))
                    return false;
                out = Magick::Image(size_t(size.width), size_t(size.height), "RGB", storage, px.data());
                return true;
            };
            if (!(sixteen ? transformed(PixelRGB_16{}, Magick::ShortPixel) : transformed(PixelRGB_8{}, Magick::CharPixel)))
                return false;
        } else {
            const ImageDataPtr converted =
                convertedCopy(*image, builtinProfile(image->colorProfileType()), profile, params->colorProfile);
            if (!converted) return false;  // reported by the transform
            out = magickFrom(*converted, sixteen);
        }
        out.depth(sixteen ? 16 : 8);
        SetAdditionalExportParams(out, params);
        out.type(Magick::TrueColorType);
        out.depth(sixteen ? 16 : 8);
        magick::setIccProfile(out, profile.data(), profile.size());
        flipRotateImage(out, params);
        out.magick(format);
        out.write(&blob);
        return true;
    });
}

bool ImageMagickReader::writeImageToFile(std::shared_ptr<std::list<ImageDataPtrConst>> images,
                                         std::shared_ptr<ExportParameters> params) {
    const auto where = std::source_location::current();
    if (!images || images->empty() || !params) return false;
    const std::string format = writerFormat(params->outputPath, where);
    if (format.empty()) return false;
    magick::initialize();
    // The pages are tagged with this profile but not converted, so the pictures must already be in
    // params->colorProfile. keepSourceProfile plays no part here.
    const std::vector<uint8_t> profile = builtinProfile(params->colorProfile);
    return encodeToFile(params->outputPath, where, [&](Magick::Blob& blob) {
        std::list<Magick::Image> pages;
        for (const ImageDataPtrConst& image : *images) {
            // One unusable picture fails the whole file; as the encoding is done in memory,
            // nothing has been written by then.
            if (!usable(image, where)) return false;
            Magick::Image page = magickFrom(*image, params->bitDepth == 16);
            SetAdditionalExportParams(page, params);
            magick::setIccProfile(page, profile.data(), profile.size());
            flipRotateImage(page, params);
            page.magick(format);
            pages.push_back(std::move(page));
        }
        // The last argument joins the pages into one multi-page result instead of one file per
        // picture.
        Magick::writeImages(pages.begin(), pages.end(), &blob, true);
        return true;
    });
}

bool ImageMagickReader::writeHDRImageToFile(ImageDataPtrConst image, const std::string& path) {
    if (!usable(image, std::source_location::current())) return false;
    const std::string format = writerFormat(path, std::source_location::current());
    if (format.empty()) return false;
    // A build with integer quanta would clip the merged values at 1: those formats get
    // writers that keep the range.
    if (!magick::keepsHighDynamicRange()) {
        if (format == "EXR") return writeOpenExr(*image, path);
        if (format == "HDR") return writeRadiance(*image, path);
    }
    magick::initialize();
    return encodeToFile(path, std::source_location::current(), [&](Magick::Blob& blob) {
        Magick::Image out(size_t(image->width()), size_t(image->height()), "RGB", Magick::FloatPixel, image->data());
        if (format == "TIFF") {
            // Stored as floats, not 16-bit integers. libtiff takes the floating-point predictor
            // only with a compression scheme, so these are written losslessly compressed.
            out.defineValue("quantum", "format", "floating-point");
            out.depth(32);
            out.compressType(Magick::ZipCompression);
        } else {
            out.compressType(Magick::NoCompression);
        }
        out.magick(format);
        out.write(&blob);
        return true;
    });
}

void ImageMagickReader::SetAdditionalExportParams(Magick::Image& image, std::shared_ptr<ExportParameters> params) {
    if (!params) return;
    // The quality is limited to 0..100 and loses its fraction, so 92.7 counts as 92.
    if (params->fileType >= 1 && params->fileType <= 3)
        image.quality(size_t(std::clamp(params->quality, 0.0, 100.0)));
    if (params->fileType == 7 || params->fileType == 8)
        image.compressType(params->compression == 1   ? Magick::RLECompression
                           : params->compression == 2 ? Magick::LZWCompression
                                                      : Magick::NoCompression);
    // The density has no meaning without its unit: 300 with unit 0 is 300 per inch, with another
    // unit 300 per centimetre, which is 762 per inch.
    magick::setDensity(image, params->resolution, params->resolution);
    image.resolutionUnits(params->resolutionUnit == 0 ? Magick::PixelsPerInchResolution
                                                      : Magick::PixelsPerCentimeterResolution);
}

// The turn comes before the mirrors, and the order shows in the result: with 90 degrees and
// flipHorizontal the top-left corner goes to the top right and back to the top left, while
// mirroring first would send it to the bottom right. A NaN angle passes the comparison with 0, so
// it has its own test.
void ImageMagickReader::flipRotateImage(Magick::Image& image, std::shared_ptr<ExportParameters> params) {
    if (!params) return;
    if (params->rotationAngle != 0 && !std::isnan(params->rotationAngle)) image.rotate(params->rotationAngle);
    if (params->flipHorizontal) image.flop();
    if (params->flipVertical) image.flip();
}

}  // namespace vexa
