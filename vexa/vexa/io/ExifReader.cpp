/*
 * Reads camera metadata through exiv2 and decides whether a file is a camera raw. getExif,
 * createImageMetadata and the content part of isRawImage each hand a lambda to the path's
 * FileProbe, and take the file's bytes from that probe when it has them. Tags pass through
 * readFields into a QuarnelExifData record, from EXIF if there is some, else from XMP. exiv2 has
 * to be set up by prepareExiv2 before a file is opened, and each reading entry point serialises
 * its own exiv2 work with a function-local mutex. Raw detection goes from cheap to costly:
 * extension, then EXIF model for TIFF or content for unknown extensions.
 */
#include <vexa/io/ExifReader.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

#include <Platform/DNG/DngInfo.h>
#include <Platform/ImageIO/Exiv2Stills.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/io/FileProbe.h>
#include <vexa/io/RawDecoding.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Log/Log.h>
#include <Platform/Text/Text.h>
#include <Platform/Files/InputFile.h>

namespace vexa {

namespace {

// Whole model names, compared after lower-casing, so entries must be lower case. "Canon EOS-1D"
// matches, while a longer name such as "Canon EOS-1D X" does not.
const std::set<std::string>& rawTiffCameras() {
    static const std::set<std::string> names{"canon eos-1d", "canon eos-1ds", "eos d2000c"};
    return names;
}
// Searched for anywhere inside the lower-cased model, unlike the names above, which must match in
// full.
constexpr const char* kRawTiffModelFragment = "eosdcs1b";

// A rational read as numerator / denominator in float, the rest through toFloat. A zero
// denominator leaves the field unset: an infinite f-number or exposure would poison development.
bool exifFloat(const Exiv2::Value& value, float& out) {
    // A tag may be present with no components, and reading component 0 would then go past its end.
    if (value.count() == 0) return false;
    if (value.typeId() == Exiv2::unsignedRational) {
        // Dividing in float fixes the rounding of the stored value: 28/10 gives 2.8f.
        const Exiv2::Rational r = value.toRational(0);
        if (r.second == 0) return false;
        out = float(r.first) / float(r.second);
        return true;
    }
    const float f = value.toFloat(0);
    // Infinity and NaN are refused here for the same reason as a zero denominator above; out is
    // written only on success.
    if (!std::isfinite(f)) return false;
    out = f;
    return true;
}

using FieldTable = std::vector<std::pair<const char*, float*>>;

// Each field from prefixA + name, else prefixB + name; absent tags leave the field as it is.
// XMP text values that are empty are reported and skipped.
template <typename Data, typename Key>
void readFields(const Data& data, const std::string& prefixA, const std::string& prefixB, const FieldTable& fields,
                bool reportEmptyText) {
    for (const auto& [name, target] : fields) {
        // The first key that exists wins, even when its value turns out unusable: prefixB is tried
        // only if the prefixA tag is absent, not if it fails to convert.
        auto it = data.findKey(Key(prefixA + name));
        if (it == data.end()) it = data.findKey(Key(prefixB + name));
        if (it == data.end()) continue;
        const Exiv2::Value& value = it->value();
        // Only the XMP caller asks for this check, since XMP values arrive as text and may be
        // blank; the field then keeps its default.
        if (reportEmptyText && value.typeId() != Exiv2::unsignedRational && value.toString().empty()) {
            LogError("Cannot parse Exiv2::XmpData: %s", name);
            continue;
        }
        // XMP keeps rationals as text ("28/10"); exiv2's toFloat reads that form too.
        exifFloat(value, *target);
    }
}

// Base of the APEX aperture scale: f-number = sqrt(2) ^ ApertureValue, so a value of 4 means f/4
// and 5 about f/5.66.
constexpr double kSqrt2 = 1.4142135623730951;

// exiv2 reports what it skips in a damaged block (XMP toolkit errors, unreadable maker-note
// directories) on standard error; the files still open, so these go to the library log.
void exiv2ToLog(int level, const char* text) {
    // A null text becomes an empty line. The trailing line ends are cut from the view only, so the
    // log calls below must pass the length with %.*s to leave them out.
    std::string_view line(text ? text : "");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // exiv2's levels rise with severity. With the threshold set to warn in prepareExiv2, the else
    // branch receives exiv2's warnings and this one its errors.
    if (level >= Exiv2::LogMsg::error) LogWarning("exiv2: %.*s", int(line.size()), line.data());
    else LogComment("exiv2: %.*s", int(line.size()), line.data());
}

// exiv2's XMP parser and log handler must be set up once before threads use it; the three
// reading entry points have locks of their own and may run at the same time.
void prepareExiv2() {
    // call_once makes concurrent first callers wait until the setup has finished, so no thread
    // reaches exiv2 with it half done. Later calls cost almost nothing, which lets every entry
    // point call this unconditionally.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(exiv2ToLog);
        Exiv2::XmpParser::initialize();
    });
}

// The specification holds four values in fixed order: shortest focal length, longest focal length,
// then the smallest f-number at each of the two. An 18-55mm f/3.5-5.6 lens gives 18, 55, 3.5, 5.6.
// A null spec means the tag is absent.
void lensSpecification(QuarnelExifData& e, const Exiv2::Value* spec) {
    if (spec && spec->count() >= 4) {
        e.minFocalLen = spec->toFloat(0);
        e.maxFocalLen = spec->toFloat(1);
        e.minFNumberAtMinFocal = spec->toFloat(2);
        e.minFNumberAtMaxFocal = spec->toFloat(3);
    } else {
        // A short or missing specification reads as "no lens data", never past its values.
        e.minFocalLen = e.maxFocalLen = e.minFNumberAtMinFocal = e.minFNumberAtMaxFocal = 0;
    }
}

}  // namespace

// Never destroyed: a read on a worker thread may still ask while the process exits.
const std::set<std::string>& supportedRAWFormats() {
    static const auto* formats = new std::set<std::string>{
        "raw", "dxo", "dng", "cr2", "crw", "erf", "raf", "3fr", "dcr", "kdc", "mef", "mrw", "nef", "nrw",
        "orf", "rw2", "pef", "srw", "x3f", "arw", "srf", "sr2", "iiq", "fff", "ptx", "rwl", "mos", "heic"};
    return *formats;
}

const std::set<std::string>& supportedJPGFormats() {
    static const auto* formats = new std::set<std::string>{"jpg", "jpeg"};
    return *formats;
}

const std::set<std::string>& supportedTIFFFormats() {
    static const auto* formats = new std::set<std::string>{"tif", "tiff"};
    return *formats;
}

namespace {

// exiv2 opens the path itself, and would wait on a FIFO for ever.
// From the probe's bytes when it has them (read already through the checked road), otherwise
// from the path.
Exiv2::Image::AutoPtr openExiv2(const std::string& path, const std::vector<uint8_t>* bytes = nullptr) {
    // Throws instead of returning null for an unreadable path or a video container. getExif and
    // createImageMetadata turn that into a null result, while getExifImage lets it through to its
    // caller.
    Exiv2::Image::AutoPtr image;
    if (bytes && !bytes->empty()) {
        // exiv2 works on this memory in place, so the vector must stay alive as long as the image;
        // both callers that pass bytes keep their shared pointer in a scope outside the image's.
        image = Exiv2::ImageFactory::open(bytes->data(), long(bytes->size()));
    } else {
        if (!files::isReadableRegularFile(path))
            throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, path, std::strerror(errno));
        image = Exiv2::ImageFactory::open(path);
    }
    // Video containers that exiv2 can open are refused before their metadata is read.
    if (image.get() && imageio::isVideoContainer(*image)) throw Exiv2::Error(Exiv2::kerNotAnImage, path);
    return image;
}

}  // namespace

// The lock covers opening and reading only. The returned image belongs to the caller, who uses it
// outside the lock.
std::unique_ptr<Exiv2::Image> getExifImage(const std::string& path) {
    prepareExiv2();
    static std::mutex lock;
    std::lock_guard guard(lock);
    // release() hands ownership from exiv2's own pointer type to unique_ptr, which keeps that type
    // out of the public signature.
    std::unique_ptr<Exiv2::Image> image(openExiv2(path).release());
    image->readMetadata();
    return image;
}

std::shared_ptr<const Exiv2::ExifData> getExif(const std::string& path) {
    const std::shared_ptr<FileProbe> probe = FileProbe::of(path);
    return probe->exif([&]() -> std::shared_ptr<const Exiv2::ExifData> {
        prepareExiv2();
        // Fetched before the lock is taken, and held here until the image that reads from it is
        // gone.
        const auto bytes = probe->bytes();
        static std::mutex lock;
        std::lock_guard guard(lock);
        try {
            std::unique_ptr<Exiv2::Image> image(openExiv2(path, bytes.get()).release());
            image->readMetadata();
            if (image->exifData().empty()) {
                // Informational, but its text and stream are what callers have always seen.
                writeDiagnosticAs(path, ": No Exif data found in the file");
                // Empty rather than null, so callers can tell "no EXIF" from "could not be read".
                return std::make_shared<const Exiv2::ExifData>();
            }
            // A copy, because the image that owns the tags is destroyed on leaving this block.
            return std::make_shared<const Exiv2::ExifData>(image->exifData());
        } catch (const Exiv2::AnyError& e) {
            writeDiagnostic(e.what());
            return nullptr;
        } catch (const std::exception& e) {
            // Damaged files can make exiv2 throw standard exceptions too (bad_alloc, out_of_range).
            writeDiagnostic(e.what());
            return nullptr;
        }
    });
}

// Photo tags take precedence over Image tags of the same name. Fields whose tags are missing keep
// the defaults of QuarnelExifData, except the lens range, which becomes zero.
QuarnelExifData fillQuarnelExifFromExiv(const Exiv2::ExifData& exif) {
    QuarnelExifData e;
    float apex = 0;
    readFields<Exiv2::ExifData, Exiv2::ExifKey>(exif, "Exif.Photo.", "Exif.Image.",
                                                {{"ISOSpeedRatings", &e.isoSpeed},
                                                 {"ExposureTime", &e.shutterSpeed},
                                                 {"FNumber", &e.fNumber},
                                                 {"FocalLength", &e.focalLen},
                                                 {"ExposureBiasValue", &e.exposureBias},
                                                 {"ApertureValue", &apex}},
                                                false);
    // The aperture is only a fallback for when no FNumber was read, told by the field still being
    // -1. An ApertureValue of 0 counts as absent.
    if (e.fNumber == -1 && apex != 0) e.fNumber = float(std::pow(kSqrt2, double(apex)));

    // The count check keeps toFloat(0) from reading a value that has no components.
    if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalLengthIn35mmFilm")); it != exif.end() && it->count())
        e.focalLen35mm = it->toFloat(0);
    if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Make")); it != exif.end()) {
        e.cameraName = it->toString();
        e.isAppleCamera = IsIphoneImage(e.cameraName);
    }
    if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.UniqueCameraModel")); it != exif.end())
        e.cameraModel = it->toString();
    auto spec = exif.findKey(Exiv2::ExifKey("Exif.Photo.LensSpecification"));
    lensSpecification(e, spec != exif.end() ? &spec->value() : nullptr);
    // One entry is stored per channel; the first stands for all, so "8 8 8" gives 8.
    if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.BitsPerSample")); it != exif.end() && it->count())
        e.bitsPerSample = int32_t(it->toLong(0));
    return e;
}

// The XMP counterpart of fillQuarnelExifFromExiv. It fills lens maker and model, which the EXIF
// version leaves alone, but not camera name, camera model or bits per sample.
QuarnelExifData fillQuarnelExifFromExivXmp(const Exiv2::XmpData& xmp) {
    QuarnelExifData e;
    float apex = 0;
    readFields<Exiv2::XmpData, Exiv2::XmpKey>(xmp, "Xmp.exif.", "Xmp.exifEX.",
                                              {{"ISOSpeedRatings", &e.isoSpeed},
                                               {"ExposureTime", &e.shutterSpeed},
                                               {"FNumber", &e.fNumber},
                                               {"FocalLength", &e.focalLen},
                                               {"ExposureBiasValue", &e.exposureBias},
                                               {"FocalLengthIn35mmFilm", &e.focalLen35mm},
                                               {"ApertureValue", &apex}},
                                              true);
    if (e.fNumber == -1 && apex != 0) e.fNumber = float(std::pow(kSqrt2, double(apex)));

    auto spec = xmp.findKey(Exiv2::XmpKey("Xmp.exifEX.LensSpecification"));
    lensSpecification(e, spec != xmp.end() ? &spec->value() : nullptr);
    if (auto it = xmp.findKey(Exiv2::XmpKey("Xmp.exifEX.LensMake")); it != xmp.end()) e.lensMaker = it->toString();
    if (auto it = xmp.findKey(Exiv2::XmpKey("Xmp.exifEX.LensModel")); it != xmp.end()) e.lensModel = it->toString();
    return e;
}

// Null covers both a failed read, which is reported, and a format exiv2 does not know, which is
// passed over silently.
std::shared_ptr<ImageMetadata> createImageMetadata(const std::string& path) {
    const std::shared_ptr<FileProbe> probe = FileProbe::of(path);
    return probe->metadata([&]() -> std::shared_ptr<ImageMetadata> {
        prepareExiv2();
        const auto bytes = probe->bytes();
        static std::mutex lock;
        // Declared outside the locked block so that the record can be built from it after the
        // mutex is released.
        std::unique_ptr<Exiv2::Image> image;
        {
            std::lock_guard guard(lock);
            try {
                // Formats exiv2 has no metadata reader for (OpenEXR, Radiance) simply have none.
                if (bytes && !bytes->empty()) {
                    // Testing the type first avoids the exception, and so the diagnostic, that
                    // opening an unknown format would cause.
                    if (Exiv2::ImageFactory::getType(bytes->data(), long(bytes->size())) == Exiv2::ImageType::none)
                        return nullptr;
                } else if (fileExists(path) && Exiv2::ImageFactory::getType(path) == Exiv2::ImageType::none) {
                    return nullptr;
                }
                image.reset(openExiv2(path, bytes.get()).release());
                image->readMetadata();
            } catch (const std::exception& e) {
                writeDiagnosticf(std::source_location::current(), "%s: %s", path.c_str(), e.what());
                return nullptr;
            }
        }
        // The two sources are not merged: a single EXIF tag is enough for XMP to be ignored
        // altogether.
        QuarnelExifData record = !image->exifData().empty() ? fillQuarnelExifFromExiv(image->exifData())
                                                            : fillQuarnelExifFromExivXmp(image->xmpData());
        record.extension = getFileExtension(path);
        // Runs after the lock is released, since it may open the file again: through getExif for a
        // TIFF, or through the raw decoder for an unknown extension.
        record.isRaw = ExifReader::isRawImage(path);
        record.isTiff = record.extension == "tiff" || record.extension == "tif";
        // When the record came from XMP this set is empty, but the pointer is still not null.
        auto tags = std::make_shared<const Exiv2::ExifData>(image->exifData());
        return std::make_shared<ImageMetadata>(record, std::move(tags));
    });
}

bool IsIphoneImage(const std::string& make) { return text::lowerCase(make) == "apple"; }

void printExiv2ExifData(const Exiv2::ExifData& exif) {
    for (const Exiv2::Exifdatum& d : exif) {
        const char* type = d.typeName();
        // Fill, alignment and number base stay set on the stream, so each column sets its own
        // again. Without std::dec before the count, it would be printed in hexadecimal.
        std::cout << std::setw(44) << std::setfill(' ') << std::left << d.key() << " "  // stdout: EXIF dump, asked for by name
                  << "0x" << std::setw(4) << std::setfill('0') << std::right << std::hex << d.tag() << " "
                  << std::setw(9) << std::setfill(' ') << std::left << (type ? type : "Unknown") << " "
                  << std::dec << std::setw(3) << std::setfill(' ') << std::right << d.count() << "  " << d.value()
                  << "\n";
    }
}

// A file with no EXIF, unreadable EXIF or no model tag counts as an ordinary TIFF.
bool isTiffRaw(std::string path) {
    const std::shared_ptr<const Exiv2::ExifData> exif = getExif(path);
    if (!exif || exif->empty()) return false;
    auto it = exif->findKey(Exiv2::ExifKey("Exif.Image.Model"));
    if (it == exif->end()) return false;
    const std::string model = text::lowerCase(it->toString());
    return rawTiffCameras().count(model) > 0 || model.find(kRawTiffModelFragment) != std::string::npos;
}

namespace {

// Extensions of the raster formats the image reader decodes itself or through ImageMagick:
// never probed as raws.
bool isRasterExtension(const std::string& ext) {
    static const std::set<std::string> raster{"jpg", "jpeg", "jpe", "png", "gif", "bmp", "webp", "exr", "hdr", "pic",
                                              "heif", "avif", "psd", "psb", "tga", "ppm", "pgm", "pbm", "pnm", "pfm",
                                              "jp2", "j2k", "jxl", "svg", "ico", "dpx", "cin", "xcf", "pdf", "txt"};
    return raster.count(ext) > 0;
}

std::vector<uint8_t> fileHead(const std::string& path, size_t n) {
    std::vector<uint8_t> head(n);
    std::ifstream in;
    files::openRegularFile(in, path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(n));
    // A short read sets the stream's fail state, and gcount then tells how much arrived: a 10-byte
    // file asked for 16 gives 10 bytes, and one that could not be opened gives an empty vector.
    // Callers must therefore check the size.
    head.resize(in ? n : size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

bool isCanonCr3(const std::vector<uint8_t>& h) {
    // An ISO media file starts with a 4-byte box size, skipped here, then the box type "ftyp" and
    // the major brand "crx ". That makes 4 + 8 = 12 bytes the least that can be compared.
    return h.size() >= 12 && std::memcmp(h.data() + 4, "ftypcrx ", 8) == 0;
}

// A TIFF whose first directory carries DNGVersion (50706).
bool isDngFamily(const std::string& path, const std::vector<uint8_t>* bytes) {
    dng::DngInfo info;
    std::string error;
    const bool read = bytes && !bytes->empty() ? dng::readDngInfo(bytes->data(), bytes->size(), info, error)
                                               : dng::readDngInfoFile(path, info, error);
    // The version's first byte is its major number, as in 1, 4, 0, 0 for DNG 1.4, so zero there
    // means the file is no DNG.
    return read && info.version[0] != 0;
}

}  // namespace

bool ExifReader::isRawImage(std::string path) {
    const std::string ext = getFileExtension(path);
    const bool tiff = ext == "tiff" || ext == "tif";
    // A TIFF extension settles nothing by itself, so it skips these shortcuts. For other names the
    // raw list is asked before the raster list, and neither answer touches the file.
    if (!tiff) {
        if (supportedRAWFormats().count(ext) > 0) return true;
        if (isRasterExtension(ext)) return false;
        std::error_code ec;
        // The error_code overload reports a missing or inaccessible path as false instead of
        // throwing.
        if (!std::filesystem::is_regular_file(path, ec)) return false;
    }
    const std::shared_ptr<FileProbe> probe = FileProbe::of(path);
    return probe->rawByContent([&] {
        // For TIFF the camera model alone decides; the content tests below are not tried.
        if (tiff) return isTiffRaw(path);
        // By content: the decoder's own identification first.
        const auto bytes = probe->bytes();
        if (openRawFile(*newRawHandle(), path, bytes.get()) == LIBRAW_SUCCESS) return true;
        // Sixteen bytes cover the 12 that isCanonCr3 needs. The min keeps the range inside files
        // shorter than that.
        const std::vector<uint8_t> head =
            bytes ? std::vector<uint8_t>(bytes->begin(), bytes->begin() + long(std::min<size_t>(16, bytes->size())))
                  : fileHead(path, 16);
        // Containers the decoder refused can still be raws. The head comparison comes first, so
        // the TIFF directory is parsed only when it fails.
        return isCanonCr3(head) || isDngFamily(path, bytes.get());
    });
}

std::string ExifReader::rawFormatName(const std::string& path) {
    // Content goes before the extension, so a CR3 under another name is still reported as one.
    // Otherwise "nef" gives "NEF", and a name without an extension gives "camera raw".
    if (isCanonCr3(fileHead(path, 16))) return "Canon CR3";
    const std::string ext = getFileExtension(path);
    if (ext == "gpr") return "GoPro GPR (VC-5 compressed DNG)";
    return ext.empty() ? std::string("camera raw") : text::upperCase(ext);
}

}  // namespace vexa
