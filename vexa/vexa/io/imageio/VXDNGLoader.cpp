/*
 * Renders a DNG into a bitmap for the platform, giving up with a diagnostic and null at the first
 * step that fails. The header information is checked before the costlier pixel read, then the size
 * and the colour profile, and only then is the bitmap allocated. Float RGB pixels are finally
 * quantised to 16 bits with a filler fourth sample. Standard exceptions from any step end in the
 * same null result.
 */
#include <vexa/io/imageio/VXDNGLoader.h>

#include <algorithm>
#include <cstring>

#include <Platform/DNG/DngInfo.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/io/DngReader.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

// The platform's code for bytes of a bad format, and for anything else that fails.
constexpr int kBadFormat = 100006;
constexpr int kGeneralError = 100000;

void dngError(int code) { writeDiagnosticAs("", "DNG Error: " + std::to_string(code)); }

}  // namespace

imageio::ImageRef VXDNGLoader::extractDataFromFile(const std::string& path) {
    try {
        dng::DngInfo info;
        std::string error;
        if (!dng::readDngInfoFile(path, info, error) || !info.isValidDng()) {
            dngError(kBadFormat);
            return nullptr;
        }
        auto [code, data, metadata] = dngImageRead(path);
        if (code != NoError || !data || data->width() <= 0 || data->height() <= 0) {
            dngError(kGeneralError);
            return nullptr;
        }
        // The platform bitmap keeps 16-bit sides.
        if (data->width() > 65535 || data->height() > 65535) {
            dngError(kGeneralError);
            return nullptr;
        }
        unsigned long profileSize = 0;
        // The lookup also fills profileSize, which bounds the copy into the image further down.
        const unsigned char* profile = find_embedded_ICCProfile("KelvraRGB.icc", &profileSize);
        if (!profile) {
            dngError(kGeneralError);
            return nullptr;
        }
        auto image = std::make_shared<imageio::Image>();
        image->width = size_t(data->width());
        image->height = size_t(data->height());
        image->bitsPerComponent = 16;
        image->bitsPerPixel = 64;
        // Four 16-bit samples make 8 bytes a pixel, with no padding between rows; the flat index 4
        // * i below relies on that. A width of 100 gives 800 bytes a row.
        image->bytesPerRow = 8 * image->width;
        image->colorModel = imageio::ColorModel::RGB;
        image->alphaInfo = imageio::AlphaInfo::NoneSkipLast;
        image->iccProfile.assign(profile, profile + profileSize);
        image->pixels.resize(image->bytesPerRow * image->height);
        auto* out = reinterpret_cast<uint16_t*>(image->pixels.data());
        const PixelRGB<float>* in = data->data();
        // Values outside [0, 1] are held at its ends rather than wrapped by the truncation.
        auto quantise = [](float v) { return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
        forEachPixel(data->width(), data->height(), [&](size_t i) {
            out[4 * i] = quantise(in[i].r);
            out[4 * i + 1] = quantise(in[i].g);
            out[4 * i + 2] = quantise(in[i].b);
            // The fourth sample is declared as skipped by NoneSkipLast, so it carries no alpha.
            out[4 * i + 3] = 65535;
        });
        return image;
    } catch (const std::exception&) {
        writeDiagnosticAs("", "DNG Unknown Error");
        return nullptr;
    }
}

}  // namespace vexa
