/*
 * Runs ImageMagick for the readers under one set of rules: start-up happens once, resource limits
 * follow the pixel budget, and warnings are logged while errors come back as results. Both `ping`
 * forms pass through one exception filter, whereas `decodeBlob` does its own checks, size ping,
 * full read and export to 16-bit RGB. The smaller helpers hide the differences between ImageMagick
 * 6 and 7, and `toThreeChannels` builds on them to give `decodeBlob` a fixed layout. The last
 * applied budget is shared process-wide, so repeated calls to `initialize` stay cheap.
 */
#include <vexa/io/MagickAdapter.h>
#include <Platform/Files/InputFile.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include <unistd.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/io/PixelBudget.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/TuningTree.h>

#include <Platform/ImageIO/PngChunks.h>

namespace vexa::magick {

namespace {

std::string executablePath() {
    char buffer[2048];
    // `readlink` adds no terminator, so one byte is held back for the zero written below.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = 0;
    return buffer;
}

// The colour space is the fallback for a grey picture whose type is reported as something else.
bool isGrey(const Magick::Image& image) {
    switch (image.type()) {
        case Magick::BilevelType:
        case Magick::GrayscaleType:
        case Magick::GrayscaleMatteType: return true;
        default: return image.colorSpace() == Magick::GRAYColorspace;
    }
}

// ImageMagick's default handlers print what its coders report in passing (a malformed XMP
// packet, an unknown TIFF tag, a bad PNG chunk) on standard error; the reads still succeed,
// so these go to the library log. Failures come back to the reader as exceptions as well.
void warningToLog(const MagickCore::ExceptionType, const char* reason, const char* description) {
    // Either text may be null, and a null `%s` argument is undefined; the space appears only when
    // a description follows.
    LogWarning("ImageMagick: %s%s%s", reason ? reason : "", description ? " " : "", description ? description : "");
}

void errorToLog(const MagickCore::ExceptionType, const char* reason, const char* description) {
    LogError("ImageMagick: %s%s%s", reason ? reason : "", description ? " " : "", description ? description : "");
}

// The budget the limits were last set from; starting at 0 lets the first nonzero budget through.
std::atomic<uint64_t> appliedBudget{0};

// Initialised when the library is loaded, as ImageMagick expects before any other call.
struct LoadTimeInit {
    LoadTimeInit() { initialize(); }
} loadTimeInit;

// A warning leaves a picture ImageMagick could read, so it is logged; anything else is the error.
template <class Ping>
bool pingWarningsLogged(const std::string& path, std::string& error, const char* warningPrefix, Ping&& ping) {
    try {
        ping();
    } catch (const Magick::Warning& w) {
        // The warning clause must precede `std::exception`, from which Magick++ warnings also
        // derive; otherwise a readable picture would be refused. After logging, control falls
        // through to the `true` below, with `error` untouched.
        LogWarning("ImageMagick: %s%s: %s", warningPrefix, path.c_str(), w.what());
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace

void initialize(const std::string& path) {
    static std::once_flag once;
    std::call_once(once, [&] {
        // Only the call that runs this block has its path used. The load-time call passes none, so
        // the setting decides, then the location of the executable, then ImageMagick's own search
        // on a null pointer.
        std::string where = path.empty() ? settings().get<std::string>("ImageMagick_path", "") : path;
        if (where.empty()) where = executablePath();
        Magick::InitializeMagick(where.empty() ? nullptr : where.c_str());
        MagickCore::SetWarningHandler(warningToLog);
        MagickCore::SetErrorHandler(errorToLog);
        if (verbose_level() > 0) LogComment("Magick initialized! Path: %s", where.c_str());
    });
    // Outside the once block, so a budget changed later still reaches ImageMagick on the next
    // call.
    limitResources();
}

void limitResources() {
    const uint64_t budget = pixelBudget();
    // The exchange stores the new budget and returns the old one in a single step, so of several
    // threads bringing the same new budget only one goes on to set the limits.
    if (appliedBudget.exchange(budget) == budget) return;
    // ImageMagick only lowers what its policy file allows. Q16 pixels take 8 bytes; the cache
    // may spill to disk up to one picture, never more.
    constexpr uint64_t kMaxSide = 1 << 17;
    // A budget of 100,000,000 pixels gives 800,000,000 bytes, while each side is capped at
    // 131,072.
    const uint64_t bytes = budget * 8;
    Magick::ResourceLimits::area(budget);
    Magick::ResourceLimits::width(std::min(budget, kMaxSide));
    Magick::ResourceLimits::height(std::min(budget, kMaxSide));
    Magick::ResourceLimits::memory(bytes);
    Magick::ResourceLimits::map(bytes);
    Magick::ResourceLimits::disk(bytes);
}

int channelCount(const Magick::Image& image) {
#if MagickLibVersion >= 0x700
    return int(image.channels());
#else
    // A grey picture with alpha gives 1 + 1 = 2, CMYK with alpha 4 + 1 = 5.
    const int colour = image.colorSpace() == Magick::CMYKColorspace ? 4 : isGrey(image) ? 1 : 3;
    return colour + (image.matte() ? 1 : 0);
#endif
}

void removeAlpha(Magick::Image& image) {
#if MagickLibVersion >= 0x700
    image.alphaChannel(Magick::RemoveAlphaChannel);
#else
    if (image.matte()) image.alphaChannel(Magick::RemoveAlphaChannel);
    // Clearing the flag is what stops `channelCount` from adding one for alpha.
    image.matte(false);
#endif
}

void setDensity(Magick::Image& image, double x, double y) {
#if MagickLibVersion >= 0x700
    image.density(Magick::Point(x, y));
#else
    // This geometry takes unsigned whole numbers: 72.5 becomes 72, and a negative value is raised
    // to 0 before the cast.
    image.density(Magick::Geometry(size_t(x < 0 ? 0 : x), size_t(y < 0 ? 0 : y)));
#endif
}

bool ping(Magick::Image& image, const std::string& path, std::string& error, const char* warningPrefix) {
    // ImageMagick opens the path itself, and would wait on a FIFO for ever.
    if (!files::isReadableRegularFile(path)) {
        error = path + ": " + (errno == EINVAL ? std::string("not a regular file") : std::strerror(errno));
        return false;
    }
    return pingWarningsLogged(path, error, warningPrefix, [&] { image.ping(path); });
}

bool ping(Magick::Image& image, const std::string& path, const std::vector<uint8_t>& bytes, std::string& error,
          const char* warningPrefix) {
    if (bytes.empty()) {
        error = path + ": no bytes";
        return false;
    }
    return pingWarningsLogged(path, error, warningPrefix, [&] {
        // The name has to be set before the ping to be of use in telling the format.
        image.fileName(path);
        image.ping(Magick::Blob(bytes.data(), bytes.size()));
    });
}

void toThreeChannels(Magick::Image& image) {
    // Alpha goes first, since RGB with alpha would count as 4 and be converted needlessly. Grey
    // then counts 1 and CMYK 4, and both become true colour.
    removeAlpha(image);
    if (channelCount(image) != 3) image.type(Magick::TrueColorType);
}

blocks::LargeVector<uint16_t> pixels16(const Magick::Image& image, const char* map) {
    // The map's length is the number of samples per pixel: 1920 x 1080 with "RGB" makes 6,220,800
    // samples.
    blocks::LargeVector<uint16_t> px(image.columns() * image.rows() * std::strlen(map));
    // `write` is not a const member, hence the cast; it exports into the buffer.
    const_cast<Magick::Image&>(image).write(0, 0, image.columns(), image.rows(), map, Magick::ShortPixel, px.data());
    return px;
}

ImageReaderErrorCode decodeBlob(const void* data, size_t length, std::vector<uint16_t>& rgb, Size& size) {
    if (!data || length == 0) {
        writeDiagnostic("no bytes to decode");
        return ReadFailed;
    }
    // A PNG with a chunk running past the end of the bytes is refused before ImageMagick sees it.
    if (const std::string why = imageio::pngChunkPastEnd({static_cast<const uint8_t*>(data), length}); !why.empty()) {
        writeDiagnostic(why);
        return ReadFailed;
    }
    initialize();
    // Kept until the function returns, so it spans the ping, the read and the export.
    auto cacheLock = exclusive();
    try {
        const Magick::Blob blob(data, length);
        Magick::Image image;
        try {
            image.ping(blob);
        } catch (const Magick::Warning&) {
            // the full read below reports it
        }
        // The ping gives the dimensions without decoding pixels, so an oversized picture is turned
        // down before memory is spent on it.
        if (image.isValid() && !withinPixelBudget(int64_t(image.columns()), int64_t(image.rows()))) {
            writeDiagnosticf(std::source_location::current(), "%zux%zu pixels exceed the budget of %llu",
                             size_t(image.columns()), size_t(image.rows()), (unsigned long long)pixelBudget());
            return InvalidSize;
        }
        // Starts the full read from a fresh image, with nothing left over from the ping.
        image = Magick::Image();
        try {
            // A warning here does not end the decode: whatever was read goes on to the size check
            // below. The corrupt-image clause stands first because it is a kind of
            // `Magick::Warning`.
            image.read(blob);
        } catch (const Magick::WarningCorruptImage& w) {
            writeDiagnosticf(std::source_location::current(),
                             "the bytes are damaged, the picture may be incomplete: %s", w.what());
        } catch (const Magick::Warning& w) {
            LogWarning("ImageMagick: %s", w.what());
        }
        if (image.columns() == 0 || image.rows() == 0) {
            writeDiagnostic("no picture in the bytes");
            return ReadFailed;
        }
        toThreeChannels(image);
        // Three samples per pixel, matching the "RGB" map and the layout `toThreeChannels` has
        // just ensured.
        rgb.resize(image.columns() * image.rows() * 3);
        image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::ShortPixel, rgb.data());
        size = Size(int(image.columns()), int(image.rows()));
        return NoError;
    } catch (const std::exception& e) {
        // Damaged bytes are a failed read, not an exception for the caller.
        writeDiagnostic(e.what());
        return ReadFailed;
    }
}

Magick::Blob iccProfile(const Magick::Image& image) { return image.iccColorProfile(); }

void setIccProfile(Magick::Image& image, const void* data, size_t length) {
    // Empty input leaves the image's present profile as it is.
    if (!data || length == 0) return;
    image.iccColorProfile(Magick::Blob(data, length));
}

}  // namespace vexa::magick
