#include <Platform/ImageIO/JpegWriter.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace imageio::detail {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void onMessage(j_common_ptr) {}

struct Layout {
    size_t bits, components, colours, skip;
    bool grey;
};

// Kept apart from the checks so that nothing set before setjmp changes after it.
bool compress(FILE* file, const Image& image, const Layout& layout, int quality, std::vector<uint8_t>& row) {
    jpeg_compress_struct cinfo;
    ErrorManager error;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = onError;
    error.base.output_message = onMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = int(layout.colours);
    cinfo.in_color_space = layout.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!image.iccProfile.empty())
        jpeg_write_icc_profile(&cinfo, image.iccProfile.data(), unsigned(image.iccProfile.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = image.pixels.data() + size_t(cinfo.next_scanline) * image.bytesPerRow;
        for (size_t x = 0; x < image.width; ++x)
            for (size_t c = 0; c < layout.colours; ++c) {
                const size_t sample = x * layout.components + layout.skip + c;
                if (layout.bits == 8) {
                    row[x * layout.colours + c] = src[sample];
                } else {
                    uint16_t v;
                    std::memcpy(&v, src + sample * 2, 2);
                    row[x * layout.colours + c] = uint8_t(v >> 8);
                }
            }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool writeJpeg(const std::string& path, const Image& image, double quality) {
    Layout layout{};
    layout.bits = image.bitsPerComponent;
    layout.grey = image.colorModel == ColorModel::Monochrome;
    if ((layout.bits != 8 && layout.bits != 16) || (!layout.grey && image.colorModel != ColorModel::RGB)) return false;
    layout.components = image.componentsPerPixel();
    layout.colours = layout.grey ? 1 : 3;
    if (layout.components < layout.colours || layout.components > layout.colours + 1) return false;
    if (image.width == 0 || image.height == 0 || image.width > JPEG_MAX_DIMENSION ||
        image.height > JPEG_MAX_DIMENSION || image.bytesPerRow < image.width * layout.components * layout.bits / 8 ||
        image.pixels.size() < image.bytesPerRow * image.height)
        return false;
    const bool alphaFirst = layout.components > layout.colours &&
                            (image.alphaInfo == AlphaInfo::First || image.alphaInfo == AlphaInfo::PremultipliedFirst ||
                             image.alphaInfo == AlphaInfo::NoneSkipFirst);
    layout.skip = alphaFirst ? 1 : 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<uint8_t> row(image.width * layout.colours);
    const bool ok = compress(file, image, layout, std::clamp(int(quality * 100 + 0.5), 1, 100), row);
    const bool closed = std::fclose(file) == 0;
    return ok && closed;
}

}  // namespace imageio::detail
