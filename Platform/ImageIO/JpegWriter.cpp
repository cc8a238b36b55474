#include <Platform/ImageIO/JpegWriter.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <tbb/task_arena.h>

#include "Platform/Parallel/ParallelLoops.h"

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

// What libjpeg gives back in memory, freed with it.
struct Coded {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    Coded() = default;
    Coded(const Coded&) = delete;
    Coded& operator=(const Coded&) = delete;
    ~Coded() { std::free(bytes); }
};

void configure(jpeg_compress_struct& cinfo, size_t width, size_t rows, const Layout& layout, int quality) {
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(rows);
    cinfo.input_components = int(layout.colours);
    cinfo.in_color_space = layout.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
}

// Rows [first, first + rows) of the image as one whole JPEG stream, the profile in it when asked.
// Kept apart from the checks so that nothing set before setjmp changes after it.
bool compressRows(const Image& image, const Layout& layout, int quality, size_t first, size_t rows, bool profile,
                  std::vector<uint8_t>& row, Coded& out) {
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
    jpeg_mem_dest(&cinfo, &out.bytes, &out.size);
    configure(cinfo, image.width, rows, layout, quality);
    jpeg_start_compress(&cinfo, TRUE);
    if (profile && !image.iccProfile.empty())
        jpeg_write_icc_profile(&cinfo, image.iccProfile.data(), unsigned(image.iccProfile.size()));
    // Rows already in the encoder's layout go in as they are, a few at a time.
    const bool direct = layout.bits == 8 && layout.components == layout.colours;
    while (cinfo.next_scanline < cinfo.image_height) {
        const size_t y = first + cinfo.next_scanline;
        const uint8_t* src = image.pixels.data() + y * image.bytesPerRow;
        if (direct) {
            JSAMPROW rows[16];
            const size_t count = std::min<size_t>(16, cinfo.image_height - cinfo.next_scanline);
            for (size_t i = 0; i < count; ++i) rows[i] = const_cast<JSAMPROW>(src + i * image.bytesPerRow);
            jpeg_write_scanlines(&cinfo, rows, JDIMENSION(count));
            continue;
        }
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

struct Segment {
    size_t at = 0, end = 0;
};

// The first marker segment of `type` before the scan, and where the scan's own header ends.
bool findSegment(const Coded& coded, unsigned char type, Segment& found, size_t& scanData) {
    const unsigned char* b = coded.bytes;
    const size_t n = coded.size;
    bool seen = false;
    for (size_t at = 2; at + 4 <= n && b[at] == 0xFF;) {
        const size_t end = at + 2 + ((size_t(b[at + 2]) << 8) | b[at + 3]);
        if (end > n) return false;
        if (b[at + 1] == type && !seen) {
            found = {at, end};
            seen = true;
        }
        if (b[at + 1] == 0xDA) {
            scanData = end;
            return seen && n >= end + 2 && b[n - 2] == 0xFF && b[n - 1] == 0xD9;
        }
        at = end;
    }
    return false;
}

// One stream of the strips' streams, as one encoder of the whole picture with a restart marker
// every `interval` MCUs writes it: the same coefficients, so the same pixels decoded. Each strip
// began its DC prediction at 0 and ended byte-aligned with one bits, as a restart does.
bool stitch(const std::vector<Coded>& strips, size_t height, unsigned interval, std::vector<unsigned char>& out) {
    Segment frame, scan;
    size_t data = 0;
    if (!findSegment(strips[0], 0xC0, frame, data) || !findSegment(strips[0], 0xDA, scan, data) ||
        frame.end - frame.at < 9)
        return false;
    const unsigned char* head = strips[0].bytes;
    out.assign(head, head + scan.at);
    out[frame.at + 5] = uint8_t(height >> 8);
    out[frame.at + 6] = uint8_t(height & 0xFF);
    const unsigned char restart[] = {0xFF, 0xDD, 0x00, 0x04, uint8_t(interval >> 8), uint8_t(interval & 0xFF)};
    out.insert(out.end(), std::begin(restart), std::end(restart));
    for (size_t i = 0; i < strips.size(); ++i) {
        Segment segment;
        size_t begin = 0;
        if (!findSegment(strips[i], 0xDA, segment, begin)) return false;
        if (i == 0) out.insert(out.end(), head + scan.at, head + begin);
        else out.insert(out.end(), {0xFF, uint8_t(0xD0 + (i - 1) % 8)});
        out.insert(out.end(), strips[i].bytes + begin, strips[i].bytes + strips[i].size - 2);
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return true;
}

bool writeBytes(const std::string& path, const unsigned char* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

bool writeJpeg(const std::string& path, const Image& image, double quality, unsigned strips) {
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
    const int q = std::clamp(int(quality * 100 + 0.5), 1, 100);

    // The MCU the default settings give (16 x 16 for colour, 8 x 8 for grey) and whether the
    // standard Huffman tables are used, which every strip must share.
    jpeg_compress_struct probe;
    jpeg_error_mgr probeErrors;
    probe.err = jpeg_std_error(&probeErrors);
    jpeg_create_compress(&probe);
    configure(probe, image.width, image.height, layout, q);
    const size_t mcuWidth = size_t(probe.comp_info[0].h_samp_factor) * DCTSIZE;
    const size_t mcuHeight = size_t(probe.comp_info[0].v_samp_factor) * DCTSIZE;
    const bool sharedTables = !probe.optimize_coding && !probe.arith_code && !probe.scan_info;
    jpeg_destroy_compress(&probe);

    // A large picture is coded in strips side by side (a 36-MP export is most of a second of
    // one core otherwise), each a whole number of MCU rows, at most 65535 MCUs apiece.
    const size_t mcuRows = (image.height + mcuHeight - 1) / mcuHeight;
    const size_t mcusPerRow = (image.width + mcuWidth - 1) / mcuWidth;
    if (strips == 0)
        strips = image.width * image.height < (size_t(1) << 22) ? 1 : unsigned(tbb::this_task_arena::max_concurrency());
    if (!sharedTables) strips = 1;
    size_t stripMcuRows = (mcuRows + std::max(1u, strips) - 1) / std::max(1u, strips);
    stripMcuRows = std::max<size_t>(1, std::min(stripMcuRows, 65535 / mcusPerRow));
    const size_t count = (mcuRows + stripMcuRows - 1) / stripMcuRows;
    const size_t stripRows = stripMcuRows * mcuHeight;

    std::vector<Coded> coded(count);
    std::vector<char> ok(count, 0);
    loops::parallelFor(size_t(0), count, [&](size_t i) {
        const size_t first = i * stripRows;
        std::vector<uint8_t> row(image.width * layout.colours);
        ok[i] = compressRows(image, layout, q, first, std::min(stripRows, image.height - first), i == 0, row, coded[i]);
    });
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return false;
    if (count == 1) return writeBytes(path, coded[0].bytes, coded[0].size);
    std::vector<unsigned char> whole;
    return stitch(coded, image.height, unsigned(stripMcuRows * mcusPerRow), whole) &&
           writeBytes(path, whole.data(), whole.size());
}

}  // namespace imageio::detail
