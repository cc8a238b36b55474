#include <vexa/raw/RawImageDataCFA.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/PixelLoops.h>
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

void RawImageDataCFA::renderDownsampledFast(Rect rect, _ImageData<PixelRGB<float>>* image, float wbRed,
                                            float wbGreen, float wbBlue, float, std::shared_ptr<CamerasProfiles::profile_t>) {
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || int64_t(rect.x) + rect.width > width ||
        int64_t(rect.y) + rect.height > height)
        throw std::runtime_error("getPixelsFromArea: incorrect area");
    if (!image) return;
    const std::array<float, 3> white = clippedWhite();
    // A level of 0 means nothing was measured as clipped: such a channel never clips.
    int thr[3];
    for (int c = 0; c < 3; ++c) thr[c] = white[size_t(c)] > 0.0f ? int(std::lround(double(white[size_t(c)]) * 65535.0)) : 65536;
    const float wb[3] = {wbRed, wbGreen, wbBlue};
    const auto pattern = filterPattern();
    const int w = image->width(), h = image->height();
    if (w <= 0) return;
    // The cells' first columns and the colour phase of each, the same on every row: two 64-bit
    // divisions a cell and row were a good part of the reduced render's time.
    std::vector<int> columns(size_t(w) + 1);
    std::vector<uint8_t> phases(static_cast<size_t>(w));
    for (int ox = 0; ox <= w; ++ox) columns[size_t(ox)] = rect.x + int(int64_t(ox) * rect.width / w);
    for (int ox = 0; ox < w; ++ox) phases[size_t(ox)] = uint8_t(columns[size_t(ox)] % 6);
    forEachRow(h, [&](int oy) {
        const int y0 = rect.y + int(int64_t(oy) * rect.height / h), y1 = rect.y + int(int64_t(oy + 1) * rect.height / h);
        PixelRGB<float>* out = image->row(oy);
        for (int ox = 0; ox < w; ++ox) {
            const int x0 = columns[size_t(ox)], x1 = columns[size_t(ox) + 1], k0 = phases[size_t(ox)];
            // Whole sample values summed per colour, scaled once per cell.
            uint64_t sum[3] = {0, 0, 0};
            int count[3] = {0, 0, 0};
            bool clipped = false;
            for (int y = y0; y < y1; ++y) {
                const uint16_t* row = rawValues.get() + size_t(y) * size_t(width);
                const auto& colours = pattern[size_t(y % 6)];
                for (int x = x0, k = k0; x < x1; ++x, k = k == 5 ? 0 : k + 1) {
                    const int c = colours[size_t(k)];
                    const uint16_t v = row[x];
                    sum[c] += v;
                    ++count[c];
                    clipped |= v >= thr[c];
                }
            }
            float mean[3];
            for (int c = 0; c < 3; ++c)
                mean[c] = count[c] > 0 ? float(double(sum[c]) / (65535.0 * double(count[c]))) * wb[c] : 0.0f;
            if (clipped) mean[0] = mean[1] = mean[2] = std::max({mean[0], mean[1], mean[2]});
            out[ox] = {mean[0], mean[1], mean[2]};
        }
        throwIfCancelled();
    });
}

std::optional<std::array<float, 3>> RawImageDataCFA::greyWorldMultipliers() const {
    const size_t n = sampleCount();
    if (n == 0) return std::nullopt;
    // Sensors saturate a little below their nominal white (a D30 at 94 %): near the largest
    // sample of the frame counts as clipped.
    const uint16_t top = *std::max_element(rawValues.get(), rawValues.get() + n);
    const uint16_t limit = uint16_t(0.95f * float(top));
    const auto pattern = filterPattern();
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
