#include <vexa/raw/RawImageDataCFA.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/raw/RawImageDataCFAXTrans.h>

namespace vexa {

RawImageDataCFA::RawImageDataCFA(int w, int h, Rect visible, std::shared_ptr<ImageProcessingStatus> s)
    : RawImageData(w, h, visible, std::move(s)), rawValues(makeLargeArray<uint16_t>(sampleCount(), true)) {}

RawImageDataCFA::~RawImageDataCFA() = default;

std::array<std::array<uint8_t, 6>, 6> RawImageDataCFA::filterPattern() const {
    std::array<std::array<uint8_t, 6>, 6> p{};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) p[size_t(y)][size_t(x)] = uint8_t(filterColor(x, y));
    return p;
}

namespace {

// Where a cell of 2 x 2 samples of a Bayer layout keeps each colour, for the cell's column and
// row parity: its samples numbered 0, 1 along its first row and 2, 3 along its second.
struct BayerCell {
    int red, green0, green1, blue;
};

// Whether the layout repeats every two samples with one red, two greens and one blue in each
// 2 x 2 cell; if so, the cell's places for each parity ([row][column]).
bool bayerCells(const std::array<std::array<uint8_t, 6>, 6>& pattern, BayerCell (&cells)[2][2]) {
    for (size_t y = 0; y < 6; ++y)
        for (size_t x = 0; x < 6; ++x)
            if (pattern[y][x] != pattern[y & 1][x & 1]) return false;
    for (size_t py = 0; py < 2; ++py)
        for (size_t px = 0; px < 2; ++px) {
            const int colours[4] = {pattern[py][px], pattern[py][px ^ 1], pattern[py ^ 1][px], pattern[py ^ 1][px ^ 1]};
            int red = -1, blue = -1, greens[2] = {-1, -1}, nGreens = 0;
            for (int i = 0; i < 4; ++i) {
                if (colours[i] == 0) {
                    if (red >= 0) return false;
                    red = i;
                } else if (colours[i] == 2) {
                    if (blue >= 0) return false;
                    blue = i;
                } else if (colours[i] == 1) {
                    if (nGreens == 2) return false;
                    greens[nGreens++] = i;
                } else {
                    return false;
                }
            }
            if (red < 0 || blue < 0 || nGreens != 2) return false;
            cells[py][px] = {red, greens[0], greens[1], blue};
        }
    return true;
}

// One 2 x 2 Bayer cell in the general loop's arithmetic: whole sums, each colour's mean scaled
// once (a count of one or two), neutral at the largest mean when a sample reached its level.
PixelRGB<float> bayerCell(const uint16_t* row0, const uint16_t* row1, int x0, const BayerCell& cell,
                          const raw_detail::ReducedFrame& f) {
    const uint16_t v[4] = {row0[x0], row0[x0 + 1], row1[x0], row1[x0 + 1]};
    const uint64_t red = v[cell.red], green = uint64_t(v[cell.green0]) + v[cell.green1], blue = v[cell.blue];
    const bool clipped = v[cell.red] >= f.clip[0] || v[cell.green0] >= f.clip[1] || v[cell.green1] >= f.clip[1] ||
                         v[cell.blue] >= f.clip[2];
    float mean[3] = {float(double(red) / (65535.0 * 1.0)) * f.wb[0], float(double(green) / (65535.0 * 2.0)) * f.wb[1],
                     float(double(blue) / (65535.0 * 1.0)) * f.wb[2]};
    if (clipped) mean[0] = mean[1] = mean[2] = std::max({mean[0], mean[1], mean[2]});
    return {mean[0], mean[1], mean[2]};
}

#if defined(__x86_64__)
// float(double(sum) / divisor) * wb for eight whole sums.
[[VX_LANES8]] inline __m256 cellMeans8(__m256i sum, double divisor, float wb) {
    const __m256d d = _mm256_set1_pd(divisor);
    const __m128 lo = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(sum)), d));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(sum, 1)), d));
    return _mm256_mul_ps(_mm256_set_m128(hi, lo), _mm256_set1_ps(wb));
}

// Eight neighbouring 2 x 2 Bayer cells starting at column x0, cell i in lane i, in bayerCell's
// operations (the divisions in double lanes): the same bits.
[[gnu::target("avx2")]] void bayerCells8(const uint16_t* row0, const uint16_t* row1, int x0, const BayerCell& cell,
                                         const raw_detail::ReducedFrame& f, PixelRGB<float>* out) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + x0));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + x0));
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i v[4] = {_mm256_and_si256(a, low), _mm256_srli_epi32(a, 16), _mm256_and_si256(b, low),
                          _mm256_srli_epi32(b, 16)};
    const __m256i red = v[cell.red], blue = v[cell.blue], green = _mm256_add_epi32(v[cell.green0], v[cell.green1]);
    // Below its level in every sample: not clipped (level > sample, exact for any level).
    const __m256i levelR = _mm256_set1_epi32(f.clip[0]), levelG = _mm256_set1_epi32(f.clip[1]),
                  levelB = _mm256_set1_epi32(f.clip[2]);
    const __m256i below = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(levelR, red), _mm256_cmpgt_epi32(levelB, blue)),
        _mm256_and_si256(_mm256_cmpgt_epi32(levelG, v[cell.green0]), _mm256_cmpgt_epi32(levelG, v[cell.green1])));
    const __m256 r = cellMeans8(red, 65535.0 * 1.0, f.wb[0]), g = cellMeans8(green, 65535.0 * 2.0, f.wb[1]),
                 bl = cellMeans8(blue, 65535.0 * 1.0, f.wb[2]);
    // std::max({r, g, b}): a later mean replaces the largest so far only where it is larger.
    __m256 top = lanes8::select(_mm256_cmp_ps(r, g, _CMP_LT_OQ), g, r);
    top = lanes8::select(_mm256_cmp_ps(top, bl, _CMP_LT_OQ), bl, top);
    const __m256 keep = _mm256_castsi256_ps(below);
    lanes8::storeRGB8(reinterpret_cast<float*>(out), lanes8::select(keep, r, top), lanes8::select(keep, g, top),
                      lanes8::select(keep, bl, top));
}
#endif

#if defined(__SSE2__)
// The sums and counts of each colour of an 8-wide block of `rows` rows of a Bayer frame (first
// at an even row and column), sixteen bytes a row; false, with nothing summed, where a sample
// reaches `limit`. The samples are whole numbers, which a double sums exactly in any order: the
// sums of adding them one by one.
bool bayerBlockSums(const uint16_t* first, size_t stride, int rows, uint16_t limit,
                    const std::array<std::array<uint8_t, 6>, 6>& pattern, double (&s)[3], long (&c)[3]) {
    const __m128i level = _mm_set1_epi16(short(limit)), zero = _mm_setzero_si128(), low = _mm_set1_epi32(0xFFFF);
    __m128i sums[2][2] = {{zero, zero}, {zero, zero}};  // [row parity][column parity], four columns a lane
    for (int y = 0; y < rows; ++y) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + size_t(y) * stride));
        // limit - v saturates to 0 where v reaches the limit.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(level, v), zero))) return false;
        sums[y & 1][0] = _mm_add_epi32(sums[y & 1][0], _mm_and_si128(v, low));
        sums[y & 1][1] = _mm_add_epi32(sums[y & 1][1], _mm_srli_epi32(v, 16));
    }
    for (int py = 0; py < 2; ++py)
        for (int px = 0; px < 2; ++px) {
            alignas(16) uint32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums[py][px]);
            const int colour = pattern[size_t(py)][size_t(px)];
            s[colour] += double(uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3]);
            c[colour] += 4 * long((rows + 1 - py) / 2);
        }
    return true;
}
#endif

}  // namespace

void raw_detail::reducedRow(const ReducedFrame& f, const int* columns, int w, int y0, int y1, PixelRGB<float>* out,
                            bool straight) {
    BayerCell cells[2][2];
    const bool bayer = straight && y1 - y0 == 2 && bayerCells(f.pattern, cells);
    const uint16_t* row0 = f.samples + size_t(y0) * size_t(f.width);
    const uint16_t* row1 = row0 + size_t(f.width);
#if defined(__x86_64__)
    const bool lanes = bayer && lanes8::available();
#endif
    for (int ox = 0; ox < w;) {
        const int x0 = columns[ox], x1 = columns[ox + 1];
        if (bayer && x1 - x0 == 2) {
            const BayerCell& cell = cells[y0 & 1][x0 & 1];
#if defined(__x86_64__)
            // Eight cells of two columns each span sixteen; they share the first one's parity.
            if (lanes && ox + 8 <= w && columns[ox + 8] - x0 == 16) {
                bayerCells8(row0, row1, x0, cell, f, out + ox);
                ox += 8;
                continue;
            }
#endif
            out[ox++] = bayerCell(row0, row1, x0, cell, f);
            continue;
        }
        const int k0 = x0 % 6;
        // Whole sample values summed per colour, scaled once per cell.
        uint64_t sum[3] = {0, 0, 0};
        int count[3] = {0, 0, 0};
        bool clipped = false;
        for (int y = y0; y < y1; ++y) {
            const uint16_t* row = f.samples + size_t(y) * size_t(f.width);
            const auto& colours = f.pattern[size_t(y % 6)];
            for (int x = x0, k = k0; x < x1; ++x, k = k == 5 ? 0 : k + 1) {
                const int c = colours[size_t(k)];
                const uint16_t v = row[x];
                sum[c] += v;
                ++count[c];
                clipped |= v >= f.clip[c];
            }
        }
        float mean[3];
        for (int c = 0; c < 3; ++c)
            mean[c] = count[c] > 0 ? float(double(sum[c]) / (65535.0 * double(count[c]))) * f.wb[c] : 0.0f;
        if (clipped) mean[0] = mean[1] = mean[2] = std::max({mean[0], mean[1], mean[2]});
        out[ox++] = {mean[0], mean[1], mean[2]};
    }
}

void RawImageDataCFA::renderDownsampledFast(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed,
                                            float wbGreen, float wbBlue, float, std::shared_ptr<CamerasProfiles::profile_t>) {
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || int64_t(rect.x) + rect.width > width ||
        int64_t(rect.y) + rect.height > height)
        throw std::runtime_error("getPixelsFromArea: incorrect area");
    if (!image) return;
    const std::array<float, 3> white = clippedWhite();
    raw_detail::ReducedFrame frame{rawValues.get(), width, filterPattern(), {}, {wbRed, wbGreen, wbBlue}};
    // A level of 0 means nothing was measured as clipped: such a channel never clips.
    for (int c = 0; c < 3; ++c)
        frame.clip[c] = white[size_t(c)] > 0.0f ? int(std::lround(double(white[size_t(c)]) * 65535.0)) : 65536;
    const int w = image->width(), h = image->height();
    if (w <= 0) return;
    // The cells' first columns, the same on every row: two 64-bit divisions a cell and row were
    // a good part of the reduced render's time.
    std::vector<int> columns(size_t(w) + 1);
    for (int ox = 0; ox <= w; ++ox) columns[size_t(ox)] = rect.x + int(int64_t(ox) * rect.width / w);
    forEachRow(h, [&](int oy) {
        const int y0 = rect.y + int(int64_t(oy) * rect.height / h), y1 = rect.y + int(int64_t(oy + 1) * rect.height / h);
        raw_detail::reducedRow(frame, columns.data(), w, y0, y1, image->row(oy));
        throwIfCancelled();
    });
}

std::optional<std::array<float, 3>> RawImageDataCFA::greyWorldMultipliers(bool straight) const {
    const size_t n = sampleCount();
    if (n == 0) return std::nullopt;
    // Sensors saturate a little below their nominal white (a D30 at 94 %): near the largest
    // sample of the frame counts as clipped.
    const uint16_t top = *std::max_element(rawValues.get(), rawValues.get() + n);
    const uint16_t limit = uint16_t(0.95f * float(top));
    const auto pattern = filterPattern();
    BayerCell cells[2][2];
    const bool bayer = straight && bayerCells(pattern, cells);
    const int blocksDown = (height + 7) / 8;
    std::vector<std::array<double, 3>> rowSums(size_t(blocksDown), std::array<double, 3>{});
    std::vector<std::array<long, 3>> rowCounts(size_t(blocksDown), std::array<long, 3>{});
    forEachRow(blocksDown, [&](int by) {
        std::array<double, 3> sums{};
        std::array<long, 3> counts{};
        const int y0 = by * 8, y1 = std::min(height, y0 + 8);
        for (int x0 = 0; x0 < width; x0 += 8) {
            const int x1 = std::min(width, x0 + 8);
            double s[3] = {0, 0, 0};
            long c[3] = {0, 0, 0};
#if defined(__SSE2__)
            if (bayer && x1 - x0 == 8) {
                if (!bayerBlockSums(rawValues.get() + size_t(y0) * size_t(width) + size_t(x0), size_t(width), y1 - y0, limit,
                                    pattern, s, c))
                    continue;
            } else
#endif
            {
                bool clipped = false;
                for (int y = y0; y < y1 && !clipped; ++y) {
                    const uint16_t* row = rawValues.get() + size_t(y) * size_t(width);
                    for (int x = x0; x < x1; ++x) {
                        if (row[x] >= limit) {
                            clipped = true;
                            break;
                        }
                        const int k = pattern[size_t(y % 6)][size_t(x % 6)];
                        s[k] += row[x];
                        ++c[k];
                    }
                }
                if (clipped) continue;
            }
            for (size_t k = 0; k < 3; ++k) {
                sums[k] += s[k];
                counts[k] += c[k];
            }
        }
        rowSums[size_t(by)] = sums;
        rowCounts[size_t(by)] = counts;
    });
    double sum[3] = {0, 0, 0};
    double count[3] = {0, 0, 0};
    for (size_t b = 0; b < rowSums.size(); ++b)
        for (size_t k = 0; k < 3; ++k) {
            sum[k] += rowSums[b][k];
            count[k] += double(rowCounts[b][k]);
        }
    std::array<float, 3> multipliers{};
    for (size_t k = 0; k < 3; ++k) {
        if (!(sum[k] > 0)) return std::nullopt;
        multipliers[k] = float(count[k] / sum[k]);
    }
    return multipliers;
}

void RawImageDataCFA::greenEquilibrateGlobal() {
    if (height < 13) return;
    auto firstGreen = [&](int y) { return (filterColor(6, y) & 1) ? 6 : 7; };
    double sum[2] = {0, 0};
    long count[2] = {0, 0};
    for (int y = 6; y <= height - 7; ++y) {
        const uint16_t* row = rawValues.get() + size_t(y) * size_t(width);
        double s = 0;
        for (int x = firstGreen(y); x < width - 6; x += 2) s += double(float(row[x]) / 65535.0f);
        sum[y & 1] += s;
        count[y & 1] += (width - 12 + (filterColor(6, y) & 1)) / 2;
    }
    double mean[2];
    for (int k = 0; k < 2; ++k) mean[k] = (sum[k] == 0.0 || count[k] == 0) ? 1.0 : sum[k] / double(count[k]);
    for (int y = 6; y <= height - 7; ++y) {
        const double gain = (mean[0] + mean[1]) * 0.5 / mean[y & 1];
        uint16_t* row = rawValues.get() + size_t(y) * size_t(width);
        for (int x = firstGreen(y); x < width - 6; x += 2) row[x] = uint16_t(std::clamp(std::trunc(row[x] * gain), 0.0, 65535.0));
    }
}

RawImageDataCFAXTrans::RawImageDataCFAXTrans(int w, int h, Rect visible, const char (*p)[6],
                                             std::shared_ptr<ImageProcessingStatus> s)
    : RawImageDataCFA(w, h, visible, std::move(s)) {
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            if (p[r][c] < 0 || p[r][c] > 2) throw std::invalid_argument("X-Trans pattern holds a colour other than 0, 1 or 2");
            pattern[r][c] = p[r][c];
        }
}

}  // namespace vexa
