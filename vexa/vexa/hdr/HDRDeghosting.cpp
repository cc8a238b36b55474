#include <vexa/hdr/HDRDeghosting.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <vexa/core/ChannelSteps.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/io/WorkingSpace.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

using RGB = PixelRGB<float>;

constexpr int kMaskBlurRadius = 10;
constexpr int kGrowthPasses = 25;

inline float quantise(float x) { return float(int(x * 255.0f)) * kOneOver255; }
inline float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// A multiple of the quantisation step, by its count (0 to 255). Not a character type, so that
// storing one does not make the compiler reload every float and pointer of a loop.
enum class Step : uint8_t {};
inline float maskValue(Step step) { return float(uint8_t(step)) * kOneOver255; }
inline Step stepOf(float quantisable) { return Step(uint8_t(int(quantisable * 255.0f))); }

// Values of a frame outside the mask (t = 0): clamped to [0, 2] in place, and written only where
// that changes them; a value that is not plain, or whose reference value may map to no finite
// number, is blended with its mapped reference as inside the mask.
void keepOutside(const ExposureAdjustment& adjust, float* f, const float* o, size_t count) {
    auto one = [&](size_t j) {
        const bool plain = std::isfinite(f[j]) && !(f[j] == 0.0f && std::signbit(f[j]));
        if (plain && adjust.mapsToFinite(o[j])) f[j] = clampf(f[j], 0.0f, 2.0f);
        else f[j] = clampf((adjust.map(o[j]) - f[j]) * 0.0f + f[j], 0.0f, 2.0f);
    };
    size_t j = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), two = _mm_set1_ps(2.0f), inf = _mm_set1_ps(INFINITY);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128i negativeZero = _mm_set1_epi32(int(0x80000000u));
    for (; j + 4 <= count; j += 4) {
        const __m128 v = _mm_loadu_ps(f + j);
        const int finite = _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, v), inf));
        const int negZero = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(v), negativeZero)));
        if (finite == 15 && negZero == 0 && adjust.mapsToFinite(o[j]) && adjust.mapsToFinite(o[j + 1]) &&
            adjust.mapsToFinite(o[j + 2]) && adjust.mapsToFinite(o[j + 3])) {
            const __m128 c = lanes::clamp(v, zero, two);
            if (_mm_movemask_ps(_mm_cmpneq_ps(c, v)) != 0) _mm_storeu_ps(f + j, c);
            continue;
        }
        for (size_t k = j; k < j + 4; ++k) one(k);
    }
#endif
    for (; j < count; ++j) one(j);
}

// One bit a pixel, each row in whole 64-bit words: set where is(x, y).
struct PixelBits {
    size_t words;
    ManagedBuffer<uint64_t> bits;

    template <typename Is>
    PixelBits(int w, int h, Is&& is) : words((size_t(std::max(w, 0)) + 63) / 64), bits(words * size_t(std::max(h, 0)) + 1) {
        forEachRow(h, [&](int y) {
            uint64_t* out = bits.data() + size_t(y) * words;
            for (size_t k = 0; k < words; ++k) {
                uint64_t word = 0;
                for (size_t x = k * 64; x < std::min(size_t(w), k * 64 + 64); ++x)
                    word |= uint64_t(is(int(x), y)) << (x - k * 64);
                out[k] = word;
            }
        });
    }
    // The bits of row y set where is[x] on return of rowIs(y, is), is a row's flags of the task's own.
    struct ByRow {};
    template <typename RowIs>
    PixelBits(int w, int h, ByRow, RowIs&& rowIs) : words((size_t(std::max(w, 0)) + 63) / 64), bits(words * size_t(std::max(h, 0)) + 1) {
        forEachRow(h, [&](int y) {
            thread_local std::vector<uint8_t> is;
            is.assign(size_t(std::max(w, 0)), 0);
            rowIs(y, is.data());
            uint64_t* out = bits.data() + size_t(y) * words;
            for (size_t k = 0; k < words; ++k) {
                uint64_t word = 0;
                for (size_t x = k * 64; x < std::min(size_t(w), k * 64 + 64); ++x) word |= uint64_t(is[x] != 0) << (x - k * 64);
                out[k] = word;
            }
        });
    }
    bool at(int x, int y) const { return (bits[size_t(y) * words + size_t(x) / 64] >> (size_t(x) % 64)) & 1u; }
};

// n steps as floats, float(step) * scale each, from every `stride`-th byte after the `shift /
// 8`-th (steps stored four rows to a word give one row's).
void stepValues(const Step* m, float* to, size_t n, float scale, size_t stride = 1, int shift = 0) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128 k = _mm_set1_ps(scale);
    if (stride == 1) {
        for (; i + 16 <= n; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
            const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
            _mm_storeu_ps(to + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), k));
            _mm_storeu_ps(to + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), k));
            _mm_storeu_ps(to + i + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), k));
            _mm_storeu_ps(to + i + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), k));
        }
    } else if (stride == 4) {
        const __m128i count = _mm_cvtsi32_si128(shift), low = _mm_set1_epi32(0xff);
        for (; i + 4 <= n; i += 4) {
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 4 * i));
            _mm_storeu_ps(to + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(words, count), low)), k));
        }
    }
#endif
    for (; i < n; ++i) to[i] = float(uint8_t(m[i * stride + size_t(shift / 8)])) * scale;
}

// The soft mask round the marks: a box mean of radius 10 of the marks, then kGrowthPasses more of
// the one before, every mean quantised and the marks put back in before the next pass. Run pass
// after pass that would be 26 trips over full-size pictures on the blur's eight bands; here the
// passes follow one another down the picture in strips of rows, pass p + 1 two strips behind
// pass p, and each pass keeps only the four strips of its output that the next one still reads,
// as 8-bit steps of the quantisation. The bands and their running sums are the blur's own, so
// the mask has the bits of the pass-by-pass form. `mask` receives the steps (value = step / 255).
// `spare`, when not null, holds spareWords words the growth may use as scratch.
void growMask(const Step* marks, Step* mask, int w, int h, uint32_t* spare = nullptr, size_t spareWords = 0) {
    using zaze::fast_blur_detail::band_blur;
    using zaze::fast_blur_detail::kBands;
    using zaze::fast_blur_detail::kRows;
    using Gray = zaze::pixel_gray_t;
    static_assert(kGrowthPasses > 0);
    constexpr int kBlurs = kGrowthPasses + 1;
    constexpr int kStrip = 32;  // rows; more than the radius, and whole groups of the band's rows
    static_assert(kStrip > kMaskBlurRadius && kStrip % kRows == 0 && kRows == 4);
    constexpr int kSlots = 4;  // the strips the next pass reads (one behind to one ahead) and the one being written
    const size_t W = size_t(w);
    const int strips = (h + kStrip - 1) / kStrip;

    // Output rings of every pass but the last, which writes the mask itself. The band blurs four
    // rows at a time, so a ring keeps the four rows' steps of a column together in one word.
    struct Rings {
        ManagedBuffer<Step> steps;
        size_t W;
        Step* group(int pass, int y) {
            const size_t slot = size_t(pass) * kSlots + size_t((y / kStrip) % kSlots);
            return steps.data() + (slot * (kStrip / kRows) + size_t(y % kStrip) / kRows) * W * kRows;
        }
    } rings{ManagedBuffer<Step>(size_t(kBlurs - 1) * kSlots * kStrip * W), W};
    struct MarksRows {
        const Step* marks;
        size_t w;
        const float* row(int y, int c0, size_t n, float* to) const {
            stepValues(marks + size_t(y) * w + size_t(c0), to, n, 1.0f);
            return to;
        }
    };
    struct StepRows {
        Rings* rings;
        int pass;
        const float* row(int y, int c0, size_t n, float* to) const {
            stepValues(rings->group(pass, y) + size_t(c0) * kRows, to, n, kOneOver255, kRows, 8 * (y % kRows));
            return to;
        }
    };
    // Every pass reads the marks again, four rows at a time as the band blurs them: laid out so,
    // as bytes of 255 where marked, a column's four are one word, or-ed as they are.
    const size_t groups = (size_t(h) + kRows - 1) / kRows;
    std::optional<ManagedBuffer<uint32_t>> ownWords;
    if (!spare || spareWords < groups * W) spare = ownWords.emplace(groups * W).data();
    uint32_t* const markWords = spare;
    forEachRow(int(groups), [&](int g) {
        const Step* rows[kRows];
        static const Step none[16] = {};
        for (int q = 0; q < kRows; ++q) rows[q] = g * kRows + q < h ? marks + size_t(g * kRows + q) * W : nullptr;
        uint32_t* out = markWords + size_t(g) * W;
        size_t x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; x + 16 <= W; x += 16) {
            __m128i m[kRows];
            for (int q = 0; q < kRows; ++q) {
                const Step* at = rows[q] ? rows[q] + x : none;
                m[q] = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), zero),
                                        _mm_set1_epi8(char(0xFF)));
            }
            const __m128i lo01 = _mm_unpacklo_epi8(m[0], m[1]), hi01 = _mm_unpackhi_epi8(m[0], m[1]);
            const __m128i lo23 = _mm_unpacklo_epi8(m[2], m[3]), hi23 = _mm_unpackhi_epi8(m[2], m[3]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(lo01, lo23));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(lo01, lo23));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), _mm_unpacklo_epi16(hi01, hi23));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 12), _mm_unpackhi_epi16(hi01, hi23));
        }
#endif
        for (; x < W; ++x) {
            uint32_t word = 0;
            for (int q = 0; q < kRows; ++q)
                if (rows[q] && rows[q][x] != Step(0)) word |= 0xFFu << (8 * q);
            out[x] = word;
        }
    });

    std::vector<std::unique_ptr<band_blur<Gray>>> bands;
    bands.reserve(size_t(kBlurs) * kBands);
    for (int pass = 0; pass < kBlurs; ++pass)
        for (int b = 0; b < kBands; ++b) {
            const auto [x0, x1] = zaze::fast_blur_detail::band_columns(w, b);
            bands.push_back(x1 > x0 ? std::make_unique<band_blur<Gray>>(w, h, kMaskBlurRadius, x0, x1) : nullptr);
        }

    // The next pass's input: the quantised mean, the marks at full strength.
    struct Grown {
        Rings* rings;
        int pass;
        const uint32_t* markWords;
        size_t W;
        uint32_t markBytes(int x, int y) const { return markWords[size_t(y / kRows) * W + size_t(x)]; }  // y a multiple of four
        float mark(int x, int y) const { return float((markBytes(x, y - y % kRows) >> (8 * (y % kRows))) & 1u); }
        void operator()(int x, int y, const Gray& m) const {
            rings->group(pass, y)[size_t(x) * kRows + size_t(y % kRows)] = stepOf(std::max(mark(x, y), quantise(m.c[0])));
        }
#if defined(__SSE2__)
        // Rows y to y + 3 at x (y a multiple of four), lane by lane the steps above. Inlined into
        // the band's slide, so that what depends only on the rows is found once for all x. A
        // marked row's step is 255 whatever the mean (its value 1 is above any quantised mean but
        // a rounding's, whose count saturates at 255 too), so the marks are or-ed into the packed
        // counts of the means as bytes of 255.
        [[gnu::always_inline]] void put4(int x, int y, __m128 m) const {
            const __m128 scale = _mm_set1_ps(255.0f);
            const __m128 q = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(m, scale))), _mm_set1_ps(kOneOver255));
            const __m128i counts = _mm_cvttps_epi32(_mm_mul_ps(q, scale));  // q is at least +0
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(counts, counts), _mm_setzero_si128());
            const uint32_t word = uint32_t(_mm_cvtsi128_si32(packed)) | markBytes(x, y);
            std::memcpy(rings->group(pass, y) + size_t(x) * kRows, &word, sizeof word);
        }
#endif
    };
    struct Final {
        Step* mask;
        size_t W;
        void operator()(int x, int y, const Gray& m) const { mask[size_t(y) * W + size_t(x)] = stepOf(m.c[0]); }
#if defined(__SSE2__)
        [[gnu::always_inline]] void put4(int x, int y, __m128 m) const {
            const __m128i counts = _mm_cvttps_epi32(_mm_mul_ps(m, _mm_set1_ps(255.0f)));  // 0 to 255
            const uint32_t word = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(counts, counts), _mm_setzero_si128())));
            Step* at = mask + size_t(y) * W + size_t(x);
            for (int k = 0; k < 4; ++k) at[size_t(k) * W] = Step(uint8_t(word >> (8 * k)));
        }
#endif
    };

    auto step = [&](int pass, int strip, int b) {
        band_blur<Gray>* blur = bands[size_t(pass) * kBands + size_t(b)].get();
        if (!blur) return;
        const int end = std::min(h, (strip + 1) * kStrip);
        StepRows previous{&rings, pass - 1};
        if (pass == kBlurs - 1) {
            Final put{mask, W};
            blur->run(previous, put, end);
            return;
        }
        Grown put{&rings, pass, markWords, W};
        if (pass == 0) {
            MarksRows src{marks, W};
            blur->run(src, put, end);
        } else {
            blur->run(previous, put, end);
        }
    };
    // A pass's strip is run, all bands in turn, once the same pass's strip above is done (its
    // running sums), once the pass before has written the rows it reads (up to one strip ahead),
    // and once the pass after has read the strip whose ring slot it overwrites. Each strip is
    // handed on as soon as it may run, so no pass waits for a whole step of the others; on a busy
    // machine a slow strip holds up only what depends on it.
    const int units = kBlurs * strips;
    auto unit = [strips](int pass, int strip) { return pass * strips + strip; };
    std::vector<std::vector<int>> after{size_t(units)};  // the units that wait for each one
    std::vector<int> waits(size_t(units), 0);
    auto depends = [&](int pass, int strip, int onPass, int onStrip) {
        after[size_t(unit(onPass, onStrip))].push_back(unit(pass, strip));
        ++waits[size_t(unit(pass, strip))];
    };
    for (int pass = 0; pass < kBlurs; ++pass)
        for (int strip = 0; strip < strips; ++strip) {
            if (strip > 0) depends(pass, strip, pass, strip - 1);
            if (pass > 0) depends(pass, strip, pass - 1, std::min(strip + 1, strips - 1));
            if (pass + 1 < kBlurs && strip >= kSlots - 1) depends(pass, strip, pass + 1, strip - (kSlots - 1));
        }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> ready{unit(0, 0)};
    int finished = 0;
    const int workers = std::max(1, tbb::this_task_arena::max_concurrency());
    // Every worker runs whichever unit is ready, so none can wait on another worker's turn: a
    // worker waits only while some unit is running, whose end hands on its followers.
    loops::parallelFor(0, workers, [&](int) {
        std::unique_lock<std::mutex> held(lock);
        while (true) {
            changed.wait(held, [&] { return !ready.empty() || finished == units; });
            if (finished == units) return;
            const int u = ready.back();
            ready.pop_back();
            held.unlock();
            for (int b = 0; b < kBands; ++b) step(u / strips, u % strips, b);
            held.lock();
            ++finished;
            int handed = 0;
            for (int next : after[size_t(u)])
                if (--waits[size_t(next)] == 0) ready.push_back(next), ++handed;
            // This worker takes one of the units it handed on itself; others wake for the rest.
            if (finished == units) changed.notify_all();
            for (int k = 1; k < handed; ++k) changed.notify_one();
        }
    });
}


// The blend of `pixels` pixels of a frame f with their mapped reference values q, by the mask's
// steps m: f + (q - f) t with t = 1.2 x the mask's value up to 1, clamped to [0, 2]. Four pixels
// at a time where SSE2 is there, by the same single-precision steps.
void blendMasked(const Step* m, const float* q, float* f, size_t pixels) {
    static const std::array<float, 256> weight = [] {
        std::array<float, 256> t{};
        for (int k = 0; k < 256; ++k) t[size_t(k)] = clampf(1.2f * maskValue(Step(uint8_t(k))), 0.0f, 1.0f);
        return t;
    }();
    size_t p = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), two = _mm_set1_ps(2.0f);
    for (; p + 4 <= pixels; p += 4) {
        const float t0 = weight[uint8_t(m[p])], t1 = weight[uint8_t(m[p + 1])], t2 = weight[uint8_t(m[p + 2])],
                    t3 = weight[uint8_t(m[p + 3])];
        const __m128 t[3] = {_mm_setr_ps(t0, t0, t0, t1), _mm_setr_ps(t1, t1, t2, t2), _mm_setr_ps(t2, t3, t3, t3)};
        for (int k = 0; k < 3; ++k) {
            const size_t j = 3 * p + 4 * size_t(k);
            const __m128 fv = _mm_loadu_ps(f + j);
            const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(q + j), fv), t[k]), fv);
            _mm_storeu_ps(f + j, lanes::clamp(v, zero, two));
        }
    }
#endif
    for (size_t j = 3 * p; j < 3 * pixels; ++j) {
        const float t = weight[uint8_t(m[j / 3])];
        f[j] = clampf((q[j] - f[j]) * t + f[j], 0.0f, 2.0f);
    }
}

#if defined(__SSE2__)
// The marks of a row four pixels at a time, as the detection's loop makes them pixel by pixel
// with the same single-precision steps: a pixel not blown out in the reference is marked where
// the structure of the frame (a, its smoothing sa) and of the mapped reference (r, sr) differ
// enough. Returns the first pixel left to the loop.
int markFour(const float* a, const float* sa, const float* r, const float* sr, const uint64_t* blownRow, float s, int w,
             Step* m, int from = 0) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), sign = _mm_set1_ps(-0.0f);
    // clamp(|p - q|, 0, 1) of the three channels summed in their order, for pixels x to x + 3.
    auto structure = [&](const float* p, const float* q) {
        __m128 v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = lanes::clamp(_mm_andnot_ps(sign, _mm_sub_ps(_mm_loadu_ps(p + 4 * k), _mm_loadu_ps(q + 4 * k))), zero, one);
        const __m128 red = _mm_shuffle_ps(_mm_shuffle_ps(v[0], v[0], _MM_SHUFFLE(3, 3, 3, 0)),
                                          _mm_shuffle_ps(v[1], v[2], _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
        const __m128 green = _mm_shuffle_ps(_mm_shuffle_ps(v[0], v[1], _MM_SHUFFLE(0, 0, 1, 1)),
                                            _mm_shuffle_ps(v[1], v[2], _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 blue = _mm_shuffle_ps(_mm_shuffle_ps(v[0], v[1], _MM_SHUFFLE(1, 1, 2, 2)),
                                           _mm_shuffle_ps(v[2], v[2], _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        return _mm_add_ps(_mm_add_ps(red, green), blue);
    };
    const __m128 twice = _mm_set1_ps(2.0f), strength = _mm_set1_ps(s), slope = _mm_set1_ps(s * 3.0f), half = _mm_set1_ps(0.5f);
    int x = from;
    for (; x + 4 <= w; x += 4) {
        const size_t at = 3 * size_t(x);
        const __m128 d = _mm_andnot_ps(sign, _mm_sub_ps(structure(a + at, sa + at), structure(r + at, sr + at)));
        const __m128 c1 = lanes::clamp(_mm_mul_ps(_mm_mul_ps(twice, d), strength), zero, one);
        // clamp(v, 0, 1) > 0 exactly where v > 0.
        const __m128 v = _mm_add_ps(_mm_mul_ps(slope, _mm_sub_ps(c1, half)), half);
        const int blownHere = int((blownRow[size_t(x) / 64] >> (size_t(x) % 64)) & 15u);
        const int marked = _mm_movemask_ps(_mm_cmpgt_ps(v, zero)) & ~blownHere;
        for (int k = 0; k < 4; ++k)
            if (marked & (1 << k)) m[x + k] = Step(1);
    }
    return x;
}

#if defined(__x86_64__)
// markFour's steps eight pixels at a time, where the processor has AVX2 (chosen at run time):
// each half of a vector holds four pixels arranged as markFour arranges them, so every lane takes
// the same single-precision steps (no fused multiply-add) and gives the same marks.
// The smoothing is formed where it is read, from the filters' widened rows (wa of the frame a, wr
// of the mapped reference r), each float by the filter's own steps: the values of the filtered
// rows, so the same marks, without writing and reading those rows.
// clamp(|v - smoothed|, 0, 1) of eight floats in a row from `at` on, every float on its own.
[[VX_LANES8]] inline __m256 distance8(const zaze::widened_row& row, const float* v, size_t at, __m256 u, __m256 w) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), sign = _mm256_set1_ps(-0.0f);
    const __m256 a = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(row.a0 + at), u), _mm256_mul_ps(_mm256_loadu_ps(row.a1 + at), w));
    const __m256 b = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(row.b0 + at), u), _mm256_mul_ps(_mm256_loadu_ps(row.b1 + at), w));
    const __m256 value = _mm256_loadu_ps(v + at);
    const __m256 smoothed = _mm256_add_ps(_mm256_mul_ps(a, value), b);
    return lanes8::clamp(_mm256_andnot_ps(sign, _mm256_sub_ps(value, smoothed)), zero, one);
}
// The structure of pixels x to x + 7, their 24 floats from `at` on worked out in a row and then
// arranged in halves: the k-th four floats of pixels x to x + 3 in the lower half, of x + 4 to
// x + 7 in the upper.
[[VX_LANES8]] inline __m256 structureWidened8(const float* p, const zaze::widened_row& row, size_t at) {
    const __m256 u = _mm256_set1_ps(row.u), w = _mm256_set1_ps(row.v);
    const __m256 c0 = distance8(row, p, at, u, w), c1 = distance8(row, p, at + 8, u, w), c2 = distance8(row, p, at + 16, u, w);
    const __m256 v[3] = {_mm256_permute2f128_ps(c0, c1, 0x30), _mm256_permute2f128_ps(c0, c2, 0x21),
                         _mm256_permute2f128_ps(c1, c2, 0x30)};
    const __m256 red = _mm256_shuffle_ps(_mm256_shuffle_ps(v[0], v[0], _MM_SHUFFLE(3, 3, 3, 0)),
                                         _mm256_shuffle_ps(v[1], v[2], _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
    const __m256 green = _mm256_shuffle_ps(_mm256_shuffle_ps(v[0], v[1], _MM_SHUFFLE(0, 0, 1, 1)),
                                           _mm256_shuffle_ps(v[1], v[2], _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 blue = _mm256_shuffle_ps(_mm256_shuffle_ps(v[0], v[1], _MM_SHUFFLE(1, 1, 2, 2)),
                                          _mm256_shuffle_ps(v[2], v[2], _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_add_ps(_mm256_add_ps(red, green), blue);
}
[[gnu::target("avx2")]] int markEightWidened(const float* a, const zaze::widened_row& wa, const float* r,
                                             const zaze::widened_row& wr, const uint64_t* blownRow, float s, int w, Step* m) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), sign = _mm256_set1_ps(-0.0f);
    const __m256 twice = _mm256_set1_ps(2.0f), strength = _mm256_set1_ps(s), slope = _mm256_set1_ps(s * 3.0f),
                 half = _mm256_set1_ps(0.5f);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const size_t at = 3 * size_t(x);
        const __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(structureWidened8(a, wa, at), structureWidened8(r, wr, at)));
        const __m256 c1 = lanes8::clamp(_mm256_mul_ps(_mm256_mul_ps(twice, d), strength), zero, one);
        const __m256 v = _mm256_add_ps(_mm256_mul_ps(slope, _mm256_sub_ps(c1, half)), half);
        const int blownHere = int((blownRow[size_t(x) / 64] >> (size_t(x) % 64)) & 255u);
        const int marked = _mm256_movemask_ps(_mm256_cmp_ps(v, zero, _CMP_GT_OQ)) & ~blownHere;
        for (int k = 0; k < 8; ++k)
            if (marked & (1 << k)) m[x + k] = Step(1);
    }
    return x;
}
#endif
#endif

// Each value of a frame where the mask is t, against its reference value mapped for the frame:
// the frame's value outside the mask (keepOutside), the blend of the two inside.
void replaceRow(const ExposureAdjustment& adjust, const Step* m, const float* o, float* f, int w, std::vector<float>& q) {
    q.resize(size_t(w) * 3);
    for (int x = 0; x < w;) {
        int e = x;
        if (m[x] == Step(0)) {
            while (e < w && m[e] == Step(0)) ++e;
            keepOutside(adjust, f + 3 * size_t(x), o + 3 * size_t(x), 3 * size_t(e - x));
        } else {
            while (e < w && m[e] != Step(0)) ++e;
            const size_t count = 3 * size_t(e - x);
            float* fr = f + 3 * size_t(x);
            adjust.apply(o + 3 * size_t(x), q.data(), count);
            blendMasked(m + x, q.data(), fr, size_t(e - x));
        }
        x = e;
    }
}

// Whether every value is a finite number other than -0: such values keepOutside only clamps to
// [0, 2] wherever the reference's values map to finite numbers.
bool allPlain(const float* f, size_t count) {
    size_t j = 0;
#if defined(__SSE2__)
    const __m128 inf = _mm_set1_ps(INFINITY), sign = _mm_set1_ps(-0.0f);
    const __m128i negativeZero = _mm_set1_epi32(int(0x80000000u));
    __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
    __m128i negZero = _mm_setzero_si128();
    for (; j + 4 <= count; j += 4) {
        const __m128 v = _mm_loadu_ps(f + j);
        finite = _mm_and_ps(finite, _mm_cmplt_ps(_mm_andnot_ps(sign, v), inf));
        negZero = _mm_or_si128(negZero, _mm_cmpeq_epi32(_mm_castps_si128(v), negativeZero));
    }
    if (_mm_movemask_ps(finite) != 15 || _mm_movemask_epi8(negZero) != 0) return false;
#endif
    for (; j < count; ++j)
        if (!std::isfinite(f[j]) || (f[j] == 0.0f && std::signbit(f[j]))) return false;
    return true;
}

void clampValues(float* f, size_t count) {
    size_t j = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), two = _mm_set1_ps(2.0f);
    for (; j + 4 <= count; j += 4) _mm_storeu_ps(f + j, lanes::clamp(_mm_loadu_ps(f + j), zero, two));
#endif
    for (; j < count; ++j) f[j] = clampf(f[j], 0.0f, 2.0f);
}

// What the exposure fit reads of every code of one conversion (exposureLuma of its floats), by
// the code's 24 bits, worked out the first time a frame meets the code: the brackets of a scene
// share most of their colours, and a look-up costs a fraction of the conversion and encoding.
// The same bits as converting the rows. Rows may be read from parallel tasks.
// A value is stored with its bits inverted, so that the table's zeros mark the codes not met
// yet and a look-up reads one word (a luminance in [0, 1] never has all its bits set; a value
// that did would only be worked out again). The table is laid out by the codes' bits
// interleaved, red, green, blue from the lowest, so that the close colours of neighbouring
// pixels share cache lines: by the plain 24 bits a step of green or blue lands a kilobyte or
// more away.
class CodeLumas {
public:
    explicit CodeLumas(const EightBitToFloatTransform* conversion) : conversion_(conversion), values_(kCodes, true) {
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t spread = 0;
            for (int b = 0; b < 8; ++b) spread |= (v >> b & 1u) << (3 * b);
            spread_[v] = spread;
        }
    }
    const EightBitToFloatTransform* conversion() const { return conversion_; }

    void row(const PixelRGB_8* codes, int w, float* luma) {
        for (int x = 0; x < w; ++x) {
            const PixelRGB_8& s = codes[x];
            std::atomic_ref<uint32_t> value(values_[spread_[s.r] | spread_[s.g] << 1 | spread_[s.b] << 2]);
            if (const uint32_t known = value.load(std::memory_order_relaxed)) {
                luma[x] = std::bit_cast<float>(~known);
                continue;
            }
            float rgb[3];
            conversion_->applyHere(&s.r, rgb, 1);
            luma[x] = exposureLuma(rgb);
            // Two tasks meeting a new code at once store the same value.
            value.store(~std::bit_cast<uint32_t>(luma[x]), std::memory_order_relaxed);
        }
    }

private:
    static constexpr size_t kCodes = size_t(1) << 24;
    const EightBitToFloatTransform* conversion_;
    ManagedBuffer<uint32_t> values_;  // inverted float bits by interleaved code, 0 where not made
    std::array<uint32_t, 256> spread_;  // a code's bits three apart
};

// The reference's pixels, shared by the edits of one ghost removal. A thread keeps the last row
// it made, since the fusion asks every frame's row y in turn.
struct ReferenceRows {
    ImageDataPtr data;
    std::shared_ptr<const EightBitPicture> codes;
    ImageDataPtr encoded;  // a reference held in codes: its copy in floats gamma encoded, when kept
    int w = 0;
    uint64_t id = 0;  // this removal's, among all the rows a thread may have kept
    std::vector<float> rowMax;  // each row's greatest value (NaN where a row has one)

    const float* row(int y) const {
        if (data) return &data->row(y)->r;
        struct Kept {
            uint64_t id = 0;
            int y = -1;
            std::vector<RGB> row;
        };
        thread_local Kept kept;
        if (kept.id != id || kept.y != y) {
            kept.row.resize(size_t(w));
            codes->rowsToFloat(y, 1, kept.row.data());
            kept.id = id, kept.y = y;
        }
        return &kept.row.data()->r;
    }
    // Row y gamma encoded, the first step of every frame's adjustment (ExposureAdjustment::encode):
    // made once for all the frames that read it, as the fusion asks every frame's row y in turn.
    const float* encodedRow(int y) const {
        if (encoded) return &encoded->row(y)->r;
        struct Kept {
            uint64_t id = 0;
            int y = -1;
            std::vector<float> values;
        };
        thread_local Kept kept;
        if (kept.id != id || kept.y != y) {
            kept.values.resize(3 * size_t(w));
            ExposureAdjustment::encode(row(y), kept.values.data(), 3 * size_t(w));
            kept.id = id, kept.y = y;
        }
        return kept.values.data();
    }
};

// The replacement of one frame held in codes, made on its rows as they are made in floats: the
// same values as the replacement of the frame in floats.
class ReplacedRows final : public FrameRowEdit {
public:
    ReplacedRows(std::shared_ptr<const ManagedBuffer<Step>> mask, std::shared_ptr<const ReferenceRows> reference,
                 std::shared_ptr<const ExposureAdjustment> adjust)
        : mask_(std::move(mask)), reference_(std::move(reference)), adjust_(std::move(adjust)) {}

    void edit(int y, PixelRGB<float>* row) const override {
        const int w = reference_->w;
        const Step* m = mask_->data() + size_t(y) * size_t(w);
        float* f = &row->r;
        thread_local std::vector<float> q;
        // Outside the mask a frame's plain value is only clamped wherever its reference value
        // maps to a finite number (the blend with weight 0 gives it back then, mapped or not),
        // which the row's greatest value tells without the row.
        if (adjust_->mapsAllToFinite(reference_->rowMax[size_t(y)]) && allPlain(f, size_t(w) * 3)) {
            const float* o = nullptr;  // the reference's row encoded, made when the mask first reaches it
            for (int x = 0; x < w;) {
                int e = x;
                if (m[x] == Step(0)) {
                    while (e < w && m[e] == Step(0)) ++e;
                    clampValues(f + 3 * size_t(x), 3 * size_t(e - x));
                } else {
                    while (e < w && m[e] != Step(0)) ++e;
                    if (!o) o = reference_->encodedRow(y);
                    const size_t count = 3 * size_t(e - x);
                    q.resize(count);
                    adjust_->applyEncoded(o + 3 * size_t(x), q.data(), count);
                    blendMasked(m + x, q.data(), f + 3 * size_t(x), size_t(e - x));
                }
                x = e;
            }
            return;
        }
        replaceRow(*adjust_, m, reference_->row(y), f, w, q);
    }

private:
    std::shared_ptr<const ManagedBuffer<Step>> mask_;
    std::shared_ptr<const ReferenceRows> reference_;
    std::shared_ptr<const ExposureAdjustment> adjust_;
};

}  // namespace

void processDeghosting(std::vector<hdr_frame_t>& frames, DeghostAmount amount, int refIdx) {
    if (frames.empty() || !frames[0].loaded()) return;
    const int w = frames[0].size().width, h = frames[0].size().height;
    for (const hdr_frame_t& f : frames)
        if (!f.loaded() || f.size() != Size(w, h)) {
            LogError("[HDR] [Deghosting] %s", "Frames differ in size; ghost reduction skipped.");
            return;
        }
    refIdx = std::clamp(refIdx, 0, int(frames.size()) - 1);
    LogComment("[HDR] [Deghosting] %ix%i refIdx: %i deghostAmount: %i", w, h, refIdx, int(amount));

    const float s = float(amount) * 0.4375f + 0.75f;
    const size_t n = size_t(w) * h;
    // The pool hands an idle buffer to a request of its size, and lets every idle buffer go when
    // a large request finds none: the full-size pictures are asked for first, so that one the
    // alignment left idle serves the reference, and the smaller ones after them.
    std::vector<std::array<float, 4>> params(frames.size(), std::array<float, 4>{});
    // A frame held in codes is read in floats a row at a time, as the fusion reads it; the
    // reference too, whose rows the frames' replacements read again later.
    auto reference = std::make_shared<ReferenceRows>();
    {
        static std::atomic<uint64_t> removals{0};
        reference->codes = frames[refIdx].data ? nullptr : frames[refIdx].codes;
        // The detection reads the reference whole once for every frame: held in floats meanwhile,
        // it is converted once instead.
        reference->data = frames[refIdx].data ? frames[refIdx].data : frames[refIdx].codes->toFloat();
        reference->w = w;
        reference->id = ++removals;
        reference->rowMax.assign(size_t(h), 0.0f);
    }
    // The reference brought to each frame's exposure in turn; the structure of both pictures
    // (their distance from their edge-preserving smoothing) is taken a row at a time where the
    // marks are made, so neither smoothing nor structure is ever stored whole. A frame held in
    // codes is made in floats in `a`, shared by all such frames, as the filter first reads it.
    ManagedBuffer<RGB> r(n > 0 ? n : 1, false);  // every value is written by the mapping
    // One step of 1/255 a pixel: the marks (0 or 1) and the grown mask, which growMask writes whole.
    ManagedBuffer<Step> marks(n, true);
    auto mask = std::make_shared<ManagedBuffer<Step>>(n, false);
    // Both filters' planes, made once for all the frames.
    using Fit = zaze::fast_guided_fit<zaze::pixel_rgb_t>;
    std::optional<Fit> fitImage, fitMatched;
    if (n > 0) fitImage.emplace(uint64_t(w), uint64_t(h)), fitMatched.emplace(uint64_t(w), uint64_t(h));
    // Every frame's exposure is matched to the reference, whose side of the fit is read once.
    const ExposureTarget target(&reference->data->data()->r, w, h);

    ImageDataPtr a;
    const float radius = float(w / 30);
    // The reference is fitted to itself from the target's means; a frame held in codes from its
    // rows made in floats or, in large pictures, where a table of all codes pays, from the values
    // by its codes.
    constexpr size_t kCodeLumasFrom = size_t(1) << 22;  // pixels
    std::vector<std::unique_ptr<CodeLumas>> lumas;  // by conversion; the estimates run one at a time
    auto estimate = [&](size_t i) {
        const hdr_frame_t& f = frames[i];
        if (int(i) == refIdx) return void(target.estimateOwn(params[i].data()));
        if (f.data) return void(target.estimate(&f.data->data()->r, params[i].data()));
        if (n < kCodeLumasFrom) {
            const ExposureTarget::RowSource rows = [&](int y, float* scratch) -> const float* {
                f.codes->rowsToFloat(y, 1, reinterpret_cast<RGB*>(scratch));
                return scratch;
            };
            return void(target.estimate(rows, params[i].data()));
        }
        const EightBitToFloatTransform* conversion = f.codes->toWorking.get();
        auto known = std::find_if(lumas.begin(), lumas.end(), [&](const auto& l) { return l->conversion() == conversion; });
        CodeLumas& byCode = known != lumas.end() ? **known : *lumas.emplace_back(std::make_unique<CodeLumas>(conversion));
        target.estimateFromLuma([&](int y, float* luma) { byCode.row(f.codes->codes->row(y), w, luma); }, params[i].data());
    };
    // Pixels blown out in the reference are never marked: found once, as bits, so that the
    // marking of each frame need not read the reference again.
    std::unique_ptr<PixelBits> blown;
    loops::parallelInvoke([&] { if (n > 0) estimate(size_t(refIdx)); }, [&] {
        blown = std::make_unique<PixelBits>(w, h, PixelBits::ByRow{}, [&](int y, uint8_t* is) {
            const RGB* o = reinterpret_cast<const RGB*>(reference->row(y));
            float top = 0.0f;
            for (int x = 0; x < w; ++x) {
                is[x] = (o[x].r + o[x].g + o[x].b) * 85.0f >= 245.0f;
                for (const float v : {o[x].r, o[x].g, o[x].b})
                    if (!(v <= top)) top = std::isnan(top) ? top : v;
            }
            reference->rowMax[size_t(y)] = top;
        });
    });
    // Set once the reference's copy in floats, made from its codes, is held gamma encoded: that
    // first step of every frame's adjustment is then taken once, not for every frame. The
    // reference's own detection, which runs first, encodes its rows into a picture of their own as
    // its mapping reads them, which then stands for the copy; the copy itself becomes `a`.
    bool encodedReference = false;
    ImageDataPtr encoded;
    auto detect = [&](size_t i) {
        const hdr_frame_t& frame = frames[i];
        std::function<void(int)> makeRow;
        const RGB* image = nullptr;
        if (int(i) == refIdx) {
            image = reference->data->data();
        } else if (frame.data) {
            image = frame.data->data();
        } else {
            if (!a) a = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_KelvraRGB);
            image = a->data();
            makeRow = [&](int y) { frame.floatRow(y, a->row(y)); };
        }
        const bool encodes = int(i) == refIdx && reference->codes;
        if (encodes) encoded = std::make_shared<ImageData>(Size{w, h}, ImageDataColorProfileType_KelvraRGB);
        // The reference is mapped row by row as the filter's reduction first reads it, each value
        // on its own, as a copy mapped in place would be.
        const ExposureAdjustment toFrame(params[i].data());
        auto mapRow = [&](int y) {
            const size_t first = size_t(y) * size_t(w);
            if (encodes) {
                float* e = &encoded->row(y)->r;
                ExposureAdjustment::encode(reference->row(y), e, size_t(w) * 3);
                toFrame.applyEncoded(e, &r[first].r, size_t(w) * 3);
            } else if (encodedReference) {
                toFrame.applyEncoded(reference->row(y), &r[first].r, size_t(w) * 3);
            } else {
                toFrame.apply(reference->row(y), &r[first].r, size_t(w) * 3);
            }
        };
        loops::parallelInvoke([&] { fitImage->refit(&image->r, radius, 0.2f, makeRow); },
                              [&] { fitMatched->refit(&r.data()->r, radius, 0.2f, mapRow); });
        zaze::fast_guided_widened<zaze::pixel_rgb_t>(
            *fitImage, *fitMatched, [&](int y, const zaze::widened_row& wideImage, const zaze::widened_row& wideMatched) {
                const size_t first = size_t(y) * size_t(w);
                const float* fa = &image[first].r;
                const float* fr = &r[first].r;
                Step* m = marks.data() + first;
                // The smoothed values the eight-pixel marking leaves, each as the filter forms it.
                thread_local std::vector<float> smoothImageRow, smoothMatchedRow;
                smoothImageRow.resize(3 * size_t(w)), smoothMatchedRow.resize(3 * size_t(w));
                const float* smoothImage = smoothImageRow.data();
                const float* smoothMatched = smoothMatchedRow.data();
                auto smoothFrom = [&](int x) {
                    const size_t from = 3 * size_t(x), count = 3 * size_t(w) - from;
                    zaze::finish_widened(wideImage, fa, smoothImageRow.data(), from, count);
                    zaze::finish_widened(wideMatched, fr, smoothMatchedRow.data(), from, count);
                };
                auto structure = [](const float* v, const float* smooth, int x) {
                    const float* p = v + 3 * x;
                    const float* q = smooth + 3 * x;
                    return clampf(std::abs(p[0] - q[0]), 0, 1) + clampf(std::abs(p[1] - q[1]), 0, 1) +
                           clampf(std::abs(p[2] - q[2]), 0, 1);
                };
                int x = 0;
#if defined(__SSE2__)
                const uint64_t* blownRow = blown->bits.data() + size_t(y) * blown->words;
#if defined(__x86_64__)
                if (vexa::lanes8::available()) x = markEightWidened(fa, wideImage, fr, wideMatched, blownRow, s, w, m);
#endif
                smoothFrom(x);
                x = markFour(fa, smoothImage, fr, smoothMatched, blownRow, s, w, m, x);
#else
                smoothFrom(0);
#endif
                for (; x < w; ++x) {
                    if (blown->at(x, y)) continue;
                    const float d = std::abs(structure(fa, smoothImage, x) - structure(fr, smoothMatched, x));
                    const float c1 = clampf(2.0f * d * s, 0.0f, 1.0f);
                    const float v = clampf(s * 3.0f * (c1 - 0.5f) + 0.5f, 0.0f, 1.0f);
                    if (v > 0.0f) m[x] = Step(1);
                }
            });
    };
    // The reference first, then the others in order (the marks are their union). A frame's
    // exposure fit is a chain of short loops that leaves most of the machine idle, so the next
    // frame's runs beside this frame's marking.
    std::vector<size_t> order{size_t(refIdx)};
    for (size_t i = 0; i < frames.size(); ++i)
        if (int(i) != refIdx) order.push_back(i);
    for (size_t k = 0; k < order.size() && n > 0; ++k) {
        const size_t next = k + 1 < order.size() ? order[k + 1] : frames.size();
        if (next < frames.size()) loops::parallelInvoke([&] { detect(order[k]); }, [&] { estimate(next); });
        else detect(order[k]);
        if (k == 0 && encoded) {
            a = std::exchange(reference->data, std::move(encoded));
            encodedReference = true;
        }
    }

    // A soft mask around the marks, widened by repeated blurring; quantising to 1/255 makes
    // the faint tail fall to zero, which bounds the spread.
    // A reference held in codes keeps its copy in floats, gamma encoded, for the replacements,
    // which are made as the fusion reads the frames: the merge holds less then than here, and
    // they need not convert and encode its rows again.
    if (reference->codes) reference->encoded = std::move(reference->data);
    // The mapped reference's picture, done with, is the growth's scratch.
    if (n > 0) growMask(marks.data(), mask->data(), w, h, reinterpret_cast<uint32_t*>(r.data()), n * sizeof(RGB) / sizeof(uint32_t));
    // Let go of only now, the full-size pictures stay in the pool for the merge's next pictures
    // (the growth's scratch, asked for first, would have let them go).
    marks.reset();
    fitImage.reset();
    fitMatched.reset();
    lumas.clear();
    r.reset();
    a.reset();

    // Each frame takes the reference brought to its exposure where the mask reaches. Where it
    // does not (t = 0) the blend (q - f) t + f is f itself whenever q is finite and f a finite
    // number other than -0, so q need not be made there when it is known to be finite; elsewhere
    // each value is mapped on its own, as a whole-picture pass would map it. A frame held in
    // codes takes its replacement as its rows are read; the frames in floats are done in one trip
    // over the reference and the mask, a row of each while it is in the cache. Their adjustments
    // are prepared once, as the tables cost more than many rows.
    if (n == 0) return;
    std::vector<std::shared_ptr<const ExposureAdjustment>> adjust(frames.size());
    bool inFloats = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (int(i) == refIdx) continue;
        adjust[i] = std::make_shared<const ExposureAdjustment>(params[i].data());
        if (frames[i].data) inFloats = true;
        else frames[i].edit = std::make_shared<ReplacedRows>(mask, reference, adjust[i]);
    }
    if (!inFloats) return;
    loops::parallelFor(tbb::blocked_range<int>(0, h, 1), [&](const tbb::blocked_range<int>& rows) {
        std::vector<float> q(size_t(w) * 3);
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const size_t first = size_t(y) * size_t(w);
            const Step* m = mask->data() + first;
            const float* o = reference->row(y);
            for (size_t i = 0; i < frames.size(); ++i) {
                if (!adjust[i] || !frames[i].data) continue;
                replaceRow(*adjust[i], m, o, &frames[i].data->data()[first].r, w, q);
            }
        }
    });
}

}  // namespace vexa
