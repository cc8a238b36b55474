/*
 * Reads a JPEG from a file or from memory, decodes it near a requested size, shrinks it by nearest
 * neighbour and hands out pixels or writes a new JPEG. One Epeg_Image carries the state between
 * calls: opening reads the header and markers, the setters adjust the output until the first
 * decode, and pixel reads or an encode trigger that decode. The decode runs once and its pixel
 * block is kept until close; an encode releases both codecs, after which nothing more can be
 * decoded. Each function that arms a jump point leaves its cleanup to a caller, because a libjpeg
 * error lands back in that function.
 */
#include <vexa/io/Epeg.h>
#include <Platform/Files/InputFile.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

#include <vexa/core/Diagnostics.h>
#include <vexa/io/PixelBudget.h>
#include <vexa/utils/Files/SafeWrite.h>
#include <vexa/utils/Log/Log.h>

// Every function that sets a jump point keeps only plain data in its frame: libjpeg's fatal
// errors come back through longjmp, which must not skip a destructor.

namespace {

// pub has to stay the first member: libjpeg only knows a jpeg_error_mgr pointer, and epegErrorExit
// casts it back to this struct.
struct EpegErrorMgr {
    jpeg_error_mgr pub;
    jmp_buf setjmp_buffer;
};

// libjpeg requires that error_exit does not return. The jump goes to whichever function armed
// setjmp_buffer last, so a function that calls into libjpeg where it can fail arms it first.
void epegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<EpegErrorMgr*>(cinfo->err)->setjmp_buffer, 1);
}

// libjpeg's warnings (a premature end, corrupt data it skipped) would go to standard error;
// the picture still decodes, so they go to the library log.
void epegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    vexa::LogWarning("libjpeg: %s", text);
}

// Size of the scratch buffer in which one Thumb:: segment is formatted, terminator included.
constexpr int kThumbBlockSize = 8192;
constexpr size_t kStageSize = 65536;
// Refuses decodes that could not be meant for a thumbnail and would exhaust memory.
constexpr uint64_t kMaxPixelBytes = uint64_t(3) << 30;

}  // namespace

// Created zeroed by calloc, so null pointers and false flags mean "not there yet" and epeg_close
// can take it apart at any stage of opening.
struct _Epeg_Image {
    // Shared by the decompressor and the compressor, so one jump buffer serves both and has to be
    // armed again for each phase.
    EpegErrorMgr jerr;
    // Filled only by epeg_file_open; for a memory source it stays zero and is not written out.
    struct stat stat_info;
    unsigned char* pixels;
    // Row pointers into pixels. epeg_trim aims them at a crop, so rows are reached through this
    // table and not by computing offsets.
    unsigned char** lines;
    // Set once the block has been shrunk, so a second call cannot shrink the shrunk rows again.
    unsigned int scaled : 1;
    int error;
    Epeg_Colorspace color_space;
    ExifByteOrder byte_order;

    struct {
        char* file;
        const unsigned char* mem_data;
        int mem_size;
        // Size from the frame header, before any scaling; it is also the upper limit for the
        // output size.
        int w, h;
        char* comment;
        FILE* f;
        J_COLOR_SPACE color_space;
        int orientation;
        jpeg_decompress_struct jinfo;
        // True once jpeg_create_decompress has returned; only then may the struct be destroyed.
        bool jinfo_live;
        Epeg_Thumbnail_Info thumb_info;
    } in;
    struct {
        char* file;
        unsigned char** mem_data;
        int* mem_size;
        // w and h are the size to deliver; x and y are used by epeg_trim alone.
        int x, y, w, h;
        char* comment;
        FILE* f;
        jpeg_compress_struct jinfo;
        bool jinfo_live;
        int quality;
        unsigned int thumbnail_info : 1;
    } out;

    // decoded_w and decoded_h keep the size libjpeg delivered, even after scale() has packed a
    // smaller picture into the same rows.
    int decoded_w, decoded_h, components;  // geometry of the pixel block
    // Set before the attempt, so it also marks a decode that failed; pixels tells the two apart.
    bool decode_done;
    bool cannot_decode;  // the decompressor is gone after an encode
};

namespace {

// ---- memory source -------------------------------------------------------------------------

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

// Nothing to do: setMemorySource has already pointed the manager at the whole data.
void memInitSource(j_decompress_ptr) {}

boolean memFillInputBuffer(j_decompress_ptr cinfo) {
    // Only reached when the data ends early: warn and end the picture there.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A made-up end-of-image marker lets libjpeg finish a truncated picture with the rows it has,
    // instead of asking for more data for ever.
    cinfo->src->next_input_byte = kFakeEoi;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void memSkipInputData(j_decompress_ptr cinfo, long num_bytes) {
    if (num_bytes <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    // A skip past the end is a fatal error, unlike running dry in the entropy data: a segment that
    // claims more bytes than exist leaves nothing to resume from.
    if (size_t(num_bytes) > src->bytes_in_buffer) ERREXIT(cinfo, JERR_INPUT_EOF);
    src->next_input_byte += num_bytes;
    src->bytes_in_buffer -= size_t(num_bytes);
}

void memTermSource(j_decompress_ptr) {}

void setMemorySource(j_decompress_ptr cinfo, const unsigned char* data, int size) {
    // Memory from the permanent pool lives as long as the decompressor and goes with
    // jpeg_destroy_decompress, so nobody frees it by hand.
    auto* src = static_cast<jpeg_source_mgr*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    src->init_source = memInitSource;
    src->fill_input_buffer = memFillInputBuffer;
    src->skip_input_data = memSkipInputData;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = memTermSource;
    // The bytes are not copied; the caller's data has to outlive the decode.
    src->next_input_byte = data;
    src->bytes_in_buffer = size_t(size);
    cinfo->src = src;
}

// ---- memory destination --------------------------------------------------------------------

struct MemDest {
    // First member for the same reason as in EpegErrorMgr: cinfo->dest is cast back to MemDest.
    jpeg_destination_mgr pub;
    Epeg_Image* im;
    unsigned char stage[kStageSize];
};

// Grows the caller's block by n bytes. The first call finds a null pointer and size 0, where
// realloc acts as malloc.
bool appendToCaller(Epeg_Image* im, const unsigned char* bytes, size_t n) {
    if (n == 0) return true;
    const size_t have = size_t(*im->out.mem_size);
    // The size is reported through an int, so the total may not pass INT32_MAX.
    if (have + n > size_t(INT32_MAX)) return false;
    // The result goes to a local first: if realloc fails, the old block is still valid and still
    // reachable through the caller's pointer.
    auto* grown = static_cast<unsigned char*>(realloc(*im->out.mem_data, have + n));
    if (!grown) return false;
    memcpy(grown + have, bytes, n);
    *im->out.mem_data = grown;
    *im->out.mem_size = int(have + n);
    return true;
}

void memInitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<MemDest*>(cinfo->dest);
    d->pub.next_output_byte = d->stage;
    d->pub.free_in_buffer = kStageSize;
}

// libjpeg calls this when the stage is full and expects the whole stage to be taken, whatever
// free_in_buffer says at that moment.
boolean memEmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<MemDest*>(cinfo->dest);
    if (!appendToCaller(d->im, d->stage, kStageSize)) {
        d->im->error = 1;
        // Does not return; it jumps back to the setjmp in encodeLibjpeg.
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    d->pub.next_output_byte = d->stage;
    d->pub.free_in_buffer = kStageSize;
    return TRUE;
}

void memTermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<MemDest*>(cinfo->dest);
    // Only the used part of the last stage is appended: with 60000 of 65536 bytes still free, that
    // is 5536 bytes.
    if (!appendToCaller(d->im, d->stage, kStageSize - d->pub.free_in_buffer)) {
        d->im->error = 1;
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
}

void setMemoryDestination(j_compress_ptr cinfo, Epeg_Image* im) {
    auto* d = static_cast<MemDest*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemDest)));
    d->pub.init_destination = memInitDestination;
    d->pub.empty_output_buffer = memEmptyOutputBuffer;
    d->pub.term_destination = memTermDestination;
    d->im = im;
    cinfo->dest = &d->pub;
}

// ---- opening -------------------------------------------------------------------------------

char* copyString(const char* s) { return s ? strdup(s) : nullptr; }

void readExifOrientation(Epeg_Image* im, const jpeg_saved_marker_ptr m) {
    static const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    // 14 bytes are the 6-byte Exif header plus the 8-byte TIFF header, the least a usable block
    // can hold.
    if (m->data_length < 14 || memcmp(m->data, kExifHeader, 6) != 0) return;  // XMP and others
    ExifData* ed = exif_data_new_from_data(m->data, m->data_length);
    if (!ed) return;
    im->byte_order = exif_data_get_byte_order(ed);
    ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // The type and size are checked before reading, since the entry comes from the file and may
    // hold something other than a 16-bit number.
    if (e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->size >= 2 && e->data)
        im->in.orientation = exif_get_short(e->data, im->byte_order);
    exif_data_unref(ed);
}

void readThumbSegment(Epeg_Image* im, const jpeg_saved_marker_ptr m) {
    // Segments have the form key, newline, value: "Thumb::Image::Width\n640" is split into the key
    // "Thumb::Image::Width" and the value "640". Other APP7 data is ignored.
    if (m->data_length <= 7 || memcmp(m->data, "Thumb::", 7) != 0) return;
    char* text = static_cast<char*>(malloc(m->data_length + 1));
    if (!text) return;
    memcpy(text, m->data, m->data_length);
    // Marker data carries no terminator, and the string functions below need one.
    text[m->data_length] = 0;
    char* value = strchr(text, '\n');
    if (value) {
        *value++ = 0;
        Epeg_Thumbnail_Info& t = im->in.thumb_info;
        if (!strcmp(text, "Thumb::URI")) {
            // A repeated key replaces the earlier value, so the earlier string is released first.
            free(t.uri);
            t.uri = strdup(value);
        } else if (!strcmp(text, "Thumb::MTime")) {
            sscanf(value, "%llu", &t.mtime);
        } else if (!strcmp(text, "Thumb::Image::Width")) {
            t.w = atoi(value);
        } else if (!strcmp(text, "Thumb::Image::Height")) {
            t.h = atoi(value);
        } else if (!strcmp(text, "Thumb::Mimetype")) {
            free(t.mimetype);
            t.mimetype = strdup(value);
        }
    }
    free(text);
}

void readComment(Epeg_Image* im, const jpeg_saved_marker_ptr m) {
    // With several comment segments the last one wins.
    free(im->in.comment);
    im->in.comment = static_cast<char*>(malloc(m->data_length + 1));
    if (!im->in.comment) return;
    memcpy(im->in.comment, m->data, m->data_length);
    im->in.comment[m->data_length] = 0;
}

// Reads the header; false when libjpeg failed or the size is unusable.
bool openHeader(Epeg_Image* im) {
    im->in.jinfo.err = jpeg_std_error(&im->jerr.pub);
    im->jerr.pub.error_exit = epegErrorExit;
    im->jerr.pub.output_message = epegOutputMessage;
    // Armed before the decompressor is created, because creation itself can report an error, such
    // as a library version mismatch.
    if (setjmp(im->jerr.setjmp_buffer)) return false;

    jpeg_create_decompress(&im->in.jinfo);
    im->in.jinfo_live = true;
    // Markers have to be requested before the header is read, or libjpeg drops them. APP7 segments
    // are kept up to 1024 bytes; the limit of 65535 for the other two is above what a segment can
    // hold.
    jpeg_save_markers(&im->in.jinfo, JPEG_APP0 + 7, 1024);
    jpeg_save_markers(&im->in.jinfo, JPEG_APP0 + 1, 65535);
    jpeg_save_markers(&im->in.jinfo, JPEG_COM, 65535);
    if (im->in.f)
        jpeg_stdio_src(&im->in.jinfo, im->in.f);
    else
        setMemorySource(&im->in.jinfo, im->in.mem_data, im->in.mem_size);
    jpeg_read_header(&im->in.jinfo, TRUE);
    return true;
}

// Takes over im: on failure it is closed here and null is returned, so the callers just pass the
// result on.
Epeg_Image* openCommon(Epeg_Image* im) {
    im->out.quality = 75;
    im->byte_order = EXIF_BYTE_ORDER_INTEL;
    if (!openHeader(im)) {
        epeg_close(im);
        return nullptr;
    }
    im->in.w = int(im->in.jinfo.image_width);
    im->in.h = int(im->in.jinfo.image_height);
    if (im->in.w < 1 || im->in.h < 1) {
        epeg_close(im);
        return nullptr;
    }
    // Without a size set by the caller the output is as large as the input.
    im->out.w = im->in.w;
    im->out.h = im->in.h;
    // jpeg_read_header has put libjpeg's default output space here: grey for grey files, CMYK for
    // CMYK and YCCK, RGB for the usual YCbCr.
    im->in.color_space = im->in.jinfo.out_color_space;
    im->color_space = im->in.color_space == JCS_CMYK        ? EPEG_CMYK
                      : im->in.color_space == JCS_GRAYSCALE ? EPEG_GRAY8
                                                            : EPEG_RGB8;
    // 0 means the file has no orientation; real values start at 1.
    im->in.orientation = 0;
    for (jpeg_saved_marker_ptr m = im->in.jinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1)
            readExifOrientation(im, m);
        else if (m->marker == JPEG_APP0 + 7)
            readThumbSegment(im, m);
        else if (m->marker == JPEG_COM)
            readComment(im, m);
    }
    return im;
}

// ---- decoding ------------------------------------------------------------------------------

J_COLOR_SPACE libjpegSpace(Epeg_Colorspace cs, int* components) {
    // The other layouts, such as BGR8 or RGBA8, are decoded as plain RGB and rearranged pixel by
    // pixel when they are read out.
    switch (cs) {
        case EPEG_GRAY8: *components = 1; return JCS_GRAYSCALE;
        case EPEG_YUV8: *components = 3; return JCS_YCbCr;
        case EPEG_CMYK: *components = 4; return JCS_CMYK;
        default: *components = 3; return JCS_RGB;
    }
}

// 0 done, 1 failure, 2 libjpeg error.
int decodeLibjpeg(Epeg_Image* im, bool fullScale) {
    if (setjmp(im->jerr.setjmp_buffer)) return 2;
    jpeg_decompress_struct* j = &im->in.jinfo;
    int scale = 1;
    if (!fullScale) {
        // The smaller ratio is used so that neither side comes out below the requested size. For
        // 4000 x 3000 down to 1000 x 500 the ratios are 4 and 6, so 1/4 is asked for, giving 1000
        // x 750, and scale() does the rest. Above 8 it stays at 1/8, libjpeg's smallest.
        const int sx = im->in.w / im->out.w, sy = im->in.h / im->out.h;
        scale = sx < sy ? sx : sy;
        if (scale < 1) scale = 1;
        if (scale > 8) scale = 8;
    }
    j->scale_num = 1;
    j->scale_denom = unsigned(scale);
    j->dct_method = fullScale ? JDCT_ISLOW : JDCT_IFAST;
    j->do_fancy_upsampling = FALSE;
    j->do_block_smoothing = FALSE;
    // The frame header decides, before anything is allocated: progressive files keep the whole
    // image's coefficients while they decode, whatever the output size, so a forged header
    // alone could ask for gigabytes. The memory limit is the second line for what slips by.
    if (!vexa::withinPixelBudget(j->image_width, j->image_height)) return 1;
    j->mem->max_memory_to_use = long(std::min<uint64_t>(vexa::pixelBudget() * 8, uint64_t(LONG_MAX)));
    int comps = 3;
    j->out_color_space = libjpegSpace(im->color_space, &comps);
    // Gives the real output size before anything is decoded; libjpeg rounds and may choose a
    // nearby ratio, so the size is read back and not computed here.
    jpeg_calc_output_dimensions(j);
    if (j->output_components != comps) return 1;
    const uint64_t bytes = uint64_t(j->output_width) * j->output_height * uint64_t(comps);
    if (bytes == 0 || bytes > kMaxPixelBytes) return 1;
    // Both blocks are stored in im at once, not in locals, so decode() can free them after an
    // early return or a libjpeg jump.
    im->pixels = static_cast<unsigned char*>(malloc(size_t(bytes)));
    im->lines = static_cast<unsigned char**>(malloc(sizeof(unsigned char*) * j->output_height));
    if (!im->pixels || !im->lines) return 1;
    const size_t stride = size_t(j->output_width) * comps;
    for (JDIMENSION y = 0; y < j->output_height; ++y) im->lines[y] = im->pixels + y * stride;
    im->decoded_w = int(j->output_width);
    im->decoded_h = int(j->output_height);
    im->components = comps;

    jpeg_start_decompress(j);
    while (j->output_scanline < j->output_height) {
        // One call may deliver fewer rows than asked, so each turn continues at output_scanline.
        // Zero rows means no progress, and the loop has to end.
        if (jpeg_read_scanlines(j, &im->lines[j->output_scanline], j->output_height - j->output_scanline) == 0) {
            jpeg_abort_decompress(j);
            return 1;
        }
    }
    jpeg_finish_decompress(j);
    return 0;
}

int decode(Epeg_Image* im, bool fullScale = false) {
    // A later call returns the stored outcome. After a failure that is always 1, even if the first
    // call returned 2 for a libjpeg error.
    if (im->decode_done) return im->pixels ? 0 : 1;
    if (im->cannot_decode || !im->in.jinfo_live) return 1;
    im->decode_done = true;
    const int rc = decodeLibjpeg(im, fullScale);
    if (rc != 0) {
        // Null pixels are what later calls read as "failed", so the pointers are cleared as well
        // as freed.
        free(im->pixels);
        free(im->lines);
        im->pixels = nullptr;
        im->lines = nullptr;
    }
    return rc;
}

// Nearest neighbour into the same block: every source index is at or after its target, so
// the in-place pass never reads a pixel it already overwrote.
void scale(Epeg_Image* im) {
    if (im->scaled || !im->pixels) return;
    if (im->out.w == im->decoded_w && im->out.h == im->decoded_h) return;
    if (im->out.w > im->decoded_w || im->out.h > im->decoded_h) return;
    im->scaled = 1;
    const int c = im->components;
    for (int y = 0; y < im->out.h; ++y) {
        // Multiplied in 64 bits before dividing. With 500 decoded columns and 300 wanted, target 2
        // reads source 2 * 500 / 300 = 3.
        const unsigned char* src = im->lines[int64_t(y) * im->decoded_h / im->out.h];
        unsigned char* dst = im->lines[y];
        for (int x = 0; x < im->out.w; ++x) {
            const unsigned char* s = src + (int64_t(x) * im->decoded_w / im->out.w) * c;
            // memmove, because source and target can be the very same pixel, as at x = 0 in row 0.
            memmove(dst + x * c, s, size_t(c));
        }
    }
}

bool prepared(Epeg_Image* im) {
    if (!im || decode(im) != 0) return false;
    scale(im);
    return true;
}

int layoutBytes(Epeg_Colorspace cs) {
    switch (cs) {
        case EPEG_GRAY8: return 1;
        case EPEG_YUV8:
        case EPEG_RGB8:
        case EPEG_BGR8: return 3;
        case EPEG_RGBA8:
        case EPEG_BGRA8:
        case EPEG_ARGB32:
        case EPEG_CMYK: return 4;
    }
    // An unknown layout gives 0, which window() turns into a null result.
    return 0;
}

// The window's pixels that lie inside the output image, visited as (window offset, source).
template <typename F>
void* window(Epeg_Image* im, int x, int y, int w, int h, int bpp, F&& put) {
    if (w <= 0 || h <= 0 || bpp <= 0) return nullptr;
    const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    // The ends are added in 64 bits, so a large x plus w cannot wrap. With x = -2, w = 5 and a
    // 10-pixel-wide image, columns 0 to 2 are copied to window offsets 2 to 4.
    const int64_t x1 = int64_t(x) + w < im->out.w ? int64_t(x) + w : im->out.w;
    const int64_t y1 = int64_t(y) + h < im->out.h ? int64_t(y) + h : im->out.h;
    if (x1 <= x0 || y1 <= y0) return nullptr;
    if (uint64_t(w) * uint64_t(h) * uint64_t(bpp) > kMaxPixelBytes) return nullptr;
    // Zeroed and sized for the whole window, so the parts outside the image read as 0. The buffer
    // belongs to the caller, who returns it through epeg_pixels_free.
    auto* buf = static_cast<unsigned char*>(calloc(size_t(w) * size_t(h), size_t(bpp)));
    if (!buf) return nullptr;
    const int c = im->components;
    for (int64_t sy = y0; sy < y1; ++sy) {
        unsigned char* row = buf + size_t(sy - y) * size_t(w) * bpp;
        const unsigned char* src = im->lines[sy];
        for (int64_t sx = x0; sx < x1; ++sx) put(row + (sx - x) * bpp, src + sx * c);
    }
    return buf;
}

// ---- encoding ------------------------------------------------------------------------------

void writeExifBlock(Epeg_Image* im, j_compress_ptr cinfo) {
    // A new block is built and the source's is not copied; just its byte order and orientation
    // carry over. The pixels are not turned, so viewers still need the orientation.
    ExifData* ed = exif_data_new();
    if (!ed) return;
    exif_data_set_byte_order(ed, im->byte_order);
    exif_data_fix(ed);
    if (im->in.orientation != 0) {
        ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        if (!e) {
            e = exif_entry_new();
            if (e) {
                // The entry must belong to a directory before it is initialised, as libexif takes
                // the byte order from its parent. The directory holds its own reference, so ours
                // is dropped.
                exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
                exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
                exif_entry_unref(e);
            }
        }
        if (e && e->data && e->size >= 2) exif_set_short(e->data, im->byte_order, ExifShort(im->in.orientation));
    }
    unsigned char* data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(ed, &data, &size);
    // 65533 is the most a segment can carry: its 16-bit length also counts its own two bytes.
    if (data && size > 0 && size <= 65533) jpeg_write_marker(cinfo, JPEG_APP0 + 1, data, size);
    free(data);
    exif_data_unref(ed);
}

void writeThumbSegment(j_compress_ptr cinfo, char* buf, int n) {
    // snprintf returns the length the full text would have had. For a text of 9000 characters only
    // 8191 are in the buffer, so that many are written.
    if (n > 0) jpeg_write_marker(cinfo, JPEG_APP0 + 7, reinterpret_cast<JOCTET*>(buf), unsigned(n < kThumbBlockSize ? n : kThumbBlockSize - 1));
}

// Sets up and runs the compressor; false on any failure. The caller releases the codecs.
bool encodeLibjpeg(Epeg_Image* im, char* buf) {
    // buf belongs to the caller, so a jump back to here leaks nothing.
    if (setjmp(im->jerr.setjmp_buffer)) {
        im->error = 1;
        return false;
    }
    jpeg_compress_struct* j = &im->out.jinfo;
    j->err = &im->jerr.pub;
    jpeg_create_compress(j);
    im->out.jinfo_live = true;
    if (im->out.f)
        jpeg_stdio_dest(j, im->out.f);
    else
        setMemoryDestination(j, im);
    j->image_width = JDIMENSION(im->out.w);
    j->image_height = JDIMENSION(im->out.h);
    j->input_components = im->components;
    // Has to be set before jpeg_set_defaults, which picks the file's colour space from it.
    j->in_color_space = im->components == 1 ? JCS_GRAYSCALE
                        : im->components == 4 ? JCS_CMYK
                        : im->color_space == EPEG_YUV8 ? JCS_YCbCr
                                                       : JCS_RGB;
    jpeg_set_defaults(j);
    jpeg_set_quality(j, im->out.quality, TRUE);
    // At high quality colour is stored at full resolution; libjpeg's default would halve it in
    // both directions.
    if (im->out.quality >= 90 && j->num_components >= 3)
        for (int i = 0; i < 3; ++i) j->comp_info[i].h_samp_factor = j->comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(j, TRUE);

    // Extra markers are only allowed between jpeg_start_compress and the first scanline.
    writeExifBlock(im, j);
    if (im->out.comment && *im->out.comment)
        jpeg_write_marker(j, JPEG_COM, reinterpret_cast<const JOCTET*>(im->out.comment), unsigned(strlen(im->out.comment)));
    if (im->out.thumbnail_info) {
        if (im->in.file) {
            writeThumbSegment(j, buf, snprintf(buf, kThumbBlockSize, "Thumb::URI\nfile://%s", im->in.file));
            writeThumbSegment(j, buf, snprintf(buf, kThumbBlockSize, "Thumb::MTime\n%llu",
                                               (unsigned long long)im->stat_info.st_mtime));
        }
        // The size of the source picture, not that of the thumbnail being written.
        writeThumbSegment(j, buf, snprintf(buf, kThumbBlockSize, "Thumb::Image::Width\n%i", im->in.w));
        writeThumbSegment(j, buf, snprintf(buf, kThumbBlockSize, "Thumb::Image::Height\n%i", im->in.h));
        writeThumbSegment(j, buf, snprintf(buf, kThumbBlockSize, "Thumb::Mimetype\nimage/jpeg"));
    }
    while (j->next_scanline < j->image_height) jpeg_write_scanlines(j, &im->lines[j->next_scanline], 1);
    jpeg_finish_compress(j);
    return im->error == 0;
}

// Can be called repeatedly: flags and pointers are reset, so epeg_close may follow an encode. The
// pixel block stays, and a picture decoded earlier can still be read.
void releaseCodecs(Epeg_Image* im) {
    if (im->in.jinfo_live) {
        jpeg_destroy_decompress(&im->in.jinfo);
        im->in.jinfo_live = false;
    }
    if (im->in.f) {
        fclose(im->in.f);
        im->in.f = nullptr;
    }
    if (im->out.jinfo_live) {
        jpeg_destroy_compress(&im->out.jinfo);
        im->out.jinfo_live = false;
    }
    if (im->out.f) {
        fclose(im->out.f);
        im->out.f = nullptr;
    }
    im->cannot_decode = true;
}

// Owns the scratch buffer outside the function that arms the jump, and releases the codecs whether
// the encode worked or not.
int encodeToCaller(Epeg_Image* im) {
    char* buf = static_cast<char*>(malloc(kThumbBlockSize));
    if (!buf) {
        im->error = 1;
        releaseCodecs(im);
        return EPEG_ENCODE_FAILED;
    }
    const bool ok = encodeLibjpeg(im, buf);
    free(buf);
    releaseCodecs(im);
    return ok ? EPEG_ENCODE_OK : EPEG_ENCODE_FAILED;
}

int writeOutput(Epeg_Image* im) {
    if (im->out.w < 1 || im->out.h < 1 || im->out.f) return EPEG_ENCODE_FAILED;
    // An output file takes precedence over memory pointers that may also be set.
    if (im->out.file) {
        // Encoded in memory and put in place whole: a failure part-way leaves the file that
        // was there as it was.
        unsigned char* bytes = nullptr;
        int size = 0;
        unsigned char** callerData = im->out.mem_data;
        int* callerSize = im->out.mem_size;
        // Borrows the memory output for the encode. The caller's pointers have to be put back
        // afterwards, as these two locals end with this call.
        im->out.mem_data = &bytes;
        im->out.mem_size = &size;
        int rc = encodeToCaller(im);
        im->out.mem_data = callerData;
        im->out.mem_size = callerSize;
        if (rc == EPEG_ENCODE_OK) {
            std::string error;
            if (!vexa::writeFileSafely(im->out.file, bytes, size_t(size), error)) {
                vexa::writeDiagnostic(error);
                im->error = 1;
                rc = EPEG_ENCODE_FAILED;
            }
        }
        free(bytes);
        return rc;
    }
    if (!im->out.mem_data || !im->out.mem_size) {
        im->error = 1;
        return EPEG_ENCODE_FAILED;
    }
    *im->out.mem_data = nullptr;
    *im->out.mem_size = 0;
    return encodeToCaller(im);
}

}  // namespace

// Returns null on any failure, with everything acquired so far released by epeg_close.
Epeg_Image* epeg_file_open(const char* file) {
    if (!file) return nullptr;
    auto* im = static_cast<Epeg_Image*>(calloc(1, sizeof(Epeg_Image)));
    if (!im) return nullptr;
    im->in.file = strdup(file);
    // The photo may be anything a user named: a FIFO would hold the open for ever.
    im->in.f = im->in.file ? files::openRegularFileStream(file) : nullptr;
    if (!im->in.f || fstat(fileno(im->in.f), &im->stat_info) != 0) {
        epeg_close(im);
        return nullptr;
    }
    return openCommon(im);
}

// Keeps the pointer without copying, so the data has to stay valid until the picture is decoded or
// the image is closed.
Epeg_Image* epeg_memory_open(const unsigned char* data, int size) {
    if (!data || size <= 0) return nullptr;
    auto* im = static_cast<Epeg_Image*>(calloc(1, sizeof(Epeg_Image)));
    if (!im) return nullptr;
    im->in.mem_data = data;
    im->in.mem_size = size;
    return openCommon(im);
}

void epeg_size_get(Epeg_Image* im, int* w, int* h) {
    if (!im) return;
    if (w) *w = im->in.w;
    if (h) *h = im->in.h;
}

void epeg_colorspace_get(Epeg_Image* im, int* space) {
    if (im && space) *space = int(im->color_space);
}

// The size before scale(), and 0 x 0 until a decode has succeeded.
void epeg_decoded_size_get(Epeg_Image* im, int* w, int* h) {
    if (!im) return;
    if (w) *w = im->pixels ? im->decoded_w : 0;
    if (h) *h = im->pixels ? im->decoded_h : 0;
}

void epeg_decode_size_set(Epeg_Image* im, int w, int h) { epeg_decode_bounds_set(im, 0, 0, w, h); }

void epeg_decode_bounds_set(Epeg_Image* im, int x, int y, int w, int h) {
    // Once a decode has been tried the size is fixed; later requests are silently ignored.
    if (!im || im->pixels || im->decode_done) return;
    // Limited to 1 up to the input size: pictures are never enlarged, and decodeLibjpeg can divide
    // by these values.
    im->out.w = w < 1 ? 1 : w > im->in.w ? im->in.w : w;
    im->out.h = h < 1 ? 1 : h > im->in.h ? im->in.h : h;
    im->out.x = x < 0 ? 0 : x;
    im->out.y = y < 0 ? 0 : y;
}

void epeg_decode_colorspace_set(Epeg_Image* im, Epeg_Colorspace colorspace) {
    if (!im || im->pixels || im->decode_done) return;
    if (int(colorspace) < 0 || int(colorspace) > 7) return;
    im->color_space = colorspace;
}

const void* epeg_pixels_get(Epeg_Image* im, int x, int y, int w, int h) {
    if (!prepared(im)) return nullptr;
    const Epeg_Colorspace cs = im->color_space;
    const int bpp = layoutBytes(cs);
    return window(im, x, y, w, h, bpp, [cs](unsigned char* d, const unsigned char* s) {
        switch (cs) {
            case EPEG_GRAY8: d[0] = s[0]; break;
            case EPEG_YUV8:
            case EPEG_RGB8: memcpy(d, s, 3); break;
            case EPEG_BGR8: d[0] = s[2], d[1] = s[1], d[2] = s[0]; break;
            case EPEG_RGBA8: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255; break;
            case EPEG_BGRA8: d[0] = 255, d[1] = s[2], d[2] = s[1], d[3] = s[0]; break;
            case EPEG_ARGB32: {
                // Packed as one native 32-bit value: R, G, B of 11, 22, 33 hex give FF112233,
                // which a little-endian machine stores as 33 22 11 FF.
                const uint32_t v = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
                memcpy(d, &v, 4);
                break;
            }
            case EPEG_CMYK: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255; break;
        }
    });
}

const void* epeg_pixels_get_as_RGB8(Epeg_Image* im, int x, int y, int w, int h) {
    if (!prepared(im)) return nullptr;
    const Epeg_Colorspace cs = im->color_space;
    // The block holds YCbCr here and no conversion is done, so the request is refused.
    if (cs == EPEG_YUV8) return nullptr;
    return window(im, x, y, w, h, 3, [cs](unsigned char* d, const unsigned char* s) {
        if (cs == EPEG_GRAY8) {
            d[0] = d[1] = d[2] = s[0];
        } else if (cs == EPEG_CMYK) {
            // Reads 255 as no ink, so each channel is scaled by the black one: 200 with black 128
            // gives 200 * 128 / 255 = 100.
            d[0] = (unsigned char)(unsigned(s[0]) * s[3] / 255);
            d[1] = (unsigned char)(unsigned(s[1]) * s[3] / 255);
            d[2] = (unsigned char)(unsigned(s[2]) * s[3] / 255);
        } else {
            memcpy(d, s, 3);
        }
    });
}

void epeg_pixels_free(Epeg_Image*, const void* data) { free(const_cast<void*>(data)); }

// The string belongs to the image and ends with epeg_close; the same holds for the strings in
// epeg_thumbnail_comments_get.
const char* epeg_comment_get(Epeg_Image* im) { return im ? im->in.comment : nullptr; }

void epeg_thumbnail_comments_get(Epeg_Image* im, Epeg_Thumbnail_Info* info) {
    if (!im || !info) return;
    info->uri = im->in.thumb_info.uri;
    info->mtime = im->in.thumb_info.mtime;
    info->w = im->in.thumb_info.w;
    info->h = im->in.thumb_info.h;
    info->mimetype = im->in.thumb_info.mimetype;
}

// Sets the comment for the output; null removes it. The source's own comment is not carried over.
void epeg_comment_set(Epeg_Image* im, const char* comment) {
    if (!im) return;
    free(im->out.comment);
    im->out.comment = copyString(comment);
}

void epeg_quality_set(Epeg_Image* im, int quality) {
    if (im) im->out.quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
}

void epeg_thumbnail_comments_enable(Epeg_Image* im, int onoff) {
    if (im) im->out.thumbnail_info = onoff ? 1 : 0;
}

void epeg_file_output_set(Epeg_Image* im, const char* file) {
    if (!im) return;
    free(im->out.file);
    im->out.file = copyString(file);
}

void epeg_memory_output_set(Epeg_Image* im, unsigned char** data, int* size) {
    if (!im) return;
    im->out.mem_data = data;
    im->out.mem_size = size;
    // Forgetting the file is what makes the memory output take effect, since writeOutput looks at
    // the file first.
    free(im->out.file);
    im->out.file = nullptr;
}

int epeg_encode(Epeg_Image* im) {
    if (!im) return EPEG_ENCODE_FAILED;
    if (const int rc = decode(im); rc != 0) return rc == 2 ? EPEG_DECODE_LIBJPEG_FAILED : EPEG_DECODE_FAILED;
    scale(im);
    return writeOutput(im);
}

// Cuts the rectangle from epeg_decode_bounds_set out of the full-size picture and encodes it
// without scaling. It needs an image that has not been decoded yet; 0 is success, 1 any failure.
int epeg_trim(Epeg_Image* im) {
    if (!im || im->pixels || im->decode_done) return 1;
    if (decode(im, true) != 0) return 1;
    if ((im->out.w == im->in.w && im->out.h == im->in.h) || im->scaled) return 1;
    if (int64_t(im->out.x) + im->out.w > im->decoded_w || int64_t(im->out.y) + im->out.h > im->decoded_h) return 1;
    // Only the row pointers move. In a 100-pixel-wide RGB picture with x = 10 and y = 5, row 0
    // starts at byte 5 * 100 * 3 + 10 * 3 = 1530.
    for (int i = 0; i < im->out.h; ++i)
        im->lines[i] = im->pixels + (size_t(im->out.y) + i) * size_t(im->decoded_w) * im->components +
                       size_t(im->out.x) * im->components;
    return writeOutput(im) == EPEG_ENCODE_OK ? 0 : 1;
}

// Frees what the image owns. The input bytes of a memory source and an encoded memory block belong
// to the caller and are left alone.
void epeg_close(Epeg_Image* im) {
    if (!im) return;
    releaseCodecs(im);
    free(im->pixels);
    free(im->lines);
    free(im->in.file);
    free(im->in.comment);
    free(im->in.thumb_info.uri);
    free(im->in.thumb_info.mimetype);
    free(im->out.file);
    free(im->out.comment);
    free(im);
}
