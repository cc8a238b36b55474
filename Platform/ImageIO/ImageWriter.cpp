#include <Platform/ImageIO/ImageWriter.h>

#include <Platform/ImageIO/ColorSync.h>
#include <Platform/ImageIO/JpegWriter.h>
#include <Platform/ImageIO/MagickCacheBudget.h>
#include <Platform/ImageIO/SourceKinds.h>
#include <Platform/ImageIO/Exiv2Stills.h>

#include <Magick++.h>
#include <exiv2/exiv2.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tiffio.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>
#include "Platform/Parallel/ParallelLoops.h"
#include <Platform/Files/InputFile.h>
#include <Platform/Files/ReplacedFile.h>
#include <Platform/Text/Text.h>

namespace imageio {

namespace {

enum class Kind { None, Jpeg, Jpeg2000, Tiff, Png, Psd };

Kind kindOf(const std::string& type) {
    const std::string t = text::lowerCase(type);
    if (t == "public.jpeg") return Kind::Jpeg;
    if (t == "public.jpeg-2000") return Kind::Jpeg2000;
    if (t == "public.tiff") return Kind::Tiff;
    if (t == "public.png") return Kind::Png;
    if (t == "com.adobe.photoshop-image") return Kind::Psd;
    return Kind::None;
}

int silentTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The picture as packed RGB (or grey) samples of `bits` bits, alpha removed (un-premultiplied).
struct Packed {
    size_t width = 0, height = 0, channels = 3;
    int bits = 8;
    PixelBytes bytes;  // 16-bit samples in the machine's order; every byte is written
};

bool pack(const Image& image, int bits, bool keepGrey, Packed& out) {
    const size_t cpp = image.componentsPerPixel();
    const size_t inBits = image.bitsPerComponent;
    const bool grey = image.colorModel == ColorModel::Monochrome;
    if (!(grey || image.colorModel == ColorModel::RGB)) return false;
    if (!(inBits == 8 || inBits == 16 || (inBits == 32 && image.floatComponents))) return false;
    const size_t colours = grey ? 1 : 3;
    if (image.width == 0 || image.height == 0 || cpp < colours || cpp > colours + 1) return false;
    const size_t pixelBytes = cpp * inBits / 8;
    if (image.bytesPerRow < image.width * pixelBytes || image.bytesPerRow > SIZE_MAX / image.height ||
        image.pixels.size() < image.bytesPerRow * (image.height - 1) + image.width * pixelBytes)
        return false;
    const AlphaInfo a = image.alphaInfo;
    const bool hasExtra = cpp == colours + 1;
    const bool extraFirst = a == AlphaInfo::First || a == AlphaInfo::PremultipliedFirst || a == AlphaInfo::NoneSkipFirst;
    const bool premultiplied = a == AlphaInfo::PremultipliedFirst || a == AlphaInfo::PremultipliedLast;
    const size_t first = hasExtra && extraFirst ? 1 : 0;
    const size_t alphaAt = extraFirst ? 0 : colours;
    const bool swap16 = inBits == 16 && (image.byteOrder == ByteOrder::Big16 || image.byteOrder == ByteOrder::Big32);

    out.width = image.width;
    out.height = image.height;
    out.channels = grey && keepGrey ? 1 : 3;
    out.bits = bits;
    const size_t outBytes = size_t(bits / 8);
    out.bytes.resize(out.width * out.height * out.channels * outBytes);
    auto sample = [&](const uint8_t* px, size_t c) -> double {  // 0..1
        if (inBits == 8) return px[c] / 255.0;
        if (inBits == 16) {
            uint16_t v;
            std::memcpy(&v, px + c * 2, 2);
            if (swap16) v = uint16_t((v >> 8) | (v << 8));
            return v / 65535.0;
        }
        float f;
        std::memcpy(&f, px + c * 4, 4);
        return std::isfinite(f) ? std::clamp(double(f), 0.0, 1.0) : 0.0;
    };
    if (inBits == 8 && bits == 8 && !(hasExtra && premultiplied)) {
        // The usual export (8-bit samples, no alpha to take out) is a copy of the colour bytes:
        // the same bytes as the arithmetic below, without six conversions a sample.
        loops::parallelFor(tbb::blocked_range<size_t>(0, image.height, 1), [&](const tbb::blocked_range<size_t>& rows) {
            for (size_t y = rows.begin(); y != rows.end(); ++y) {
                const uint8_t* px = image.pixels.data() + y * image.bytesPerRow + first;
                uint8_t* to = out.bytes.data() + y * out.width * out.channels;
                for (size_t x = 0; x < image.width; ++x, px += pixelBytes, to += out.channels)
                    for (size_t c = 0; c < out.channels; ++c) to[c] = px[grey ? 0 : c];
            }
        });
        return true;
    }
    // Rows apart: a 36-MP export packed on one thread held the encoder up for a second.
    loops::parallelFor(tbb::blocked_range<size_t>(0, image.height, 1), [&](const tbb::blocked_range<size_t>& rows) {
        for (size_t y = rows.begin(); y != rows.end(); ++y) {
            const uint8_t* row = image.pixels.data() + y * image.bytesPerRow;
            for (size_t x = 0; x < image.width; ++x) {
                const uint8_t* px = row + x * pixelBytes;
                const double alpha = hasExtra && premultiplied ? sample(px, alphaAt) : 1.0;
                for (size_t c = 0; c < out.channels; ++c) {
                    double v = sample(px, first + (grey ? 0 : c));
                    if (alpha > 0 && alpha < 1) v = std::min(1.0, v / alpha);
                    const size_t at = ((y * out.width + x) * out.channels + c) * outBytes;
                    if (bits == 8) {
                        out.bytes[at] = uint8_t(std::lround(v * 255.0));
                    } else {
                        const uint16_t s = uint16_t(std::lround(v * 65535.0));
                        std::memcpy(&out.bytes[at], &s, 2);
                    }
                }
            }
        }
    });
    return true;
}

int depthOf(const Image& image, const Dictionary& properties) {
    if (properties.contains(key::Depth)) return properties.number(key::Depth) > 8 ? 16 : 8;
    return image.bitsPerComponent > 8 ? 16 : 8;
}

double qualityOf(const Dictionary& properties) {
    const Value* q = properties.find(key::LossyCompressionQuality);
    return q && q->isNumber() ? std::clamp(q->number(), 0.0, 1.0) : 0.9;
}

// Pixels per inch, or 0 when the properties name none.
double dpiOf(const Dictionary& properties) {
    if (properties.number(key::DPIWidth) > 0) return properties.number(key::DPIWidth);
    if (const Dictionary* tiff = properties.dictionary(key::TIFFDictionary)) {
        const double r = tiff->number(key::TIFFXResolution);
        if (r > 0) return int64_t(tiff->number(key::TIFFResolutionUnit)) == 3 ? r * 2.54 : r;
    }
    return 0;
}

bool writeTiff(const std::string& path, const Packed& p, const Image& image, const Dictionary& properties) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, silentTiff, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, silentTiff, nullptr);
    TIFF* tif = TIFFOpenExt(path.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!tif) return false;
    uint16_t compression = COMPRESSION_LZW;
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    if (const Dictionary* tiff = properties.dictionary(key::TIFFDictionary)) {
        switch (int64_t(tiff->number(key::TIFFCompression))) {
            case 1: compression = COMPRESSION_NONE; break;
            case 8: compression = COMPRESSION_ADOBE_DEFLATE; break;
            default: break;
        }
        xres = float(tiff->number(key::TIFFXResolution));
        yres = float(tiff->number(key::TIFFYResolution));
        if (int64_t(tiff->number(key::TIFFResolutionUnit)) == 3) unit = RESUNIT_CENTIMETER;
    }
    if (!(xres > 0) || !(yres > 0)) {
        xres = yres = float(dpiOf(properties));
        unit = RESUNIT_INCH;
    }
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bits)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.channels)) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (ok && compression != COMPRESSION_NONE) ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (ok && xres > 0)
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, xres) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, yres) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit);
    if (ok && !image.iccProfile.empty())
        ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(image.iccProfile.size()), image.iccProfile.data());
    const size_t rowBytes = p.width * p.channels * size_t(p.bits / 8);
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; ok && y < p.height; ++y) {
        std::memcpy(row.data(), p.bytes.data() + y * rowBytes, rowBytes);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    return ok;
}

bool writeBytes(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.flush();
    return bool(out);
}

bool writeMagick(const std::string& path, const Packed& p, const Image& image, Kind kind, const Dictionary& properties) {
    static std::once_flag once;
    std::call_once(once, [] {
        if (MagickCore::IsMagickCoreInstantiated() == MagickCore::MagickFalse) Magick::InitializeMagick(nullptr);
    });
    std::lock_guard budget(magickCacheBudget());
    try {
        Magick::Image picture;
        picture.read(p.width, p.height, p.channels == 1 ? "I" : "RGB",
                     p.bits == 16 ? Magick::ShortPixel : Magick::CharPixel, p.bytes.data());
        picture.depth(size_t(p.bits));
        picture.matte(false);
        if (const double dpi = dpiOf(properties); dpi > 0) {
            picture.resolutionUnits(Magick::PixelsPerInchResolution);
            picture.density(Magick::Geometry(size_t(std::lround(dpi)), size_t(std::lround(dpi))));
        }
        if (!image.iccProfile.empty())
            picture.iccColorProfile(Magick::Blob(image.iccProfile.data(), image.iccProfile.size()));
        if (kind == Kind::Jpeg2000) {
            const double q = qualityOf(properties);
            if (q < 1.0) picture.quality(size_t(std::clamp(std::lround(q * 100), 1L, 99L)));
        }
        picture.magick(kind == Kind::Png ? "PNG" : kind == Kind::Psd ? "PSD" : "JP2");
        Magick::Blob blob;
        picture.write(&blob);
        return blob.length() > 0 && writeBytes(path, blob.data(), blob.length());
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the packed bytes over: a 36-MP picture is not copied once more on its way out.
bool writeJpegFile(const std::string& path, Packed& p, const Image& source, const Dictionary& properties) {
    Image eight;
    eight.width = p.width;
    eight.height = p.height;
    eight.bitsPerComponent = 8;
    eight.bitsPerPixel = 8 * p.channels;
    eight.bytesPerRow = p.width * p.channels;
    eight.colorModel = p.channels == 1 ? ColorModel::Monochrome : ColorModel::RGB;
    eight.iccProfile = source.iccProfile;
    eight.pixels = std::move(p.bytes);
    return detail::writeJpeg(path, eight, qualityOf(properties));
}

void muteExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// Tags that describe the source file's own layout, which the written file has its own of.
bool isLayoutTag(const Exiv2::Exifdatum& d) {
    static const char* const keys[] = {
        "Exif.Image.ImageWidth",         "Exif.Image.ImageLength",     "Exif.Image.BitsPerSample",
        "Exif.Image.Compression",        "Exif.Image.PhotometricInterpretation", "Exif.Image.StripOffsets",
        "Exif.Image.SamplesPerPixel",    "Exif.Image.RowsPerStrip",    "Exif.Image.StripByteCounts",
        "Exif.Image.PlanarConfiguration", "Exif.Image.TileWidth",      "Exif.Image.TileLength",
        "Exif.Image.TileOffsets",        "Exif.Image.TileByteCounts",  "Exif.Image.NewSubfileType",
        "Exif.Image.SubfileType",        "Exif.Image.SubIFDs",         "Exif.Image.JPEGInterchangeFormat",
        "Exif.Image.JPEGInterchangeFormatLength", "Exif.Image.InterColorProfile", "Exif.Image.ExtraSamples",
        "Exif.Image.SampleFormat",       "Exif.Image.Predictor",       "Exif.Image.XResolution",
        "Exif.Image.YResolution",        "Exif.Image.ResolutionUnit",  "Exif.Image.DNGPrivateData",
    };
    const std::string k = d.key();
    if (d.groupName() != "Image" && d.groupName() != "Photo" && d.groupName() != "GPSInfo" && d.groupName() != "Iop")
        return true;  // thumbnails, sub-images and maker notes stay with the source
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* key) { return k == key; });
}

enum class MetadataOutcome { Written, NoSource, WriteFailed };

// A file's bytes mapped rather than read: the metadata pass then holds the picture once, in
// the rewrite exiv2 makes of it, and the kernel may drop the mapped pages at will. Private and
// writable, because exiv2 patches a file that needs no new room in place in the bytes it was
// given; the file itself never changes through the mapping.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data_ = static_cast<uint8_t*>(p);
                size_ = size_t(st.st_size);
                ::madvise(p, size_, MADV_SEQUENTIAL);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Every byte written and on disk, or false: exiv2 itself drops a failed write (a full disk)
// and leaves the file cut short without a word.
bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// The EXIF colour space is the written picture's, never the source's: sRGB for an sRGB profile,
// uncalibrated for any other (a viewer that trusts the tag would otherwise show a wide-gamut
// picture as sRGB, washed out). A picture without a profile keeps what its source said.
void sayColorSpaceOfProfile(Exiv2::Image& target, Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    if (!target.iccProfileDefined()) return;
    const Exiv2::DataBuf* icc = target.iccProfile();
    const bool srgb = icc && icc->size_ > 0 && isSRGBProfile(std::vector<uint8_t>(icc->pData_, icc->pData_ + icc->size_));
    exif["Exif.Photo.ColorSpace"] = uint16_t(srgb ? 1 : 0xFFFF);
    // "R98" claims the DCF's sRGB file.
    auto interop = exif.findKey(Exiv2::ExifKey("Exif.Iop.InteroperabilityIndex"));
    if (!srgb && interop != exif.end() && interop->toString() == "R98") exif.erase(interop);
    // The XMP copy of the tag says the same.
    if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.ColorSpace")) != xmp.end()) xmp["Xmp.exif.ColorSpace"] = srgb ? "1" : "65535";
    auto xmpInterop = xmp.findKey(Exiv2::XmpKey("Xmp.exif.InteroperabilityIndex"));
    if (!srgb && xmpInterop != xmp.end() && xmpInterop->toString() == "R98") xmp.erase(xmpInterop);
}

// The source's EXIF and XMP into the file at `path`, upright, with its own size and resolution.
// A source without readable metadata leaves the file as it is. exiv2 rewrites the file in
// memory; the result is written back here, every write checked.
// The source's EXIF (less its layout tags) and XMP written into the file at `path`, with the
// orientation 1 and the written picture's dimensions and resolution.
MetadataOutcome writeMetadata(const Exiv2::ExifData& sourceExif, Exiv2::XmpData xmp, const std::string& path,
                              size_t width, size_t height, double dpi) {
    const MappedFile file(path);
    if (!file.data()) return MetadataOutcome::WriteFailed;
    auto target = Exiv2::ImageFactory::open(file.data(), long(file.size()));
    if (!target.get()) return MetadataOutcome::WriteFailed;
    target->readMetadata();
    Exiv2::ExifData exif = target->exifData();
    for (const Exiv2::Exifdatum& d : sourceExif)
        if (!isLayoutTag(d)) exif[d.key()] = d.value();
    exif["Exif.Image.Orientation"] = uint16_t(1);
    sayColorSpaceOfProfile(*target, exif, xmp);
    if (width && height) {
        exif["Exif.Photo.PixelXDimension"] = uint32_t(width);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(height);
    }
    if (dpi > 0) {
        const bool whole = std::floor(dpi) == dpi && dpi < 2.0e9;
        const Exiv2::Rational r = whole ? Exiv2::Rational(int32_t(dpi), 1)
                                        : Exiv2::Rational(int32_t(std::lround(std::min(dpi, 2.0e7) * 100)), 100);
        exif["Exif.Image.XResolution"] = r;
        exif["Exif.Image.YResolution"] = r;
        exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
    }
    auto o = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (o != xmp.end()) xmp.erase(o);
    if (!xmp.empty()) xmp["Xmp.tiff.Orientation"] = "1";
    target->setExifData(exif);
    target->setXmpData(xmp);
    target->writeMetadata();
    // Written straight from exiv2's buffer (a copy of it would be one more whole file in memory)
    // into a new file that then takes the old one's name: the old one is still mapped.
    Exiv2::BasicIo& io = target->io();
    if (io.open() != 0) return MetadataOutcome::WriteFailed;
    const long size = io.size();
    const Exiv2::byte* written = size > 0 ? io.mmap(false) : nullptr;
    const std::string rewritten = written ? temporaryPathBeside(path) : std::string();
    bool ok = !rewritten.empty() && writeWholeFile(rewritten, written, size_t(size));
    io.munmap();
    io.close();
    ok = ok && files::moveOverKeepingPermissions(rewritten, path);
    if (!ok && !rewritten.empty()) std::remove(rewritten.c_str());
    return ok ? MetadataOutcome::Written : MetadataOutcome::WriteFailed;
}

MetadataOutcome applyMetadata(const std::string& sourcePath, const std::string& path, size_t width, size_t height,
                              double dpi) {
    muteExiv2();
    bool readingSource = true;
    try {
        if (!files::isReadableRegularFile(sourcePath)) return MetadataOutcome::NoSource;
        auto source = Exiv2::ImageFactory::open(sourcePath);
        if (!source.get() || imageio::isVideoContainer(*source)) return MetadataOutcome::NoSource;
        source->readMetadata();
        readingSource = false;
        return writeMetadata(source->exifData(), source->xmpData(), path, width, height, dpi);
    } catch (const std::exception&) {
        return readingSource ? MetadataOutcome::NoSource : MetadataOutcome::WriteFailed;
    }
}

// The properties' own EXIF tags, for a picture written without a source file.
MetadataOutcome applyPropertyMetadata(const Dictionary& properties, const std::string& path, size_t width,
                                      size_t height, double dpi) {
    Exiv2::ExifData exif;
    detail::addExifTags(properties, exif);
    if (exif.empty()) return MetadataOutcome::NoSource;
    muteExiv2();
    try {
        return writeMetadata(exif, Exiv2::XmpData(), path, width, height, dpi);
    } catch (const std::exception&) {
        return MetadataOutcome::WriteFailed;
    }
}


}  // namespace

namespace {

// Temporaries beside `path` of an export whose process has ended (killed half-way): ours,
// ".NAME.PID.XXXXXX", and the one exiv2 makes beside ours while it rewrites the metadata,
// "..NAME.PID.XXXXXX.YYYYYY". Those of a process still running may be in use and stay.
void removeStaleTemporaries(const std::filesystem::path& p) {
    const std::filesystem::path folder = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    const std::string ours = "." + p.filename().string() + ".", exiv2s = "." + ours;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const size_t at = name.starts_with(exiv2s) ? exiv2s.size() : name.starts_with(ours) ? ours.size() : 0;
        if (at == 0 || at >= name.size() || !std::isdigit(static_cast<unsigned char>(name[at]))) continue;
        char* after = nullptr;
        const long pid = std::strtol(name.c_str() + at, &after, 10);
        if (pid <= 0 || *after != '.' || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        if (it->is_regular_file(removeError) && !it->is_symlink(removeError)) std::filesystem::remove(it->path(), removeError);
    }
}

}  // namespace

std::string temporaryPathBeside(const std::string& path) {
    const std::filesystem::path p(path);
    if (p.filename().empty()) return {};
    removeStaleTemporaries(p);
    // Tagged with the process, so that the next export can tell a killed one's from a running one's.
    std::string pattern = (p.parent_path() / ("." + p.filename().string() + "." + std::to_string(::getpid()) + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    close(fd);
    return pattern;
}

bool canWriteImageType(const std::string& type) { return kindOf(type) != Kind::None; }

bool writeImageFile(const std::string& path, const std::string& type, const Image& image, const Dictionary& properties,
                    const std::string& metadataSourcePath) {
    const Kind kind = kindOf(type);
    if (kind == Kind::None || path.empty()) return false;
    Packed packed;
    const int bits = kind == Kind::Jpeg ? 8 : depthOf(image, properties);
    if (!pack(image, bits, kind == Kind::Jpeg, packed)) return false;
    const std::string temp = temporaryPathBeside(path);
    if (temp.empty()) return false;
    bool ok = false;
    switch (kind) {
        case Kind::Jpeg: ok = writeJpegFile(temp, packed, image, properties); break;
        case Kind::Tiff: ok = writeTiff(temp, packed, image, properties); break;
        default: ok = writeMagick(temp, packed, image, kind, properties); break;
    }
    // The packed picture is in the file now; the metadata pass reads the file back whole.
    PixelBytes().swap(packed.bytes);
    // A picture whose source has no metadata to carry over is still the picture asked for; one
    // whose rewrite failed half-way is not, and must not replace the old file.
    if (ok && !metadataSourcePath.empty())
        ok = applyMetadata(metadataSourcePath, temp, packed.width, packed.height, dpiOf(properties)) !=
             MetadataOutcome::WriteFailed;
    else if (ok)
        ok = applyPropertyMetadata(properties, temp, packed.width, packed.height, dpiOf(properties)) !=
             MetadataOutcome::WriteFailed;
    // mkstemp makes the file private: it takes the replaced file's permissions, or a new file's.
    if (ok) ok = files::moveOverKeepingPermissions(temp, path);
    if (!ok) std::remove(temp.c_str());
    return ok;
}

bool copyImageMetadata(const std::string& sourcePath, const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return false;
    const std::string temp = temporaryPathBeside(path);
    if (temp.empty()) return false;
    std::error_code ec;
    std::filesystem::copy_file(path, temp, std::filesystem::copy_options::overwrite_existing, ec);
    bool ok = !ec && applyMetadata(sourcePath, temp, 0, 0, 0) == MetadataOutcome::Written;
    if (ok) ok = files::moveOverKeepingPermissions(temp, path);
    if (!ok) std::remove(temp.c_str());
    return ok;
}

std::string preferredTypeIdentifierForExtension(const std::string& extension) {
    if (extension.empty()) return {};
    const std::string ext = text::lowerCase(extension);
    static const std::map<std::string, std::string> known = {
        {"jpg", "public.jpeg"},          {"jpeg", "public.jpeg"},          {"jpe", "public.jpeg"},
        {"tif", "public.tiff"},          {"tiff", "public.tiff"},          {"png", "public.png"},
        {"jp2", "public.jpeg-2000"},     {"j2k", "public.jpeg-2000"},      {"jpf", "public.jpeg-2000"},
        {"jpx", "public.jpeg-2000"},     {"psd", "com.adobe.photoshop-image"},
        {"bmp", "com.microsoft.bmp"},    {"gif", "com.compuserve.gif"},    {"heic", "public.heic"},
        {"heif", "public.heif"},         {"exr", "com.ilm.openexr-image"}, {"hdr", "public.radiance"},
        {"tga", "com.truevision.tga-image"}, {"ico", "com.microsoft.ico"}, {"webp", "org.webmproject.webp"},
        {"dng", "com.adobe.raw-image"},  {"cr2", "com.canon.cr2-raw-image"}, {"cr3", "com.canon.cr3-raw-image"},
        {"crw", "com.canon.crw-raw-image"}, {"nef", "com.nikon.raw-image"}, {"nrw", "com.nikon.nrw-raw-image"},
        {"arw", "com.sony.arw-raw-image"}, {"orf", "com.olympus.raw-image"}, {"raf", "com.fuji.raw-image"},
        {"rw2", "com.panasonic.rw2-raw-image"}, {"pef", "com.pentax.raw-image"},
    };
    if (const auto it = known.find(ext); it != known.end()) return it->second;
    // Unknown extensions get an identifier of their own that names no known type.
    return "dyn.ext." + ext;
}

}  // namespace imageio
