#include <vexa/hdr/HDRFrameAlignment.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <future>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <opencv2/imgproc.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <vexa/hdr/HDRFeatureMatching.h>
#include <vexa/hdr/surf/Surf.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/io/WorkingSpace.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/utils/MemoryManager/LargeMats.h>
#include <vexa/imaging/SimdLanes.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

struct align_frame_t {
    cv::Mat image;  // full resolution, CV_32FC3 or its codes' CV_8UC3, a view of the frame's own pixels
    cv::Mat work;   // reduced by the alignment scale
    int width = 0;
    int height = 0;
    std::vector<cv::KeyPoint> keypoints;
    // What the exposure match reads of `work`: a frame between two others is in two pairs.
    std::unique_ptr<ExposureMeansBGR> means;
};

struct RectD {
    double x = 0, y = 0, w = 0, h = 0;
};

// Features are found on a reduced copy whose short side is half the frame's: the homography
// found there places the frame's corners as closely as one found nearer full resolution (within
// a quarter of a pixel on a turned, shifted synthetic pair), from a quarter of the pixels. A large
// frame stops at 1,024 px, which gives features enough, as the matching's cost grows with their
// number; a small one keeps at least 768 px, or too few are left.
constexpr float kLargestWorkingShortSide = 1024.0f;
constexpr float kSmallestWorkingShortSide = 768.0f;
constexpr float kMinCommonFraction = 0.9f;

// Whether m only moves by whole pixels (the reference frame, and every frame that did not move),
// and by how much: output pixel (x, y) is then the frame's (x + dx, y + dy), exactly what a
// nearest-pixel warp by m picks.
bool wholePixelShift(const cv::Mat& m, int& dx, int& dy) {
    const cv::Matx33d a(m);
    if (a(0, 0) != 1 || a(0, 1) != 0 || a(1, 0) != 0 || a(1, 1) != 1 || a(2, 0) != 0 || a(2, 1) != 0 || a(2, 2) != 1)
        return false;
    const double tx = a(0, 2), ty = a(1, 2);
    if (tx != std::floor(tx) || ty != std::floor(ty) || std::abs(tx) > 1e6 || std::abs(ty) > 1e6) return false;
    dx = -int(tx);
    dy = -int(ty);
    return true;
}

// The nearest-pixel warp by a whole-pixel shift as row copies, zeros outside the frame (floats
// or codes: all-zero bytes either way).
void copyShifted(const cv::Mat& from, cv::Mat& to, int dx, int dy) {
    const size_t px = to.elemSize();
    // Bands of rows: a row's copy is less work than its hand-over.
    loops::parallelFor(tbb::blocked_range<int>(0, to.rows, 8), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            uchar* out = to.ptr<uchar>(y);
            const int sy = y + dy;
            const int x0 = std::clamp(-dx, 0, to.cols), x1 = std::clamp(from.cols - dx, x0, to.cols);
            if (sy < 0 || sy >= from.rows || x0 == x1) {
                std::memset(out, 0, size_t(to.cols) * px);
                continue;
            }
            std::memset(out, 0, size_t(x0) * px);
            std::memcpy(out + size_t(x0) * px, from.ptr<uchar>(sy) + size_t(x0 + dx) * px, size_t(x1 - x0) * px);
            std::memset(out + size_t(x1) * px, 0, size_t(to.cols - x1) * px);
        }
    });
}

}  // namespace

// The source pixel of each output pixel in cv::warpPerspective's nearest-pixel warp on x86-64,
// worked out by the same double steps: the map inverted (LU, as OpenCV inverts it), each row
// taken in blocks of 64 columns (fewer for a picture under 16 rows), each block's start placed by
// the map and its pixels by their offset from it, the coordinates rounded to the nearest
// integer, halves to even. Its SSE4.1 lines and its plain ones give the same bits (no fused
// multiply-add). What OpenCV then spends on a map of coordinates and a generic remap for every
// pixel is a pixel copy here. False, with nothing written, where OpenCV's steps are not the
// ones followed here: a map that sends some output pixel to infinity (or behind the viewer), or
// coordinates beyond 16 bits.
namespace {

#if defined(__SSE2__) && defined(__x86_64__)
// The source coordinates of output pixels x1 = 0, 1, .. of a block, four at a time with AVX2 by
// the same double steps as two at a time, into sx and sy while four fit in `bw`; returns how
// many were done.
[[gnu::target("avx2")]] int blockCoordinatesBy4(const double* M, double X0, double Y0, double W0, int bw, int* sx, int* sy) {
    const __m256d m0 = _mm256_set1_pd(M[0]), m3 = _mm256_set1_pd(M[3]), m6 = _mm256_set1_pd(M[6]);
    const __m256d x0 = _mm256_set1_pd(X0), y0 = _mm256_set1_pd(Y0), w0 = _mm256_set1_pd(W0);
    const __m256d lo = _mm256_set1_pd(double(INT_MIN)), hi = _mm256_set1_pd(double(INT_MAX)), one = _mm256_set1_pd(1.0);
    __m256d at = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    int x1 = 0;
    for (; x1 + 4 <= bw; x1 += 4) {
        const __m256d w = _mm256_div_pd(one, _mm256_add_pd(_mm256_mul_pd(m6, at), w0));
        const __m256d fx = _mm256_max_pd(lo, _mm256_min_pd(hi, _mm256_mul_pd(_mm256_add_pd(x0, _mm256_mul_pd(m0, at)), w)));
        const __m256d fy = _mm256_max_pd(lo, _mm256_min_pd(hi, _mm256_mul_pd(_mm256_add_pd(y0, _mm256_mul_pd(m3, at)), w)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sx + x1), _mm256_cvtpd_epi32(fx));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sy + x1), _mm256_cvtpd_epi32(fy));
        at = _mm256_add_pd(at, _mm256_set1_pd(4.0));
    }
    return x1;
}

// The 3-byte source pixels of eight output pixels, their source coordinates sx[0..8) and
// sy[0..8), into o[0..24), zeros for those outside the frame: one gather of a word per pixel, its
// three bytes packed. False, with nothing written, when a pixel's word would reach past the
// frame's last byte (its last pixel), which the caller then copies as it copies any.
[[gnu::target("avx2")]] bool codes8(const uchar* source, int step, int cols, int rows, int lastWord, const int* sx,
                                    const int* sy, uchar* o) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sx));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sy));
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i inside = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(x, none), _mm256_cmpgt_epi32(_mm256_set1_epi32(cols), x)),
        _mm256_and_si256(_mm256_cmpgt_epi32(y, none), _mm256_cmpgt_epi32(_mm256_set1_epi32(rows), y)));
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(step)),
                                        _mm256_add_epi32(_mm256_slli_epi32(x, 1), x));
    if (_mm256_movemask_epi8(_mm256_and_si256(inside, _mm256_cmpgt_epi32(at, _mm256_set1_epi32(lastWord)))) != 0)
        return false;
    const __m256i words =
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(source), at, inside, 1);
    // Bytes 0-2 of each word, four pixels to the first twelve bytes of each half, then the halves
    // side by side: 24 bytes.
    const __m256i packed = _mm256_shuffle_epi8(words, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                                                       0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m256i joined = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(joined));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(joined, 1));
    return true;
}

#endif

// warpNearest's rows [y0, y1) for pixels of `Bytes` bytes.
template <size_t Bytes>
void warpNearestRows(const cv::Mat& from, cv::Mat& to, const double* M, int bw0, int y0, int y1) {
    const int width = to.cols, cols = from.cols, rows = from.rows;
    const uchar* source = from.data;
    const size_t step = from.step;
    const double intMin = double(INT_MIN), intMax = double(INT_MAX);
#if defined(__SSE2__) && defined(__x86_64__)
    const bool avx2 = vexa::lanes8::available();
    // The codes' gathers place a pixel by a 32-bit byte offset and read a word: one from the
    // frame's last pixel on would end past it (a view into a larger picture ends there too).
    const size_t frameBytes = rows > 0 ? size_t(rows - 1) * step + size_t(cols) * Bytes : 0;
    const bool gathers = Bytes == 3 && frameBytes >= 4 && frameBytes <= size_t(INT_MAX);
    const int lastWord = gathers ? int(frameBytes - 4) : 0;
#endif
    auto put = [&](uchar* o, int sx, int sy) {
        if (unsigned(sx) < unsigned(cols) && unsigned(sy) < unsigned(rows))
            std::memcpy(o, source + size_t(sy) * step + size_t(sx) * Bytes, Bytes);
        else
            std::memset(o, 0, Bytes);
    };
    for (int y = y0; y != y1; ++y) {
        uchar* out = to.ptr<uchar>(y);
        for (int x = 0; x < width; x += bw0) {
            const int bw = std::min(bw0, width - x);
            const double X0 = M[0] * x + M[1] * y + M[2];
            const double Y0 = M[3] * x + M[4] * y + M[5];
            const double W0 = M[6] * x + M[7] * y + M[8];
            uchar* o = out + size_t(x) * Bytes;
            int x1 = 0;
#if defined(__SSE2__) && defined(__x86_64__)
            if (avx2) {
                alignas(16) int sx[64], sy[64];
                const int done = blockCoordinatesBy4(M, X0, Y0, W0, std::min(bw, 64), sx, sy);
                if constexpr (Bytes == 3) {
                    if (gathers)
                        for (; x1 + 8 <= done; x1 += 8)
                            if (!codes8(source, int(step), cols, rows, lastWord, sx + x1, sy + x1, o + size_t(x1) * Bytes))
                                for (int k = x1; k < x1 + 8; ++k) put(o + size_t(k) * Bytes, sx[k], sy[k]);
                }
                for (; x1 < done; ++x1) put(o + size_t(x1) * Bytes, sx[x1], sy[x1]);
            }
#endif
#if defined(__SSE2__)
            const __m128d m0 = _mm_set1_pd(M[0]), m3 = _mm_set1_pd(M[3]), m6 = _mm_set1_pd(M[6]);
            const __m128d x0 = _mm_set1_pd(X0), yy0 = _mm_set1_pd(Y0), w0 = _mm_set1_pd(W0);
            const __m128d lo = _mm_set1_pd(intMin), hi = _mm_set1_pd(intMax), one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0);
            __m128d at = _mm_set_pd(double(x1 + 1), double(x1));
            for (; x1 + 2 <= bw; x1 += 2) {
                const __m128d w = _mm_div_pd(one, _mm_add_pd(_mm_mul_pd(m6, at), w0));
                const __m128d fx = _mm_max_pd(lo, _mm_min_pd(hi, _mm_mul_pd(_mm_add_pd(x0, _mm_mul_pd(m0, at)), w)));
                const __m128d fy = _mm_max_pd(lo, _mm_min_pd(hi, _mm_mul_pd(_mm_add_pd(yy0, _mm_mul_pd(m3, at)), w)));
                const __m128i sx = _mm_cvtpd_epi32(fx), sy = _mm_cvtpd_epi32(fy);
                put(o + size_t(x1) * Bytes, _mm_cvtsi128_si32(sx), _mm_cvtsi128_si32(sy));
                put(o + size_t(x1 + 1) * Bytes, _mm_cvtsi128_si32(_mm_srli_si128(sx, 4)), _mm_cvtsi128_si32(_mm_srli_si128(sy, 4)));
                at = _mm_add_pd(at, two);
            }
#endif
            for (; x1 < bw; ++x1) {
                const double w = 1.0 / (W0 + M[6] * x1);
                const double fx = std::max(intMin, std::min(intMax, (X0 + M[0] * x1) * w));
                const double fy = std::max(intMin, std::min(intMax, (Y0 + M[3] * x1) * w));
                put(o + size_t(x1) * Bytes, int(std::nearbyint(fx)), int(std::nearbyint(fy)));
            }
        }
    }
}

}  // namespace

bool warpNearest(const cv::Mat& from, cv::Mat& to, const cv::Mat& map) {
    const size_t px = from.elemSize();
    if (from.type() != to.type() || (px != 3 && px != 12) || from.cols > SHRT_MAX || from.rows > SHRT_MAX ||
        to.cols <= 0 || to.rows <= 0)
        return false;
    cv::Mat inverse;
    cv::invert(cv::Mat(map), inverse, cv::DECOMP_LU);
    if (inverse.type() != CV_64F || inverse.rows != 3 || inverse.cols != 3 || !cv::checkRange(inverse)) return false;
    double M[9];
    for (int k = 0; k < 9; ++k) M[k] = inverse.at<double>(k / 3, k % 3);
    const int width = to.cols, height = to.rows;
    const int bw0 = std::min(32 * 32 / std::min(32 / 2, height), width);
    // The denominator is linear over the picture, so positive at its four corners means positive
    // everywhere (by a margin no rounding of its steps can cross).
    for (const double x : {0.0, double(width - 1)})
        for (const double y : {0.0, double(height - 1)})
            if (!(M[6] * x + M[7] * y + M[8] > 1e-9)) return false;
    loops::parallelFor(tbb::blocked_range<int>(0, height, 8), [&](const tbb::blocked_range<int>& band) {
        if (px == 3) warpNearestRows<3>(from, to, M, bw0, band.begin(), band.end());
        else warpNearestRows<12>(from, to, M, bw0, band.begin(), band.end());
    });
    return true;
}

namespace {

// Which source rows (or columns) cv::resize reads for a linear reduction from `from` rows to
// `to`: for each output row the row its centre falls in and the next (read even at weight 0),
// placed as OpenCV places them. An exact halving is reduced by area, reading every row.
std::vector<char> rowsReduced(int from, int to, bool halving) {
    std::vector<char> read(size_t(from), halving || to >= from ? 1 : 0);
    if (halving || to >= from) return read;
    const double scale = 1.0 / (double(to) / double(from));
    for (int dy = 0; dy < to; ++dy) {
        const float fy = float((dy + 0.5) * scale - 0.5);
        const int sy = int(std::floor(fy));
        for (const int k : {sy, sy + 1}) read[size_t(std::clamp(k, 0, from - 1))] = 1;
    }
    return read;
}

// The runs [first, last) of the marked places.
std::vector<std::pair<int, int>> runsOf(const std::vector<char>& marked) {
    std::vector<std::pair<int, int>> runs;
    for (int i = 0, n = int(marked.size()); i < n;) {
        if (!marked[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && marked[size_t(j)]) ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    return runs;
}

// cv::resize's linear taps of one output column (or row): the two source columns (clamped into
// the frame) and their weights, in its float steps. Beyond the frame's edges its horizontal pass
// takes the edge column at weight 1 (alone past the last), its vertical pass the edge row at the
// weights as they are; neither happens in a reduction.
struct LinearTaps {
    int first = 0, second = 0;
    float near = 1.0f, far = 0.0f;
    bool single = false;
};

std::vector<LinearTaps> linearTaps(int from, int to, bool horizontal) {
    auto taps = std::vector<LinearTaps>(size_t(to));
    const double scale = 1.0 / (double(to) / double(from));
    for (int d = 0; d < to; ++d) {
        float f = float((d + 0.5) * scale - 0.5);
        int s = int(std::floor(f));
        f -= float(s);
        LinearTaps& t = taps[size_t(d)];
        const bool single = horizontal && s + 1 >= from;
        if (horizontal && s < 0) f = 0.0f, s = 0;
        if (horizontal && s >= from - 1) f = 0.0f, s = from - 1;
        t = {std::clamp(s, 0, from - 1), std::clamp(s + 1, 0, from - 1), 1.0f - f, f, single};
    }
    return taps;
}

// OpenCV's float linear steps, each product rounded, then their sum: its SSE2 baseline has no
// fused multiply-add, and neither has this library's.
inline float blend(float a, float b, float wa, float wb) {
    const float x = a * wa, y = b * wb;
    return x + y;
}

// The vertical step of two reduced rows.
void blendRows(const float* a, const float* b, float wa, float wb, float* out, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 va = _mm_set1_ps(wa), vb = _mm_set1_ps(wb);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a + i), va), _mm_mul_ps(_mm_loadu_ps(b + i), vb)));
#endif
    for (; i < n; ++i) out[i] = blend(a[i], b[i], wa, wb);
}

// The horizontal steps of a row's pixels in plain arrays: each pixel's two source pixels (as
// float offsets into the row) and their weights, up to the first that takes its near pixel
// alone (none does in a reduction; those from there on are left to the taps themselves).
struct RowTaps {
    std::vector<int> near, far;
    std::vector<float> nearWeight, farWeight;
    size_t blended = 0;
    explicit RowTaps(const std::vector<LinearTaps>& taps) {
        while (blended < taps.size() && !taps[blended].single) ++blended;
        for (size_t x = 0; x < blended; ++x) {
            near.push_back(3 * taps[x].first), far.push_back(3 * taps[x].second);
            nearWeight.push_back(taps[x].near), farWeight.push_back(taps[x].far);
        }
    }
};

// The horizontal step of one RGB row. With SSE2 a pixel's three channels are blended in one
// step by the same single-precision operations: four floats are read from each tap and four
// written, the fourth being the next pixel's first (written again by its own step). So `from`
// must be readable one float past its last pixel, and `to` writable one float past its last.
void reduceRow(const PixelRGB<float>* from, const std::vector<LinearTaps>& columns, const RowTaps& plain,
               PixelRGB<float>* to) {
    size_t x = 0;
#if defined(__SSE2__)
    const float* source = &from[0].r;
    float* out = &to[0].r;
    const int *near = plain.near.data(), *far = plain.far.data();
    const float *nearWeight = plain.nearWeight.data(), *farWeight = plain.farWeight.data();
    for (const size_t n = plain.blended; x < n; ++x)
        _mm_storeu_ps(out + 3 * x, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(source + near[x]), _mm_set1_ps(nearWeight[x])),
                                              _mm_mul_ps(_mm_loadu_ps(source + far[x]), _mm_set1_ps(farWeight[x]))));
#endif
    for (const size_t n = columns.size(); x < n; ++x) {
        const LinearTaps& t = columns[x];
        const PixelRGB<float>& a = from[t.first];
        if (t.single) {
            to[x] = a;
            continue;
        }
        const PixelRGB<float>& b = from[t.second];
        to[x] = {blend(a.r, b.r, t.near, t.far), blend(a.g, b.g, t.near, t.far), blend(a.b, b.b, t.near, t.far)};
    }
}

// The reductions of frames of one size held in codes, band by band of output rows, from floats
// made a row at a time in a buffer of the thread's: a float frame of full size is never made. Its
// 70 MB (400 MB for a 36-MP frame) would be written and read again from memory for every frame,
// and faulted in first. Each output row reads only its own taps' rows, so the bands give the
// whole frame's bits: an exact halving (OpenCV's 2 x 2 areas) by cv::resize on bands of even
// height, any other reduction by OpenCV's linear steps here, each source row reduced across as
// it is made and kept while the output rows still read it.
//
// Where asked for (a non-null entry), a frame's exposure means and its plain 8-bit copy (a
// CV_8UC3 matrix of the working size, made beforehand; or that copy's grey, cv::COLOR_BGR2GRAY,
// into a CV_8UC1 matrix) are made of each band as soon as it is
// reduced, from rows still in cache, rather than by passes of their own over the whole reduced
// frame from memory. The bands then follow the means' grid rows, each grid row in one band. A
// frame whose reduction nothing else reads (`dropped`) is reduced a band at a time into the
// thread's scratch, and comes back empty.
std::vector<cv::Mat> reducedFramesFromCodes(const std::vector<const EightBitPicture*>& pictures, cv::Size working,
                                            const std::vector<ExposureMeansBGR*>& means = {},
                                            const std::vector<cv::Mat*>& plain8 = {},
                                            const std::vector<char>& dropped = {}) {
    std::vector<cv::Mat> out(pictures.size());
    const auto kept = [&](size_t k) { return k >= dropped.size() || !dropped[k]; };
    if (pictures.empty()) return out;
    const Size size = pictures[0]->size();
    for (const EightBitPicture* p : pictures) CV_Assert(p->size() == size);
    CV_Assert(working.width > 0 && working.height > 0 && working.width <= size.width && working.height <= size.height);
    for (size_t k = 0; k < out.size(); ++k) {
        if (!kept(k)) continue;
        cv::Mat& m = out[k];
        m.allocator = largeBlockMatAllocator();
        m.create(working, CV_32FC3);
        // The bands' tasks write each huge page from several threads at once.
        populateInParallel(m.data, m.total() * m.elemSize());
    }
    const int W = size.width, w = working.width;
    const bool same = working.width == W && working.height == size.height;
    const bool halving = W == 2 * working.width && size.height == 2 * working.height;
    const std::vector<std::pair<int, int>> runs = runsOf(rowsReduced(W, w, halving));
    const bool allColumns = runs.size() == 1 && runs[0] == std::pair<int, int>(0, W);
    const bool linear = !halving && !same;
    const std::vector<LinearTaps> rows = linear ? linearTaps(size.height, working.height, false) : std::vector<LinearTaps>();
    const std::vector<LinearTaps> columns = linear ? linearTaps(W, w, true) : std::vector<LinearTaps>();
    const RowTaps plainColumns(columns);
    // A halving's band is reduced in one call; a band's rows are a task's either way.
    const int perBand = halving ? std::max(1, int((size_t(192) << 10) / (size_t(W) * sizeof(PixelRGB<float>)) / 2)) : 16;
    const auto asked = [&](const auto& v, size_t k) { return k < v.size() ? v[k] : nullptr; };
    // The grid the means are made on (one for all frames of the size), if any frame's are.
    const ExposureMeansBGR* grid = nullptr;
    for (size_t k = 0; k < pictures.size(); ++k)
        if (ExposureMeansBGR* m = asked(means, k); m && m->gridRows() > 0) grid = m;
    const int gridRowsPerBand =
        grid ? std::max(1, int(std::lround(double(perBand) * grid->gridRows() / working.height))) : 0;
    const int bands = grid ? (grid->gridRows() + gridRowsPerBand - 1) / gridRowsPerBand
                           : (working.height + perBand - 1) / perBand;
    for (size_t k = 0; k < pictures.size(); ++k)
        if (const cv::Mat* m = asked(plain8, k))
            CV_Assert((m->type() == CV_8UC3 || m->type() == CV_8UC1) && m->size() == working);
    // The columns the reduction reads, as many runs (of two columns, mostly).
    size_t runColumns = 0;
    for (const auto& [x0, x1] : runs) runColumns += size_t(x1 - x0);
    struct Scratch {
        std::vector<PixelRGB<float>> source, across[2], band, runFloats;
        std::vector<PixelRGB_8> runCodes;
        std::vector<uchar> colour;  // a band's plain copy, for its grey
        int held[2] = {-1, -1};  // the source row in each of `across`
    };
    tbb::enumerable_thread_specific<Scratch> scratch;
    loops::parallelFor(tbb::blocked_range<int>(0, int(pictures.size()) * bands, 1), [&](const tbb::blocked_range<int>& r) {
        Scratch& s = scratch.local();
        for (int task = r.begin(); task != r.end(); ++task) {
            const size_t frame = size_t(task / bands);
            const EightBitPicture& codes = *pictures[frame];
            cv::Mat& work = out[frame];
            const int band = task % bands;
            const int g0 = band * gridRowsPerBand, g1 = grid ? std::min(grid->gridRows(), g0 + gridRowsPerBand) : 0;
            const int d0 = grid ? grid->firstRowOf(g0) : band * perBand;
            const int d1 = grid ? grid->firstRowOf(g1) : std::min(working.height, d0 + perBand);
            // Where the band's rows go.
            cv::Mat dest;
            if (kept(frame)) {
                dest = work.rowRange(d0, d1);
            } else {
                if (s.band.size() < size_t(d1 - d0) * size_t(w)) s.band.resize(size_t(d1 - d0) * size_t(w));
                dest = cv::Mat(d1 - d0, w, CV_32FC3, static_cast<void*>(s.band.data()));
            }
            // What else is made of the band's rows, once they are reduced.
            const auto alsoOfBand = [&] {
                if (ExposureMeansBGR* m = asked(means, frame)) m->fillGridRows(g0, g1, dest.ptr<float>(), dest.step1());
                if (cv::Mat* m = asked(plain8, frame)) {
                    cv::Mat to = m->rowRange(d0, d1);
                    if (m->type() == CV_8UC3) {
                        dest.convertTo(to, CV_8UC3, 255.0, 0.0);
                    } else {
                        if (s.colour.size() < dest.total() * 3) s.colour.resize(dest.total() * 3);
                        cv::Mat colour(dest.rows, dest.cols, CV_8UC3, s.colour.data());
                        dest.convertTo(colour, CV_8UC3, 255.0, 0.0);
                        cv::cvtColor(colour, to, cv::COLOR_BGR2GRAY);
                    }
                    CV_Assert(to.data == m->ptr(d0));
                }
            };
            const auto make = [&](int y, PixelRGB<float>* to) {
                if (allColumns) return codes.rowsToFloat(y, 1, to);
                const PixelRGB_8* from = codes.codes->row(y);
                // The runs' codes side by side, converted in one call and put back in their
                // places: run by run, each was too short for the conversion's eight-pixel steps.
                if (s.runCodes.size() < runColumns) s.runCodes.resize(runColumns), s.runFloats.resize(runColumns);
                size_t at = 0;
                for (const auto& [x0, x1] : runs) {
                    std::memcpy(static_cast<void*>(s.runCodes.data() + at), from + x0, size_t(x1 - x0) * sizeof(PixelRGB_8));
                    at += size_t(x1 - x0);
                }
                if (runColumns > 0) codes.toWorking->applyHere(&s.runCodes[0].r, &s.runFloats[0].r, runColumns);
                at = 0;
                for (const auto& [x0, x1] : runs) {
                    std::memcpy(static_cast<void*>(to + x0), s.runFloats.data() + at, size_t(x1 - x0) * sizeof(PixelRGB<float>));
                    at += size_t(x1 - x0);
                }
            };
            if (!linear) {
                const int k = halving ? 2 : 1, n = k * (d1 - d0);
                if (s.source.size() < size_t(n) * size_t(W)) s.source.resize(size_t(n) * size_t(W));
                for (int i = 0; i < n; ++i) make(k * d0 + i, s.source.data() + size_t(i) * size_t(W));
                const cv::Mat source(n, W, CV_32FC3, static_cast<void*>(s.source.data()));
                uchar* const at = dest.data;
                if (same) source.copyTo(dest);
                else cv::resize(source, dest, cv::Size(w, d1 - d0), 0, 0, cv::INTER_LINEAR);
                CV_Assert(dest.data == at);
                alsoOfBand();
                continue;
            }
            // A pixel more than the rows hold: reduceRow reads and writes a float past them.
            if (s.source.size() < size_t(W) + 1) s.source.resize(size_t(W) + 1);
            for (auto& a : s.across)
                if (a.size() < size_t(w) + 1) a.resize(size_t(w) + 1);
            s.held[0] = s.held[1] = -1;
            // The slot holding source row y reduced across, made now if neither does; the slot
            // of the lower row goes, as the rows read only move down.
            const auto acrossOf = [&](int y) -> const float* {
                for (int i = 0; i < 2; ++i)
                    if (s.held[i] == y) return &s.across[i][0].r;
                const int i = s.held[0] <= s.held[1] ? 0 : 1;
                make(y, s.source.data());
                reduceRow(s.source.data(), columns, plainColumns, s.across[i].data());
                s.held[i] = y;
                return &s.across[i][0].r;
            };
            for (int d = d0; d < d1; ++d) {
                const LinearTaps& t = rows[size_t(d)];
                const float* a = acrossOf(t.first);
                const float* b = acrossOf(t.second);
                blendRows(a, b, t.near, t.far, dest.ptr<float>(d - d0), 3 * w);
            }
            alsoOfBand();
        }
    });
    return out;
}

}  // namespace

cv::Mat reducedFromCodes(const EightBitPicture& codes, cv::Size working, ExposureMeansBGR* means, cv::Mat* plain8,
                         bool keep) {
    return std::move(reducedFramesFromCodes({&codes}, working, {means}, {plain8}, {char(!keep)})[0]);
}

float alignmentScale(Size size) {
    const float shortSide = float(std::min(size.width, size.height));
    if (!(shortSide > 0)) return 1.0f;
    const float working = std::clamp(shortSide * 0.5f, kSmallestWorkingShortSide, kLargestWorkingShortSide);
    return std::min(1.0f, working / shortSide);
}

cv::Point2f intersect_lines(cv::Point2f a, cv::Point2f b, cv::Point2f c, cv::Point2f d) {
    const float t = ((a.x - c.x) * (d.y - c.y) + (c.y - a.y) * (d.x - c.x)) /
                    ((d.x - c.x) * (b.y - a.y) - (d.y - c.y) * (b.x - a.x));
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

Rect auto_crop(SizeF size, const std::vector<cv::Point2f>& p) {
    if (p.size() < 4) return {};
    const cv::Point2f c = ((p[2] + p[3]) + (p[0] + p[1])) * 0.25f;
    const cv::Point2f d1(-size.width / 2, -size.height / 2), d2(size.width / 2, -size.height / 2);
    struct Edge {
        cv::Point2f point, direction;
    };
    const Edge e1{p[0], p[1] - p[0]}, e2{p[1], p[2] - p[1]};
    cv::Point2f nearest(0, 0);
    float best = 1e10f;
    for (const auto& [d, e] : {std::pair{d1, e1}, std::pair{d1, e2}, std::pair{d2, e1}, std::pair{d2, e2}}) {
        const float t = ((c.x - e.point.x) * e.direction.y + (e.point.y - c.y) * e.direction.x) /
                        (e.direction.x * d.y - e.direction.y * d.x);
        const float dist = (t * d.x) * (t * d.x) + (t * d.y) * (t * d.y);
        if (dist < best) {
            best = dist;
            nearest = c + t * d;
        }
    }
    const double dx = std::abs(double(nearest.x) - c.x), dy = std::abs(double(nearest.y) - c.y);
    const long x1 = std::lrintf(float(c.x - dx)), y1 = std::lrintf(float(c.y - dy));
    const long x2 = std::lrintf(float(c.x + dx)), y2 = std::lrintf(float(c.y + dy));
    const long x = std::min(x1, x2), y = std::min(y1, y2);
    return {int(x), int(y), int(std::max(x1, x2) - x), int(std::max(y1, y2) - y)};
}

void matToFrame(const cv::Mat& m, PixelRGB<float>* pixels) {
    CV_Assert(m.type() == CV_32FC3);
    if (m.rows == 0) return;
    loops::parallelFor(tbb::blocked_range<int>(0, m.rows, 1), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            std::memcpy(static_cast<void*>(pixels + size_t(y) * m.cols), m.ptr<float>(y), sizeof(PixelRGB<float>) * size_t(m.cols));
    });
}

void alignFrames(std::vector<hdr_frame_t>& frames, int referenceIndex, bool crop) {
    const int n = int(frames.size());
    if (n == 0 || !frames[0].loaded()) return;
    const int W0 = frames[0].size().width, H0 = frames[0].size().height;
    for (const hdr_frame_t& f : frames) {
        if (!f.loaded() || f.size() != Size(W0, H0)) {
            LogError("[HDR] [Alignment] %s", "Frames differ in size; alignment skipped.");
            return;
        }
    }
    referenceIndex = std::clamp(referenceIndex, 0, n - 1);

    const float scale = alignmentScale({W0, H0});
    LogComment("[HDR] [Alignment] Alignment scale: %f", double(scale));

    std::vector<align_frame_t> records(n);
    const cv::Size working(int(W0 * scale), int(H0 * scale));
    loops::parallelFor(tbb::blocked_range<int>(0, n, 1), [&](const tbb::blocked_range<int>& r) {
        for (int d = r.begin(); d != r.end(); ++d) {
            if (!frames[d].data) continue;
            align_frame_t& rec = records[d];
            // A view, not a copy: six full-size copies of a large bracket would double the merge's
            // memory, and the frame is only read until its warped version replaces it.
            rec.image = cv::Mat(H0, W0, CV_32FC3, static_cast<void*>(frames[d].data->data()));
            // A lone frame is in no pair: nothing reads its reduction.
            if (n == 1) continue;
            cv::resize(rec.image, rec.work, working, 0, 0, cv::INTER_LINEAR);
            rec.means = std::make_unique<ExposureMeansBGR>(rec.work.ptr<float>(), rec.work.cols, rec.work.rows);
        }
    });
    const size_t count = static_cast<size_t>(n);
    // The 8-bit copies of pair i, by its later frame: the earlier frame's exposure-matched, the
    // later frame's plain; their greys, which are all the features are found on, where the
    // frames' means are at hand. Made here, so that they live in this thread's memory rather
    // than in the arenas of the threads that fill them.
    std::vector<cv::Mat> a8(count), b8(count);
    for (size_t i = 1; i < count; ++i) {
        a8[i].allocator = b8[i].allocator = largeBlockMatAllocator();
        a8[i].create(working, CV_8UC1);
        b8[i].create(working, CV_8UC1);
    }
    // Frames held in codes are reduced together, band by band, from floats made a band at a
    // time; their means and plain copies are made of each band as it is reduced.
    std::vector<const EightBitPicture*> coded;
    std::vector<int> codedFrames;
    std::vector<ExposureMeansBGR*> codedMeans;
    std::vector<cv::Mat*> codedPlain;
    std::vector<char> codedDropped, plainMade(count, 0);
    for (int d = 0; d < n; ++d) {
        align_frame_t& rec = records[d];
        rec.width = W0;
        rec.height = H0;
        if (frames[d].data || !frames[d].codes) continue;
        rec.image = cv::Mat(H0, W0, CV_8UC3, const_cast<PixelRGB_8*>(frames[d].codes->codes->data()));
        if (n == 1) continue;
        coded.push_back(frames[d].codes.get());
        codedFrames.push_back(d);
        rec.means = std::make_unique<ExposureMeansBGR>(working.width, working.height);
        codedMeans.push_back(rec.means.get());
        codedPlain.push_back(d > 0 ? &b8[size_t(d)] : nullptr);
        plainMade[size_t(d)] = d > 0;
        // The last frame is only the later frame of its pair, which reads its means and its
        // plain copy: its reduction is not kept.
        codedDropped.push_back(d == n - 1);
    }
    std::vector<cv::Mat> reduced = reducedFramesFromCodes(coded, working, codedMeans, codedPlain, codedDropped);
    for (size_t k = 0; k < codedFrames.size(); ++k) records[size_t(codedFrames[k])].work = std::move(reduced[k]);

    // Pair i (frames i - 1 and i) matches the earlier frame's keypoints, as the pair before
    // left them, against the later frame's. What a pair does to a list is known beforehand:
    // describing drops the points outside the picture (nothing else of a list is read again,
    // as angles are found anew each time), and a pair left with an empty list hands the other
    // on. The later frame of a pair is met there first, in its plain 8-bit copy, so its
    // detection, description and search tree need nothing of the earlier frame and are made
    // while the earlier frame's exposure is matched to it. The earlier frame's lists are then
    // settled in pair order, each pair as soon as its own two tasks and the pairs before it
    // are done, and the pair is matched right away: the first pairs match while the last
    // frames are still being detected, rather than every pair waiting for the slowest frame.
    std::vector<cv::Mat> pairs(size_t(std::max(0, n - 1)));
    if (n > 1) {
        // The first frame is detected in its exposure-matched copy.
        std::vector<std::vector<cv::KeyPoint>> detected(count);
        std::vector<LaterFrame> described(count);
        const cv::Size workSize = working;
        std::vector<std::vector<cv::KeyPoint>> firstIn(count);
        // The first pair's earlier list is the first frame's own detection (no pair before it
        // leaves one): it is described where it is detected, on the same integral image.
        std::vector<cv::KeyPoint> firstDescribed;
        cv::Mat firstDesc;
        // The earlier frame's list of pair i, settled once pairs 1 .. i - 1 are.
        auto settle = [&](int i) {
            auto& earlier = records[i - 1].keypoints;
            auto& later = records[i].keypoints;
            if (earlier.empty()) earlier = i == 1 ? std::move(detected[0]) : GetKeyPointsFromImage(a8[size_t(i)]);
            if (later.empty()) later = std::move(detected[size_t(i)]);
            if (i == 1 && records[0].keypoints.empty()) records[0].keypoints = records[1].keypoints;
            firstIn[size_t(i)] = earlier;
            SURF::keepDescribable(earlier, workSize);
            SURF::keepDescribable(later, workSize);
            if (earlier.empty()) earlier = later;
            else if (later.empty()) later = earlier;
        };
        auto match = [&](int i) {
            if (i == 1) alignDescribedPair(firstDescribed, firstDesc, described[1], pairs[0], scale, W0, H0);
            else alignImagePair(a8[size_t(i)], firstIn[size_t(i)], described[size_t(i)], pairs[size_t(i) - 1], scale, W0, H0);
        };
        std::mutex settling;
        std::vector<int> done(count, 0);  // per pair: how many of its two tasks have finished
        int next = 1;                     // the first pair not settled yet
        // A finished task settles every pair that is ready in order, and matches them.
        auto finished = [&](size_t pair) {
            int from = 0, to = 0;
            {
                const std::lock_guard guard(settling);
                ++done[pair];
                from = next;
                while (next < n && done[size_t(next)] == 2) settle(next++);
                to = next;
            }
            loops::parallelFor(tbb::blocked_range<int>(from, to, 1), [&](const tbb::blocked_range<int>& r) {
                for (int i = r.begin(); i != r.end(); ++i) match(i);
            });
        };
        // Each task is isolated: a thread waiting inside it for its own loops takes no other
        // frame's task meanwhile, which would hold this one (and its pair's matching) up until
        // that one ends. It also keeps the thread that holds the lock, while a list left empty
        // is detected anew in a parallel loop, from taking a task that would ask for the lock.
        loops::parallelFor(tbb::blocked_range<int>(0, 2 * (n - 1), 1), [&](const tbb::blocked_range<int>& r) {
            for (int task = r.begin(); task != r.end(); ++task) tbb::this_task_arena::isolate([&] {
                const size_t i = size_t(task / 2 + 1);
                if (task % 2 == 0) {
                    if (records[i - 1].means && records[i].means)
                        exposureMatchedGrey(records[i - 1].work, *records[i - 1].means, *records[i].means, a8[i]);
                    else
                        exposureMatched8bit(records[i - 1].work, records[i].work, a8[i]);
                    if (i == 1) detectAndDescribeFirstFrame(a8[1], detected[0], firstDescribed, firstDesc);
                } else {
                    if (!plainMade[i]) plain8bit(records[i].work, b8[i]);
                    described[i] = detectAndDescribeLaterFrame(b8[i], detected[i]);
                }
                finished(i);
            });
        });
    }
    for (align_frame_t& rec : records) rec.work.release();
    a8.clear();
    b8.clear();
    // The pairs' scratch idles in the pool, and what they took from the C allocator was freed
    // on several threads, into as many arenas; the warp's new frames should not stack on it.
    // It goes back on a thread of its own, beside the start of the warp, which writes its first
    // new frame's pages for longer than the kernel takes over the scratch; alignment waits for
    // it before it returns.
    const std::future<void> released = std::async(std::launch::async, [] {
        MemoryManager::instance()->clean();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });

    std::vector<cv::Mat> toReference(n);
    RectD common{0, 0, double(records[0].width), double(records[0].height)};
    for (int p = 0; p < n; ++p) {
        cv::Mat t = cv::Mat::eye(3, 3, CV_64F);
        for (int j = std::min(p, referenceIndex) + 1; j <= std::max(p, referenceIndex); ++j) t = t * pairs[j - 1];
        if (p < referenceIndex) t = t.inv(cv::DECOMP_LU);
        toReference[p] = t;

        const double fw = records[p].width, fh = records[p].height;
        const cv::Mat corners = (cv::Mat_<double>(3, 4) << 0, fw, fw, 0, 0, 0, fh, fh, 1, 1, 1, 1);
        const cv::Mat mapped = t * corners;
        std::vector<cv::Point2f> points(4);
        for (int k = 0; k < 4; ++k) {
            const float z = float(mapped.at<double>(2, k));
            points[k] = {float(mapped.at<double>(0, k)) / z, float(mapped.at<double>(1, k)) / z};
        }
        if (crop) {
            const Rect r = auto_crop({float(fw), float(fh)}, points);
            const double x = std::max(common.x, double(r.x)), y = std::max(common.y, double(r.y));
            const double w = std::min(common.x + common.w, double(r.x + r.width)) - x;
            const double h = std::min(common.y + common.h, double(r.y + r.height)) - y;
            common = (w > 0 && h > 0) ? RectD{x, y, w, h} : RectD{};
        } else {
            const cv::Rect r = cv::boundingRect(points);
            const double x = std::min(common.x, double(r.x)), y = std::min(common.y, double(r.y));
            const double w = std::max(common.x + common.w, double(r.x + r.width)) - x;
            const double h = std::max(common.y + common.h, double(r.y + r.height)) - y;
            common = {x, y, w, h};
        }
    }

    const int W = records[0].width, H = records[0].height;
    const bool accepted = common.x >= 0 && common.y >= 0 && common.w <= W && common.h <= H &&
                          common.w >= double(kMinCommonFraction * W) && common.h >= double(kMinCommonFraction * H);
    if (!accepted) common = {0, 0, double(W), double(H)};
    const cv::Size outSize(int(std::ceil(common.w)), int(std::ceil(common.h)));

    // The frame's pixels warped into `out` (floats or codes alike), nearest pixel, zeros outside.
    const auto warp = [&](int i, cv::Mat& out) {
        cv::Mat shift = cv::Mat::eye(3, 3, CV_64F);
        shift.at<double>(0, 2) = -common.x;
        shift.at<double>(1, 2) = -common.y;
        const cv::Mat m = shift * toReference[i];
        int dx = 0, dy = 0;
        if (wholePixelShift(m, dx, dy)) {
            copyShifted(records[i].image, out, dx, dy);
        } else {
            // A plain Mat: a UMat would start OpenCL (and leave its cache behind) for no gain here.
            if (!warpNearest(records[i].image, out, m))
                cv::warpPerspective(records[i].image, out, m, out.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                                    cv::Scalar::all(0));
        }
    };
    for (int i = 0; i < n; ++i) {
        if (!accepted) {
            LogComment("[HDR] [Alignment] %s %i", "Failed to align frame #", i);
            // A frame of its own, as an aligned one would be: callers may share the old pixels.
            // Codes are never written, and stay shared.
            if (frames[i].data) frames[i].data = frames[i].data->copy(Rect());
        } else if (!frames[i].data) {
            // The nearest-pixel warp picks the same source pixels in the codes as in the floats,
            // and code 0 is the floats' 0 (the reader keeps no other codes).
            auto codes = std::make_shared<_ImageData<PixelRGB_8>>(Size{outSize.width, outSize.height},
                                                                  ImageDataColorProfileType_KelvraRGB);
            cv::Mat out(outSize, CV_8UC3, static_cast<void*>(codes->data()));
            warp(i, out);
            CV_Assert(out.data == reinterpret_cast<uchar*>(codes->data()));
            records[i] = align_frame_t();
            frames[i].codes = std::make_shared<const EightBitPicture>(EightBitPicture{codes, frames[i].codes->toWorking});
        } else {
            // Warped straight into the new frame's pixels; the old frame goes right after, so at
            // most one frame more than the brackets is alive.
            auto data = std::make_shared<ImageData>(Size{outSize.width, outSize.height}, frames[i].data->colorProfileType());
            cv::Mat out(outSize, CV_32FC3, static_cast<void*>(data->data()));
            warp(i, out);
            CV_Assert(out.data == reinterpret_cast<uchar*>(data->data()));
            records[i] = align_frame_t();
            frames[i].data = std::move(data);
        }
    }
    released.wait();
}

}  // namespace vexa
