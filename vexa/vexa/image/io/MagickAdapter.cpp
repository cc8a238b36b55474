/*
 * Wraps the Magick++ calls that depend on the ImageMagick version, choosing the form at compile
 * time through MagickLibVersion. Loading the library already runs the one-time initialisation
 * through a static object, so the other functions can assume a ready ImageMagick. Preparing pixels
 * for export builds on the smaller helpers: alpha is dropped first, then the channels are counted,
 * then the type is changed if needed.
 */
#include <vexa/image/io/MagickAdapter.h>

#include <climits>
#include <cstring>
#include <iostream>
#include <mutex>

#include <unistd.h>

#include <vexa/utils/Settings/TuningTree.h>

namespace vexa::magick {

namespace {

std::string executablePath() {
    char buffer[2048];
    // readlink writes no terminator, so one byte of the buffer is held back for the zero added
    // below.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = 0;
    return buffer;
}

bool isGrey(const Magick::Image& image) {
    switch (image.type()) {
        case Magick::BilevelType:
        case Magick::GrayscaleType:
        case Magick::GrayscaleMatteType: return true;
        default: return image.colorSpace() == Magick::GRAYColorspace;
    }
}

// Initialised when the library is loaded, as ImageMagick expects before any other call.
struct LoadTimeInit {
    // Runs with an empty path, so the setting or else the executable's own path decides; the once
    // flag is then spent.
    LoadTimeInit() { initialize(); }
} loadTimeInit;

}  // namespace

void initialize(const std::string& path) {
    static std::once_flag once;
    std::call_once(once, [&] {
        std::string where = path.empty() ? settings().get<std::string>("ImageMagick_path", "") : path;
        if (where.empty()) where = executablePath();
        Magick::InitializeMagick(where.empty() ? nullptr : where.c_str());
        if (verbose_level() > 0) std::cout << "Magick initialized! Path: " << where << "\n";
    });
}

int channelCount(const Magick::Image& image) {
#if MagickLibVersion >= 0x700
    return int(image.channels());
#else
    // The colour space is tested before greyness: CMYK with alpha gives 4 + 1 = 5, a bilevel
    // picture without alpha gives 1.
    const int colour = image.colorSpace() == Magick::CMYKColorspace ? 4 : isGrey(image) ? 1 : 3;
    return colour + (image.matte() ? 1 : 0);
#endif
}

void removeAlpha(Magick::Image& image) {
#if MagickLibVersion >= 0x700
    image.alphaChannel(Magick::RemoveAlphaChannel);
#else
    if (image.matte()) image.alphaChannel(Magick::RemoveAlphaChannel);
    image.matte(false);
#endif
}

void setDensity(Magick::Image& image, double x, double y) {
#if MagickLibVersion >= 0x700
    image.density(Magick::Point(x, y));
#else
    // This form takes unsigned whole numbers: 72.9 becomes 72, and a negative density becomes 0
    // instead of wrapping round.
    image.density(Magick::Geometry(size_t(x < 0 ? 0 : x), size_t(y < 0 ? 0 : y)));
#endif
}

bool ping(Magick::Image& image, const std::string& path, std::string& error, const char* warningPrefix) {
    try {
        // Reads the picture's attributes without decoding its pixels. A warning is only printed
        // and still counts as success; its handler must stay first, because Magick::Warning also
        // derives from std::exception.
        image.ping(path);
    } catch (const Magick::Warning& w) {
        std::cout << warningPrefix << w.what() << "\n";
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

void toThreeChannels(Magick::Image& image) {
    removeAlpha(image);
    // Counted after alpha is gone, so RGB with alpha is already 3 here; grey (1) and CMYK (4) are
    // converted.
    if (channelCount(image) != 3) image.type(Magick::TrueColorType);
}

std::vector<uint16_t> pixels16(const Magick::Image& image, const char* map) {
    // One 16-bit value for each letter of the map: "RGB" on a 10 x 5 picture needs 150.
    std::vector<uint16_t> px(image.columns() * image.rows() * std::strlen(map));
    const_cast<Magick::Image&>(image).write(0, 0, image.columns(), image.rows(), map, Magick::ShortPixel, px.data());
    return px;
}

Magick::Blob iccProfile(const Magick::Image& image) { return image.iccColorProfile(); }

void setIccProfile(Magick::Image& image, const void* data, size_t length) {
    if (!data || length == 0) return;
    image.iccColorProfile(Magick::Blob(data, length));
}

}  // namespace vexa::magick
