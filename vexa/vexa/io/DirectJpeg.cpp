#include <vexa/io/DirectJpeg.h>
#include <Platform/Files/InputFile.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <source_location>
#include <vector>

#include <jpeglib.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/io/PixelBudget.h>
#include <vexa/io/WorkingSpace.h>

namespace vexa {

namespace {

std::atomic<bool> gDirect{true};

// libjpeg reports by calling back; an error or a warning jumps back to the guarded call, which
// answers false. The guarded calls hold nothing with a destructor.
struct Trap {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

[[noreturn]] void bail(j_common_ptr c) { std::longjmp(reinterpret_cast<Trap*>(c->err)->jump, 1); }
// Level -1 is a warning (corrupt data, a premature end): ImageMagick decides what to show then.
void onMessage(j_common_ptr c, int level) {
    if (level < 0) bail(c);
}
void quiet(j_common_ptr) {}

bool guardedHeader(jpeg_decompress_struct* j, Trap* trap, FILE* file) {
    if (setjmp(trap->jump)) return false;
    jpeg_stdio_src(j, file);
    jpeg_save_markers(j, JPEG_APP0 + 2, 0xFFFF);
    return jpeg_read_header(j, TRUE) == JPEG_HEADER_OK;
}

bool guardedStart(jpeg_decompress_struct* j, Trap* trap) {
    if (setjmp(trap->jump)) return false;
    j->dct_method = JDCT_ISLOW;
    j->out_color_space = JCS_RGB;
    return jpeg_start_decompress(j) == TRUE;
}

bool guardedRows(jpeg_decompress_struct* j, Trap* trap, JSAMPROW* rows, int count) {
    if (setjmp(trap->jump)) return false;
    for (int done = 0; done < count;) {
        const JDIMENSION got = jpeg_read_scanlines(j, rows + done, JDIMENSION(count - done));
        if (got == 0) return false;
        done += int(got);
    }
    return true;
}

bool guardedFinish(jpeg_decompress_struct* j, Trap* trap) {
    if (setjmp(trap->jump)) return false;
    return jpeg_finish_decompress(j) == TRUE;
}

struct Decompressor {
    Trap trap{};
    jpeg_decompress_struct info{};
    FILE* file = nullptr;
    bool created = false;
    ~Decompressor() {
        if (created) jpeg_destroy_decompress(&info);
        if (file) std::fclose(file);
    }
};

// The APP2 "ICC_PROFILE" chunks joined in file order, as ImageMagick joins them. False when
// their sequence numbers are not 1, 2, ... of one count.
bool iccProfile(const jpeg_decompress_struct& j, std::vector<uint8_t>& icc) {
    static const char kTag[] = "ICC_PROFILE";  // with its terminating zero: 12 bytes
    int expected = 1, count = -1;
    for (jpeg_saved_marker_ptr m = j.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 || std::memcmp(m->data, kTag, sizeof kTag) != 0)
            continue;
        const int sequence = m->data[12], total = m->data[13];
        if (count < 0) count = total;
        if (sequence != expected || total != count) return false;
        ++expected;
        icc.insert(icc.end(), m->data + 14, m->data + m->data_length);
    }
    return count < 0 || expected == count + 1;
}

}  // namespace

void setDirectJpegDecoding(bool on) { gDirect = on; }
bool directJpegDecoding() { return gDirect; }

DirectJpegOutcome decodeJpegDirectly(const std::string& path, ImageDataColorProfileType untagged,
                                     ImageDataPtr& picture, bool eightBitTables,
                                     std::shared_ptr<EightBitPicture>* codes) {
    Decompressor d;
    d.info.err = jpeg_std_error(&d.trap.manager);
    d.trap.manager.error_exit = bail;
    d.trap.manager.emit_message = onMessage;
    d.trap.manager.output_message = quiet;
    d.file = files::openRegularFileStream(path);
    if (!d.file) return DirectJpegOutcome::NotHandled;
    jpeg_create_decompress(&d.info);
    d.created = true;
    if (!guardedHeader(&d.info, &d.trap, d.file)) return DirectJpegOutcome::NotHandled;
    if (d.info.jpeg_color_space != JCS_YCbCr || d.info.num_components != 3 || d.info.data_precision != 8)
        return DirectJpegOutcome::NotHandled;
    const int width = int(d.info.image_width), height = int(d.info.image_height);
    if (!withinPixelBudget(width, height)) {
        writeDiagnosticf(std::source_location::current(), "%s: %dx%d pixels exceed the budget of %llu", path.c_str(),
                         width, height, (unsigned long long)pixelBudget());
        return DirectJpegOutcome::TooLarge;
    }
    std::vector<uint8_t> icc;
    if (!iccProfile(d.info, icc)) return DirectJpegOutcome::NotHandled;
    if (!guardedStart(&d.info, &d.trap) || d.info.output_components != 3) return DirectJpegOutcome::NotHandled;

    // Bands of rows: the picture is held once, in floats or in its codes.
    constexpr int kBand = 64;
    const size_t rowSamples = size_t(width) * 3;
    WorkingSpaceFrom16Rows converter(Size(width, height), icc, untagged, eightBitTables, codes != nullptr);
    // Codes kept as they come are decoded straight into the picture: a copy of every frame less,
    // and its fresh pages are first written by the decoder instead of by that copy. Only rows
    // converted as they come need a band of their own (half a megabyte of fresh pages at 6 MP).
    std::vector<JSAMPLE> samples;
    std::vector<JSAMPROW> rows(kBand);
    for (int y = 0; y < height; y += kBand) {
        const int count = std::min(kBand, height - y);
        uint8_t* into = converter.keptRows(y);
        if (!into && samples.empty()) samples.resize(rowSamples * kBand);
        uint8_t* band = into ? into : samples.data();
        for (int i = 0; i < count; ++i) rows[size_t(i)] = band + size_t(i) * rowSamples;
        if (!guardedRows(&d.info, &d.trap, rows.data(), count)) return DirectJpegOutcome::NotHandled;
        converter.convert8(band, y, count);
    }
    if (!guardedFinish(&d.info, &d.trap)) return DirectJpegOutcome::NotHandled;
    picture = converter.picture();
    if (codes) *codes = converter.eightBit();
    return DirectJpegOutcome::Decoded;
}

}  // namespace vexa
