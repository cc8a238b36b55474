/*
 * Writes a float picture to disk as an 8-bit TIFF and wraps ImageReaderObjCHelper in free
 * functions. For a write, the pixels are first quantised in memory and labelled with the built-in
 * profile of the picture's own type, so no colour conversion takes place. Encoding then runs in a
 * callback that writeFileSafely supplies with a temporary path.
 */
#include <vexa/io/imageio/ImageReaderMac.h>

#include <algorithm>
#include <vector>

#include <Platform/ImageIO/ColorSpace.h>
#include <Platform/ImageIO/ImageDestination.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/io/imageio/ImageReaderObjCHelper.h>
#include <vexa/utils/Files/SafeWrite.h>

namespace vexa {

namespace {

unsigned char toByte(float v) {
    // NaN fails both comparisons and becomes 0.
    const float c = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    // The cast truncates: 0.5 gives 127, 0.999 gives 254, and only 1.0 and above reach 255.
    return static_cast<unsigned char>(c * 255.0f);
}

// 8-bit RGBX: each channel limited to [0, 1], x 255 and truncated; the fourth byte 255.
imageio::ImageRef rgbx(const ImageData& image, const imageio::ColorSpace& space) {
    auto out = std::make_shared<imageio::Image>();
    out->width = size_t(image.width());
    out->height = size_t(image.height());
    out->bitsPerComponent = 8;
    out->bitsPerPixel = 32;
    // Rows carry no padding; the buffer size and the row offsets below both follow from this
    // value.
    out->bytesPerRow = 4 * out->width;
    out->colorModel = imageio::ColorModel::RGB;
    out->alphaInfo = imageio::AlphaInfo::NoneSkipLast;
    out->iccProfile = space.iccProfile;
    out->pixels.resize(out->bytesPerRow * out->height);
    for (int y = 0; y < image.height(); ++y) {
        const PixelRGB<float>* src = image.row(y);
        uint8_t* dst = out->pixels.data() + size_t(y) * out->bytesPerRow;
        for (int x = 0; x < image.width(); ++x) {
            dst[4 * x] = toByte(src[x].r);
            dst[4 * x + 1] = toByte(src[x].g);
            dst[4 * x + 2] = toByte(src[x].b);
            dst[4 * x + 3] = 255;
        }
    }
    return out;
}

}  // namespace

bool ImageReaderMac::writeToFile(ImageDataPtrConst image, const std::string& path) {
    if (!image || image->width() <= 0 || image->height() <= 0 || path.empty()) return false;
    const ImageDataColorProfileType type = image->colorProfileType();
    // Other profile types are refused, not converted, so the caller has to convert beforehand.
    if (type != ImageDataColorProfileType_sRGB && type != ImageDataColorProfileType_KelvraRGB) return false;
    const void* profile = nullptr;
    const size_t profileSize = getEmbeddedColorProfile(profile, type);
    const imageio::ColorSpaceRef space = imageio::createColorSpaceWithICCProfile(profile, profileSize);
    if (!space) return false;
    const imageio::ImageRef pixels = rgbx(*image, *space);

    // A failed dump leaves an earlier file of that name as it was.
    std::string error;
    // The callback's false means the encoder could not be created or finished. The text in `error`
    // is not passed on; the caller sees only the result.
    return writeFileSafely(
        path,
        [&](const std::string& temporary) {
            const auto destination = imageio::ImageDestination::createWithPath(temporary, "public.tiff", 1);
            if (!destination) return false;
            destination->addImage(pixels);
            return destination->finalize();
        },
        error);
}

// Returns 0 on success and 4 on failure. `image` is replaced in both cases, so a failed read
// leaves it null.
int readOld(const std::string& path, std::shared_ptr<Image>& image) {
    image = ImageReaderObjCHelper::extractFromURL(path, false);
    return image ? 0 : 4;
}

Size getImageSizeOld(const std::string& path) { return ImageReaderObjCHelper::getImageSize(path); }

ImageDataPtr getThumbnailOld(const std::string& path, Size size) {
    // The helper takes one limit, so the longer side is used: 300 x 200 asks for 300.
    return ImageReaderObjCHelper::getThumbnail(path, double(std::max(size.width, size.height)));
}

int getColorDepthMac(const std::string& path) { return ImageReaderObjCHelper::getColorDepthAtURL(path); }

}  // namespace vexa

// A constant answer with C linkage: no keyboard state is read here.
extern "C" bool isShiftPressed() { return false; }
