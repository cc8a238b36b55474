#include <vexa/libraw/VXLibRaw.h>
#include <Platform/Files/InputFile.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_invoke.h>

#include <Platform/DNG/DngMatrix.h>
#include <vexa/core/ChannelSteps.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/gpu/HIFilterDenoise.h>
#include <vexa/imaging/CfaDemosaic.h>
#include <vexa/imaging/MedianFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/raw/RawImage.h>
#include <vexa/raw/RawImageData.h>
#include <vexa/camera_profiles/CamerasProfiles.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {
constexpr int kSitePeriod = 48;

#if defined(__SSE2__)
// VXLibRaw's transform and its inverse on four values, in their steps and with their clamps.
inline __m128 forwardTransform4(__m128i v) {
    return _mm_mul_ps(_mm_sqrt_ps(_mm_sqrt_ps(_mm_add_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1000.0f)))),
                      _mm_set1_ps(kOneOver255));
}
inline __m128i inverseTransform4(__m128 u) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 a = _mm_mul_ps(_mm_set1_ps(255.0f), u);
    const __m128 square = _mm_mul_ps(a, a);
    const __m128 v = _mm_sub_ps(_mm_mul_ps(square, square), _mm_set1_ps(1000.0f));
    // Zero where u or v is not above zero (NaN included); past 65535 the minimum holds it there.
    const __m128 keep = _mm_and_ps(_mm_cmpgt_ps(u, zero), _mm_cmpgt_ps(v, zero));
    return _mm_and_si128(_mm_cvttps_epi32(_mm_min_ps(v, _mm_set1_ps(65535.0f))), _mm_castps_si128(keep));
}
#endif
}  // namespace

void VXLibRaw::readPlainDngSideBySide() {
    const auto& u = libraw_internal_data.unpacker_data;
    const char* reader = load_raw ? unpack_function_name() : nullptr;
    if (!reader || std::strcmp(reader, "packed_dng_load_raw()") != 0) return;
    if (u.tiff_bps != 16 || u.tiff_samples != 1 || u.tile_length != INT_MAX) return;
    if (u.order != 0x4949 && u.order != 0x4d4d) return;
    load_raw = static_cast<void (LibRaw::*)()>(&VXLibRaw::loadPlainDng);
}

// LibRaw's reader takes the strip row by row from where the unpack has put the stream, one
// call a sample: 0.15 s of a 24-MP DNG's development, on one thread whatever the cores. Each
// band here is read from the file at its own offset and mapped at once; what lies past the
// file's end (a truncated file, which the open refuses before) stays zero.
void VXLibRaw::loadPlainDng() {
    const size_t width = imgdata.sizes.raw_width, height = imgdata.sizes.raw_height;
    const size_t n = width * height;
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    if (!input || n == 0) return;
    std::unique_ptr<uint16_t[]> own;
    uint16_t* samples = imgdata.rawdata.raw_image;
    if (!samples) {
        own = std::make_unique_for_overwrite<uint16_t[]>(n);
        samples = own.get();
    }
    const bool swap = (libraw_internal_data.unpacker_data.order == 0x4949) != (std::endian::native == std::endian::little);
    const uint16_t* curve = imgdata.color.curve;
    auto map = [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            const uint16_t v = swap ? uint16_t((samples[i] >> 8) | (samples[i] << 8)) : samples[i];
            samples[i] = curve[v];
        }
    };
    const INT64 start = input->tell();
    std::atomic<size_t> read = 0;
    const char* name = input->fname();
    const int fd = name ? files::openRegularFile(name) : -1;
    if (fd >= 0 && start >= 0) {
        forEachRun(0, height, [&](size_t top, size_t bottom) {
            auto* at = reinterpret_cast<char*>(samples + top * width);
            const size_t want = (bottom - top) * width * 2;
            size_t got = 0;
            while (got < want) {
                const ssize_t r = ::pread(fd, at + got, want - got, off_t(start) + off_t(top * width * 2 + got));
                if (r <= 0) break;
                got += size_t(r);
            }
            std::memset(at + got, 0, want - got);
            read.fetch_add(got / 2, std::memory_order_relaxed);
            map(top * width, bottom * width);
        });
        ::close(fd);
        input->seek(start + INT64(read.load()) * 2, SEEK_SET);
    } else {
        if (fd >= 0) ::close(fd);
        const size_t got = size_t(std::max(input->read(samples, 2, n), 0));
        std::fill(samples + std::min(got, n), samples + n, uint16_t(0));
        read = got;
        forEachRun(0, n, map);
    }
    if (read.load() < n) derror();
    if (!imgdata.rawdata.raw_image && imgdata.image) {
        auto (*image)[4] = imgdata.image;
        forEachRun(0, n, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) image[i][0] = samples[i];
        });
    }
}

VXLibRaw::VXLibRaw() : LibRaw(0) {
    callbacks.interpolate_bayer_cb = &VXLibRaw::interpolateBayer;
    callbacks.post_interpolate_cb = &VXLibRaw::postInterpolate;
    callbacks.pre_preinterpolate_cb = &VXLibRaw::beforePreInterpolate;
    callbacks.pre_interpolate_cb = &VXLibRaw::afterPreInterpolate;
    callbacks.post_converttorgb_cb = &VXLibRaw::afterConvertToRGB;
}

// The processing's own stretch of wide pixels fills the new picture a column at a time down
// every row, on one thread: a twentieth of the DC120's development. Here it is row by row,
// with each new column's source columns and weight from the same running sum and each sample
// the same sum in double; the processing's stretch then finds square pixels and returns. Tall
// pixels, stretched row by row already, are left to it.
void VXLibRaw::afterConvertToRGB(void* ctx) {
    auto* self = static_cast<VXLibRaw*>(static_cast<LibRaw*>(ctx));
    auto& s = self->imgdata.sizes;
    auto* image = self->imgdata.image;
    if (!self->imgdata.params.use_fuji_rotate || !(s.pixel_aspect > 1) || !image) return;
    const int width = s.width, height = s.height, colors = std::min(int(self->imgdata.idata.colors), 4);
    if (width <= 0 || height <= 0) return;
    const auto columns = static_cast<unsigned short>(width * s.pixel_aspect + 0.5);
    std::vector<int> from(columns);
    std::vector<double> weight(columns);
    double rc = 0;
    for (int col = 0; col < columns; ++col, rc += 1 / s.pixel_aspect) {
        const int c = int(rc);
        from[size_t(col)] = c;
        weight[size_t(col)] = rc - c;
    }
    auto* img = static_cast<unsigned short(*)[4]>(self->LibRaw::calloc(size_t(height), size_t(columns) * sizeof *image));
    if (!img) return;
    forEachRow(height, [&](int row) {
        const auto* in = image + size_t(row) * size_t(width);
        auto* out = img + size_t(row) * size_t(columns);
        int col = 0;
#if defined(__SSE2__)
        // A pixel's four samples in two pairs of doubles; a fourth channel the picture lacks
        // stays zero.
        if (colors >= 3) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i keep = colors == 4 ? _mm_set1_epi32(-1) : _mm_setr_epi32(-1, 0x0000ffff, 0, 0);
            auto wide = [&](const unsigned short* p, __m128d& lo, __m128d& hi) {
                const __m128i v = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
                lo = _mm_cvtepi32_pd(v);
                hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)));
            };
            for (; col < columns; ++col) {
                const int c0 = from[size_t(col)];
                const double frac = weight[size_t(col)];
                const __m128d w0 = _mm_set1_pd(1 - frac), w1 = _mm_set1_pd(frac), half = _mm_set1_pd(0.5);
                __m128d a0, a1, b0, b1;
                wide(in[c0], a0, a1);
                wide(in[c0 + 1 < width ? c0 + 1 : c0], b0, b1);
                const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, w0), _mm_mul_pd(b0, w1)), half));
                const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(_mm_mul_pd(a1, w0), _mm_mul_pd(b1, w1)), half));
                // 0 .. 65535 through the signed pack: shifted down by 32768 and back.
                const __m128i both = _mm_sub_epi32(_mm_unpacklo_epi64(lo, hi), _mm_set1_epi32(32768));
                const __m128i packed = _mm_xor_si128(_mm_packs_epi32(both, both), _mm_set1_epi16(-32768));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out[col]), _mm_and_si128(packed, keep));
            }
        }
#endif
        for (; col < columns; ++col) {
            const int c0 = from[size_t(col)];
            const unsigned short* pix0 = in[c0];
            const unsigned short* pix1 = in[c0 + 1 < width ? c0 + 1 : c0];
            const double frac = weight[size_t(col)];
            for (int c = 0; c < colors; ++c) out[col][c] = static_cast<unsigned short>(pix0[c] * (1 - frac) + pix1[c] * frac + 0.5);
        }
    });
    self->LibRaw::free(image);
    self->imgdata.image = img;
    s.width = columns;
    self->stretchedAspect_ = s.pixel_aspect;
    s.pixel_aspect = 1;
}

void VXLibRaw::finishProcessing() {
    if (stretchedAspect_ == 0) return;
    imgdata.sizes.pixel_aspect = stretchedAspect_;
    stretchedAspect_ = 0;
}

// The step before interpolation moves the second green of every site into the first over the
// whole image: with the image unfilled it would only fault in half of its pages (a 24-MP frame's
// 96 MB, serially) to copy zeros. It sees no rows then; the merge of the layout's two greens,
// which the samples' colours follow, it still makes.
void VXLibRaw::beforePreInterpolate(void* ctx) {
    auto* self = static_cast<VXLibRaw*>(static_cast<LibRaw*>(ctx));
    if (!self->deferred_ || self->hiddenHeight_) return;
    self->hiddenHeight_ = self->imgdata.sizes.height;
    self->imgdata.sizes.height = 0;
}

void VXLibRaw::afterPreInterpolate(void* ctx) {
    auto* self = static_cast<VXLibRaw*>(static_cast<LibRaw*>(ctx));
    if (!self->hiddenHeight_) return;
    self->imgdata.sizes.height = self->hiddenHeight_;
    self->hiddenHeight_ = 0;
}

void VXLibRaw::interpolateBayer(void* ctx) {
    auto* self = static_cast<VXLibRaw*>(static_cast<LibRaw*>(ctx));
    if (self->imgdata.idata.colors == 3) {
        self->bayerHooked_ = true;
        self->VXProcessCFA(true);
    } else if (self->imgdata.params.user_qual == 0) {
        self->lin_interpolate();
    } else {
        // What the decoder picks for more than three colours.
        self->vng_interpolate();
    }
}

void VXLibRaw::postInterpolate(void* ctx) {
    afterPreInterpolate(ctx);
    auto* self = static_cast<VXLibRaw*>(static_cast<LibRaw*>(ctx));
    const auto& id = self->imgdata.idata;
    if (!self->bayerHooked_ && id.filters && !self->imgdata.params.no_interpolation && id.colors == 3)
        self->VXProcessCFA(false);
    // The callback takes the place of the decoder's median step.
    if (!id.is_foveon && id.colors == 3 && self->imgdata.params.med_passes > 0) self->median_filter();
}

void VXLibRaw::copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) {
    deferred_ = false;
    const auto& p = imgdata.params;
    const auto& id = imgdata.idata;
    const auto& out = libraw_internal_data.internal_output_params;
    // Only where nothing before the scaling reads the image, and nothing after it but the step
    // that moves the second green into the first and the raw-colour histogram (non-square
    // pixels are stretched over the image afterwards): the samples are then a function of the
    // decoder's own, worked out when asked for.
    const bool plain = samplesOnDemand && imgdata.rawdata.raw_image && (id.filters > 1000 || id.filters == 9) &&
                       id.colors == 3 && !out.shrink && !out.fuji_width && !out.zero_is_bad && !p.bad_pixels &&
                       !p.dark_frame && !p.green_matching && p.threshold == 0.0f && p.aber[0] == 1.0 &&
                       p.aber[2] == 1.0 && p.no_interpolation && p.output_color == 0 && p.highlight <= 1 &&
                       !p.half_size && !p.four_color_rgb && p.med_passes <= 0 && (!~p.cropbox[2] || !~p.cropbox[3]) &&
                       !p.exp_correc && imgdata.sizes.pixel_aspect == 1.0 && !callbacks.pre_subtractblack_cb &&
                       !callbacks.pre_scalecolors_cb;
    if (!plain) return out.shrink ? LibRaw::copy_bayer(cblack, dmaxp) : copyBayer(cblack, dmaxp);
    const auto& s = imgdata.sizes;
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 6; ++c) sites_[r][c] = uint8_t(fcol(r, c));
    for (int c = 0; c < 4; ++c) inlineBlack_[c] = cblack[c];
    // The brightest black-subtracted sample, as the copy finds it.
    const int rows = std::max(0, std::min(int(s.height), int(s.raw_height) - int(s.top_margin)));
    const int cols = std::max(0, std::min(int(s.width), int(s.raw_width) - int(s.left_margin)));
    // Each row's brightest is kept in a row of its own: the brightest of all is the same in any
    // order, and nothing is carried in oneTBB's recycled task memory between the rows.
    std::vector<unsigned short> rowBrightest(size_t(rows), 0);
    loops::parallelFor(tbb::blocked_range<int>(0, rows), [&](const tbb::blocked_range<int>& range) {
        for (int row = range.begin(); row < range.end(); ++row) {
            const unsigned short* in =
                imgdata.rawdata.raw_image + size_t(row + s.top_margin) * s.raw_pitch / 2 + s.left_margin;
            const uint8_t* site = sites_[row % 24];
            unsigned short m = 0;
            for (int col = 0, k = 0; col < cols; ++col, k = k == 5 ? 0 : k + 1) {
                const unsigned short v = in[col], b = inlineBlack_[site[k]];
                if (v > b && v - b > m) m = (unsigned short)(v - b);
            }
            rowBrightest[size_t(row)] = m;
        }
    });
    const unsigned short brightest = rows > 0 ? *std::max_element(rowBrightest.begin(), rowBrightest.end()) : 0;
    if (*dmaxp < brightest) *dmaxp = brightest;
    // An all-black frame has its black subtracted again over the image: copied then.
    if (brightest == 0) return LibRaw::copy_bayer(cblack, dmaxp);
    deferred_ = true;
}

// The processing's copy of the mosaic into its four-channel image (each site's black taken off,
// the brightest result kept), rows side by side with a row's site colours looked up once: its
// own asked for the colour at every site.
void VXLibRaw::copyBayer(const unsigned short cblack[4], unsigned short* dmaxp) {
    const auto& s = imgdata.sizes;
    const unsigned short* raw = imgdata.rawdata.raw_image;
    auto* image = imgdata.image;
    const int rows = std::max(0, std::min(int(s.height), int(s.raw_height) - int(s.top_margin)));
    const int cols = std::max(0, std::min(int(s.width), int(s.raw_width) - int(s.left_margin)));
    if (!raw || !image) return LibRaw::copy_bayer(const_cast<unsigned short*>(cblack), dmaxp);
    // Each row's brightest in a row of its own, as in copy_bayer.
    std::vector<unsigned short> rowBrightest(size_t(rows), 0);
    loops::parallelFor(tbb::blocked_range<int>(0, rows), [&](const tbb::blocked_range<int>& range) {
        for (int row = range.begin(); row < range.end(); ++row) {
            unsigned short m = 0;
            int8_t sites[kSitePeriod];
            for (int c = 0; c < kSitePeriod; ++c) sites[c] = int8_t(fcol(row, c));
            const unsigned short* in = raw + size_t(row + s.top_margin) * s.raw_pitch / 2 + s.left_margin;
            auto* out = image + size_t(row) * s.iwidth;
            for (int col = 0, k = 0; col < cols; ++col, k = k == kSitePeriod - 1 ? 0 : k + 1) {
                const int cc = sites[k];
                unsigned short val = in[col];
                if (val > cblack[cc]) {
                    val = (unsigned short)(val - cblack[cc]);
                    if (val > m) m = val;
                } else {
                    val = 0;
                }
                out[col][cc] = val;
            }
            rowBrightest[size_t(row)] = m;
        }
    });
    const unsigned short brightest = rows > 0 ? *std::max_element(rowBrightest.begin(), rowBrightest.end()) : 0;
    if (*dmaxp < brightest) *dmaxp = brightest;
}

void VXLibRaw::sampleRow(int y, uint16_t* out) const {
    const auto& s = imgdata.sizes;
    const int W = s.width;
    if (y + s.top_margin >= s.raw_height) {
        std::fill(out, out + W, uint16_t(0));
        return;
    }
    const int cols = std::max(0, std::min(W, int(s.raw_width) - int(s.left_margin)));
    const unsigned short* in = imgdata.rawdata.raw_image + size_t(y + s.top_margin) * s.raw_pitch / 2 + s.left_margin;
    const uint8_t* site = sites_[y % 24];
    for (int x = 0, k = 0; x < cols; ++x, k = k == 5 ? 0 : k + 1) {
        const int c = site[k];
        const unsigned short v = in[x] > inlineBlack_[c] ? uint16_t(in[x] - inlineBlack_[c]) : uint16_t(0);
        int val = v;
        if (channelBlack_) {
            if (!val) {
                out[x] = 0;
                continue;
            }
            val -= int(scaleBlack_[c]);
        }
        val = int(float(val) * scale_[c]);
        out[x] = uint16_t(std::clamp(val, 0, 65535));
    }
    std::fill(out + cols, out + W, uint16_t(0));
}

void VXLibRaw::scale_colors_loop(float scale_mul[4]) {
    const auto& color = imgdata.color;
    // A black pattern has no deferred form: the image is filled as the copy would have.
    if (deferred_ && color.cblack[4] && color.cblack[5]) {
        deferred_ = false;
        unsigned short dmax = 0;
        LibRaw::copy_bayer(inlineBlack_, &dmax);
    }
    if (!deferred_) {
        if (color.cblack[4] && color.cblack[5]) return LibRaw::scale_colors_loop(scale_mul);
        return scaleSamples(scale_mul);
    }
    channelBlack_ = color.cblack[0] || color.cblack[1] || color.cblack[2] || color.cblack[3];
    for (int c = 0; c < 4; ++c) {
        scaleBlack_[c] = color.cblack[c];
        scale_[c] = scale_mul[c];
    }
}

// The processing's scaling of every sample (less its channel's black, times the channel's
// multiplier, truncated and clipped; a zero left zero where there is a black), a pixel's four
// samples in one vector's lanes and two pixels a step, in row bands side by side: its own loop
// of conversions ran a sample at a time on one thread.
void VXLibRaw::scaleSamples(const float scale_mul[4]) {
    const auto& color = imgdata.color;
    const size_t size = size_t(imgdata.sizes.iheight) * size_t(imgdata.sizes.iwidth);
    auto* image = imgdata.image;
    if (!image || size == 0) return;
    const bool black = color.cblack[0] || color.cblack[1] || color.cblack[2] || color.cblack[3];
    auto scaled = [&](int val, int c) {
        if (black) {
            if (!val) return uint16_t(0);
            val -= int(color.cblack[c]);
        }
        val = int(float(val) * scale_mul[c]);
        return uint16_t(std::clamp(val, 0, 65535));
    };
    forEachRun(0, size, [&](size_t first, size_t last) {
        size_t i = first;
#if defined(__SSE2__)
        const __m128 mul = _mm_loadu_ps(scale_mul);
        const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(65535);
        const __m128i less = black ? _mm_setr_epi32(int(color.cblack[0]), int(color.cblack[1]), int(color.cblack[2]),
                                                    int(color.cblack[3]))
                                   : zero;
        auto pixel = [&](__m128i v) {
            __m128i t = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(v, less)), mul));
            const __m128i high = _mm_cmpgt_epi32(t, top);
            t = _mm_andnot_si128(_mm_cmpgt_epi32(zero, t), _mm_or_si128(_mm_andnot_si128(high, t), _mm_and_si128(high, top)));
            if (black) t = _mm_andnot_si128(_mm_cmpeq_epi32(v, zero), t);
            return _mm_sub_epi32(t, _mm_set1_epi32(32768));
        };
        for (; i + 2 <= last; i += 2) {
            auto* at = reinterpret_cast<__m128i*>(image + i);
            const __m128i v = _mm_loadu_si128(at);
            const __m128i packed = _mm_packs_epi32(pixel(_mm_unpacklo_epi16(v, zero)), pixel(_mm_unpackhi_epi16(v, zero)));
            _mm_storeu_si128(at, _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
        }
#endif
        for (; i < last; ++i)
            for (int c = 0; c < 4; ++c) image[i][c] = scaled(image[i][c], c);
    });
}

void VXLibRaw::convert_to_rgb_loop(float out_cam[3][4]) {
    const bool raw = libraw_internal_data.internal_output_params.raw_color;
    // In raw colours the loop only counts the histogram, which the deferred road never reads.
    if (deferred_ && raw) return;
    if (raw || imgdata.idata.colors != 3 || !imgdata.image) return LibRaw::convert_to_rgb_loop(out_cam);
    // Three colours into the output space, as the processing's loop takes them (each channel the
    // sum of three products, left to right, truncated and clipped) and with its histogram;
    // four pixels a step.
    auto* histogram = libraw_internal_data.output_data.histogram;
    std::memset(histogram, 0, sizeof(int) * LIBRAW_HISTOGRAM_SIZE * 4);
    auto* image = imgdata.image;
    const size_t n = size_t(imgdata.sizes.height) * size_t(imgdata.sizes.width);
    size_t i = 0;
#if defined(__SSE2__)
    __m128 m[3][3];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) m[k][c] = _mm_set1_ps(out_cam[k][c]);
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(65535);
    auto clip = [&](__m128 v) {
        __m128i t = _mm_cvttps_epi32(v);
        const __m128i high = _mm_cmpgt_epi32(t, top);
        return _mm_andnot_si128(_mm_cmpgt_epi32(zero, t), _mm_or_si128(_mm_andnot_si128(high, t), _mm_and_si128(high, top)));
    };
    int* h0 = histogram[0];
    int* h1 = histogram[1];
    int* h2 = histogram[2];
    for (; i + 4 <= n; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(image + i);
        const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1);
        __m128 r = _mm_cvtepi32_ps(_mm_unpacklo_epi16(a, zero)), g = _mm_cvtepi32_ps(_mm_unpackhi_epi16(a, zero));
        __m128 bl = _mm_cvtepi32_ps(_mm_unpacklo_epi16(b, zero)), fourth = _mm_cvtepi32_ps(_mm_unpackhi_epi16(b, zero));
        _MM_TRANSPOSE4_PS(r, g, bl, fourth);
        __m128i out[3];
        for (int k = 0; k < 3; ++k)
            out[k] = clip(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m[k][0], r), _mm_mul_ps(m[k][1], g)), _mm_mul_ps(m[k][2], bl)));
        alignas(16) int32_t bins[3][4];
        for (int k = 0; k < 3; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(bins[k]), _mm_srli_epi32(out[k], 3));
        // Back to pixels, the fourth samples as they were: the four lanes turned, then each
        // pair of pixels packed (shifted by 32768 for the signed pack).
        __m128 p0 = _mm_castsi128_ps(out[0]), p1 = _mm_castsi128_ps(out[1]), p2 = _mm_castsi128_ps(out[2]);
        __m128 p3 = _mm_castsi128_ps(_mm_cvttps_epi32(fourth));
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        const __m128i shift = _mm_set1_epi32(32768), back = _mm_set1_epi16(-32768);
        auto pack = [&](__m128 x, __m128 y) {
            return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(_mm_castps_si128(x), shift), _mm_sub_epi32(_mm_castps_si128(y), shift)),
                                 back);
        };
        _mm_storeu_si128(at, pack(p0, p1));
        _mm_storeu_si128(at + 1, pack(p2, p3));
        for (int j = 0; j < 4; ++j) {
            ++h0[bins[0][j]];
            ++h1[bins[1][j]];
            ++h2[bins[2][j]];
        }
    }
#endif
    for (; i < n; ++i) {
        auto* p = image[i];
        float out[3];
        for (int k = 0; k < 3; ++k) out[k] = out_cam[k][0] * p[0] + out_cam[k][1] * p[1] + out_cam[k][2] * p[2];
        for (int k = 0; k < 3; ++k) {
            p[k] = uint16_t(std::clamp(int(out[k]), 0, 65535));
            ++histogram[k][p[k] >> 3];
        }
    }
}

Size VXLibRaw::getFujiSize() const {
    const auto& out = libraw_internal_data.internal_output_params;
    if (imgdata.params.use_fuji_rotate && out.fuji_width && !(imgdata.progress_flags & LIBRAW_PROGRESS_FUJI_ROTATE)) {
        const int fw = (out.fuji_width + out.shrink - 1) >> out.shrink;
        const int w = uint16_t(int(float(fw) * 1.4142135f));
        const int h = uint16_t(int(float(imgdata.sizes.iheight - fw) * 1.4142135f));
        return Size(w, h);
    }
    return Size(0, 0);
}

void VXLibRaw::VXProcessCFA(bool bayer) {
    const int W = imgdata.sizes.iwidth, H = imgdata.sizes.iheight;
    auto* image = imgdata.image;
    const int w2 = W / 2, h2 = H / 2;
    if (w2 < 1 || h2 < 1 || !image) {
        // Too small for the half planes: the decoder's plain interpolation serves.
        if (bayer) lin_interpolate();
        return;
    }

    std::string make = imgdata.idata.make, model = imgdata.idata.model;
    std::optional<float> cameraLevel;
    if (auto record = CamerasProfiles::instance().query(make, model, "", dng::Matrix())) cameraLevel = record->noiseLevel;
    const float n = RawImage::noiseLevelFor(cameraLevel, imgdata.other.iso_speed);
    LogComment("[Raw opening] Raw noiseLevel: %f", double(n));
    const float s = 0.45f * std::min(std::max(n - 1.0f, 0.0f), 1.0f);

    const size_t N = size_t(W) * size_t(H), N2 = size_t(w2) * size_t(h2);
    if (!denoise) {
        interpolateWithoutDenoise(bayer);
        return;
    }
    ManagedBuffer<float> guide(N2, true), mosaic(N), rgb(3 * N), luminance(N);
    ManagedBuffer<float> A[4] = {ManagedBuffer<float>(N2), ManagedBuffer<float>(N2), ManagedBuffer<float>(N2),
                                 ManagedBuffer<float>(N2)};
    ManagedBuffer<float> Bp[4] = {ManagedBuffer<float>(N2), ManagedBuffer<float>(N2), ManagedBuffer<float>(N2),
                                  ManagedBuffer<float>(N2)};
    std::unique_ptr<unsigned char[]> mask(new unsigned char[N]());

    if (bayer) {
        forEachRow(H, [&](int r) {
            // With odd H the last row shares its half row with the row two above; this row's
            // own samples go to the mosaic, the half plane keeps whichever lands last.
            const size_t hr = size_t(std::min(r / 2, h2 - 1));
            for (int c = 0; c < W; ++c) {
                const float t = forwardTransform(image[size_t(r) * size_t(W) + size_t(c)][fcol(r, c)]);
                A[(r & 1) * 2 + (c & 1)][hr * size_t(w2) + size_t(std::min(c / 2, w2 - 1))] = t;
                mosaic[size_t(r) * size_t(W) + size_t(c)] = t;
            }
        });
    } else {
        // Lateral chromatic aberration is corrected here once the raw corrections provide
        // their estimate; the virtual mosaic is built from the interpolated channels.
        forEachRow(h2, [&](int y) {
            for (int x = 0; x < w2; ++x) {
                const size_t i = size_t(y) * size_t(w2) + size_t(x);
                auto px = [&](int r, int c) { return image[size_t(r) * size_t(W) + size_t(c)]; };
                A[0][i] = forwardTransform(px(2 * y, 2 * x)[0]);
                A[1][i] = forwardTransform(px(2 * y, 2 * x + 1)[1]);
                A[2][i] = forwardTransform(px(2 * y + 1, 2 * x)[1]);
                A[3][i] = forwardTransform(px(2 * y + 1, 2 * x + 1)[2]);
            }
        });
    }

    int redRow = 0, redCol = 0;
    loops::parallelInvoke(
        [&] { VXGetClippedWhitesMask(mask.get()); },
        [&] {
            for (size_t i = 0; i < N2; ++i) {
                const float a = A[0][i], b = A[1][i], c = A[2][i], d = A[3][i];
                guide[i] = (std::max({a, b, c, d}) + std::min({a, b, c, d})) * 0.5f;
            }
            float* src[4] = {A[0].data(), A[1].data(), A[2].data(), A[3].data()};
            float* dst[4] = {Bp[0].data(), Bp[1].data(), Bp[2].data(), Bp[3].data()};
            vx_denoise_single_guide_gray(src, guide.data(), dst, 4, w2, h2, n * 0.0046f, {}, false);
        },
        [&] {
            if (bayer) {
                bool found = false;
                for (int r = 0; r < 2 && !found; ++r)
                    for (int c = 0; c < 2 && !found; ++c)
                        if (fcol(r, c) == 0) {
                            redRow = r;
                            redCol = c;
                            found = true;
                        }
                CFADemosaic(rgb.data(), mosaic.data(), W, H, redCol, redRow);
                forEachRow(H, [&](int y) {
                    for (int x = 0; x < W; ++x) {
                        const size_t i = size_t(y) * size_t(W) + size_t(x);
                        luminance[i] = luma(rgb[i], rgb[N + i], rgb[2 * N + i]);
                    }
                });
            } else {
                forEachRow(H, [&](int y) {
                    for (int x = 0; x < W; ++x) {
                        const size_t i = size_t(y) * size_t(W) + size_t(x);
                        auto q = [&](int k) { return std::sqrt(std::sqrt(float(image[i][k]) + 1000.0f)); };
                        luminance[i] = 0.0011725491f * q(0) + 0.002301961f * q(1) + 0.00044705885f * q(2);
                    }
                });
            }
        });

    forEachRow(H, [&](int r) {
        const size_t hr = size_t(std::min(r / 2, h2 - 1));
        for (int c = 0; c < W; ++c)
            mosaic[size_t(r) * size_t(W) + size_t(c)] =
                Bp[(r & 1) * 2 + (c & 1)][hr * size_t(w2) + size_t(std::min(c / 2, w2 - 1))];
    });
    CFADemosaic(rgb.data(), mosaic.data(), W, H, redCol, redRow);

    forEachRow(H, [&](int y) {
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            const float R = rgb[i], G = rgb[N + i], B = rgb[2 * N + i], m = luminance[i];
            const float Y = luma(R, G, B);
            const float Cb = -0.169f * R - 0.331f * G + 0.5f * B;
            const float Cr = 0.5f * R - 0.419f * G - 0.081f * B;
            const float Yp = m + s * (Y - m);
            image[i][0] = inverseTransform(Yp + 1.402f * Cr);
            image[i][1] = inverseTransform(Yp - 0.344f * Cb - 0.714f * Cr);
            image[i][2] = inverseTransform(Yp + 1.772f * Cb);
        }
    });

    guide.reset();
    mosaic.reset();
    rgb.reset();
    luminance.reset();
    for (auto& b : A) b.reset();
    for (auto& b : Bp) b.reset();
    VXHighlightsRecovery(mask.get());
}

void VXLibRaw::interpolateWithoutDenoise(bool bayer) {
    const int W = imgdata.sizes.iwidth, H = imgdata.sizes.iheight;
    auto* image = imgdata.image;
    const size_t N = size_t(W) * size_t(H);
    std::unique_ptr<unsigned char[]> mask(new unsigned char[N]());
    VXGetClippedWhitesMask(mask.get());
    if (bayer) {
        // The same fourth-root domain as the denoising road, so that both demosaic alike.
        ManagedBuffer<float> mosaic(N), rgb(3 * N);
        int redRow = 0, redCol = 0;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                if (fcol(r, c) == 0) redRow = r, redCol = c;
        forEachRow(H, [&](int r) {
            // The colour of a site repeats along a row every 2 (Bayer), 6 (X-Trans) or 16
            // (a Leaf pattern) columns: 48 of them serve all three.
            int8_t sites[kSitePeriod];
            for (int c = 0; c < kSitePeriod; ++c) sites[c] = int8_t(fcol(r, c));
            const size_t row = size_t(r) * size_t(W);
            int c = 0;
#if defined(__SSE2__)
            for (; c + 4 <= W; c += 4) {
                const int k = c % kSitePeriod;
                const auto* p = image + row + size_t(c);
                const __m128i v = _mm_setr_epi32(p[0][sites[k]], p[1][sites[k + 1]], p[2][sites[k + 2]], p[3][sites[k + 3]]);
                _mm_storeu_ps(mosaic.data() + row + size_t(c), forwardTransform4(v));
            }
#endif
            for (; c < W; ++c) mosaic[row + size_t(c)] = forwardTransform(image[row + size_t(c)][sites[c % kSitePeriod]]);
        });
        CFADemosaic(rgb.data(), mosaic.data(), W, H, redCol, redRow);
        forEachRow(H, [&](int y) {
            const size_t row = size_t(y) * size_t(W);
            int x = 0;
#if defined(__SSE2__)
            for (; x + 4 <= W; x += 4) {
                alignas(16) int32_t planes[3][4];
                for (int k = 0; k < 3; ++k)
                    _mm_store_si128(reinterpret_cast<__m128i*>(planes[k]),
                                    inverseTransform4(_mm_loadu_ps(rgb.data() + size_t(k) * N + row + size_t(x))));
                for (int j = 0; j < 4; ++j)
                    for (int k = 0; k < 3; ++k) image[row + size_t(x + j)][k] = uint16_t(planes[k][j]);
            }
#endif
            for (; x < W; ++x)
                for (int k = 0; k < 3; ++k) image[row + size_t(x)][k] = inverseTransform(rgb[size_t(k) * N + row + size_t(x)]);
        });
    }
    VXHighlightsRecovery(mask.get());
}

void VXLibRaw::VXGetClippedWhitesMask(unsigned char* mask) {
    const int colors = imgdata.idata.colors;
    if (colors != 3 && colors != 4) return;
    const int W = imgdata.sizes.iwidth, H = imgdata.sizes.iheight;
    if (W <= 0 || H <= 0) return;
    auto* image = imgdata.image;
    const int sw = std::min(W, 512), sh = std::min(H, 512);
    const size_t tn = size_t(sw) * size_t(sh);
    std::vector<unsigned char> planes(3 * tn);
    std::vector<size_t> columns(static_cast<size_t>(sw));
    for (int x = 0; x < sw; ++x) columns[size_t(x)] = size_t(x) * size_t(W) / size_t(sw);
    forEachRow(sh, [&](int y) {
        const auto* line = image + size_t(y) * size_t(H) / size_t(sh) * size_t(W);
        for (int x = 0; x < sw; ++x) {
            const auto& p = line[columns[size_t(x)]];
            for (int c = 0; c < 3; ++c) planes[size_t(c) * tn + size_t(y) * size_t(sw) + size_t(x)] = uint8_t(p[c] >> 8);
        }
    });
    // Only the brightest value of the 7 x 7 median is wanted, not the filtered picture.
    int threshold[3];
    for (int c = 0; c < 3; ++c) {
        const unsigned char* src = planes.data() + size_t(c) * tn;
        // The 7 x 7 median needs a 7 x 7 picture; smaller ones are taken as they are.
        const int top = sw >= 7 && sh >= 7 ? medianMaximum(src, sw, sh, sw, 3) : int(*std::max_element(src, src + tn));
        threshold[c] = int(float(top * 256) * 0.95f);
    }
    // A channel without a level marks nothing: a level past every 16-bit sample.
    int level[3];
    for (int c = 0; c < 3; ++c) level[c] = threshold[c] > 0 ? threshold[c] : 65536;
    forEachRow(H, [&](int y) {
        const auto* in = image + size_t(y) * size_t(W);
        unsigned char* out = mask + size_t(y) * size_t(W);
        int x = 0;
#if defined(__SSE2__)
        // Two pixels a step: each pixel's four samples against the levels (the fourth never
        // marks), their signs gathered into the three bits.
        const __m128i below = _mm_setr_epi32(level[0] - 1, level[1] - 1, level[2] - 1, INT_MAX);
        const __m128i zero = _mm_setzero_si128();
        for (; x + 2 <= W; x += 2) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            out[x] = uint8_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_unpacklo_epi16(v, zero), below))));
            out[x + 1] = uint8_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_unpackhi_epi16(v, zero), below))));
        }
#endif
        for (; x < W; ++x)
            out[x] = uint8_t(int(in[x][0] >= level[0]) | int(in[x][1] >= level[1]) << 1 | int(in[x][2] >= level[2]) << 2);
    });
    // Grown by three pixels: three passes of the 3 x 3 neighbourhood (each cut at the picture's
    // edges) reach the 7 x 7 window cut at the edges, which is seven of each row in seven rows,
    // taken in two passes, eight bytes a step inside the picture.
    constexpr int kGrow = 3;
    auto word = [](const unsigned char* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    std::vector<unsigned char> across(size_t(W) * size_t(H));
    forEachRow(H, [&](int y) {
        const unsigned char* row = mask + size_t(y) * size_t(W);
        unsigned char* out = across.data() + size_t(y) * size_t(W);
        auto cut = [&](int x) {
            unsigned char m = 0;
            for (int xx = std::max(x - kGrow, 0); xx <= std::min(x + kGrow, W - 1); ++xx) m |= row[xx];
            out[x] = m;
        };
        int x = 0;
        for (; x < std::min(kGrow, W); ++x) cut(x);
        for (; x + 8 + kGrow <= W; x += 8) {
            uint64_t m = word(row + x - kGrow);
            for (int d = 1 - kGrow; d <= kGrow; ++d) m |= word(row + x + d);
            std::memcpy(out + x, &m, sizeof m);
        }
        for (; x < W; ++x) cut(x);
    });
    forEachRow(H, [&](int y) {
        unsigned char* out = mask + size_t(y) * size_t(W);
        const int first = std::max(y - kGrow, 0), last = std::min(y + kGrow, H - 1);
        std::copy_n(across.data() + size_t(first) * size_t(W), W, out);
        for (int yy = first + 1; yy <= last; ++yy) {
            const unsigned char* row = across.data() + size_t(yy) * size_t(W);
            int x = 0;
            for (; x + 8 <= W; x += 8) {
                const uint64_t m = word(out + x) | word(row + x);
                std::memcpy(out + x, &m, sizeof m);
            }
            for (; x < W; ++x) out[x] |= row[x];
        }
    });
}

void VXLibRaw::VXHighlightsRecovery(unsigned char* mask) {
    const int colors = imgdata.idata.colors;
    if (colors != 3 && colors != 4) return;
    const int W = imgdata.sizes.iwidth, H = imgdata.sizes.iheight;
    if (W <= 0 || H <= 0 || !mask) return;
    float clipF = 65535.0f;
    for (int k = 0; k < 3; ++k) clipF = std::min(clipF, float(int(65535.0f * imgdata.color.pre_mul[k])));
    // A zero multiplier gives no clip level to normalise by.
    if (!(clipF > 0.0f)) return;
    auto* image = imgdata.image;
    const size_t N = size_t(W) * size_t(H);
    ManagedBuffer<PixelRGB<float>> work(N);
    static_assert(sizeof(PixelRGB<float>) == 3 * sizeof(float) && sizeof(*image) == 4 * sizeof(uint16_t));
    forEachRow(H, [&](int y) {
        int x = 0;
        const size_t row = size_t(y) * size_t(W);
#if defined(__SSE2__)
        // Two pixels a step; each four-float store runs one float into the next pixel, which
        // its own store then overwrites (the row's last pixel is left to the plain loop).
        const __m128 clip = _mm_set1_ps(clipF);
        for (; x + 3 <= W; x += 2) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + row + size_t(x)));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_ps(&work[row + size_t(x)].r, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), clip));
            _mm_storeu_ps(&work[row + size_t(x) + 1].r, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), clip));
        }
#endif
        for (; x < W; ++x) {
            const size_t i = row + size_t(x);
            work[i] = {float(image[i][0]) / clipF, float(image[i][1]) / clipF, float(image[i][2]) / clipF};
        }
    });
    RawImageData::restoreGreen(work.data(), mask, W, H, {});
    // Scaled to 16 bits, each channel clips where the white level lands under its multiplier.
    std::array<float, 3> levels{};
    for (int k = 0; k < 3; ++k) levels[size_t(k)] = 65535.0f * imgdata.color.pre_mul[k] / clipF;
    RawImageData::neutraliseClipped(work.data(), mask, W, H, levels, {});
    auto store = [](float v) { return v <= 0.0f ? uint16_t(0) : v >= 65535.0f ? uint16_t(65535) : uint16_t(v); };
    forEachRow(H, [&](int y) {
        int x = 0;
        const size_t row = size_t(y) * size_t(W);
#if defined(__SSE2__)
        // Two pixels a step, their fourth samples kept. Green's added zero changes only a -0,
        // which stores as 0 either way.
        const __m128 clip = _mm_set1_ps(clipF), half = _mm_setr_ps(0.5f, 0.0f, 0.5f, 0.0f);
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(65535.0f);
        auto stored = [&](const PixelRGB<float>& p) {
            const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&p.r), clip), half);
            const __m128i low = _mm_castps_si128(_mm_cmple_ps(v, zero)), high = _mm_castps_si128(_mm_cmpge_ps(v, top));
            const __m128i t = _mm_and_si128(_mm_andnot_si128(_mm_or_si128(low, high), _mm_cvttps_epi32(v)), _mm_set1_epi32(65535));
            // 0 .. 65535 through the signed pack: shifted down by 32768 and back.
            return _mm_sub_epi32(_mm_or_si128(t, _mm_and_si128(high, _mm_set1_epi32(65535))), _mm_set1_epi32(32768));
        };
        const __m128i fourth = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
        for (; x + 3 <= W; x += 2) {
            auto* at = reinterpret_cast<__m128i*>(image + row + size_t(x));
            const __m128i packed = _mm_xor_si128(_mm_packs_epi32(stored(work[row + size_t(x)]), stored(work[row + size_t(x) + 1])),
                                                 _mm_set1_epi16(-32768));
            const __m128i old = _mm_loadu_si128(at);
            _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(fourth, packed), _mm_and_si128(fourth, old)));
        }
#endif
        for (; x < W; ++x) {
            const size_t i = row + size_t(x);
            // Red and blue change only where clipping turned neutral; rounded, the others come
            // back to their exact values.
            image[i][0] = store(work[i].r * clipF + 0.5f);
            image[i][1] = store(work[i].g * clipF);
            image[i][2] = store(work[i].b * clipF + 0.5f);
        }
    });
}

}  // namespace vexa

extern "C" void VX_libraw_progressCallbackStep() {}

void writeDebugImage(const char* name, unsigned long width, unsigned long height,
                     const std::function<void(FILE*, int, int)>& writer) {
    if (!writer) throw std::bad_function_call();
    char path[1024];
    std::snprintf(path, sizeof path, "/tmp/vexa-debug/%s_%u_%u.raw", name, unsigned(width), unsigned(height));
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    for (unsigned long y = 0; y < height; ++y)
        for (unsigned long x = 0; x < width; ++x) writer(f, int(x), int(y));
    std::fclose(f);
}
