// The clip mask, the clip levels and the clipped-highlight finishing of the sensor containers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>


#include <vexa/core/PixelTypes.h>
#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/MedianFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/raw/RawImageDataCFA.h>
#include <vexa/raw/RawImageDataRGB.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

constexpr int kGridSide = 512;
constexpr int kMedianRadius = 3;

// The 7 x 7 median with edges repeated, for grids too small for ctmf.
void smallMedian(const uint8_t* src, uint8_t* dst, int w, int h) {
    uint8_t window[49];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int n = 0;
            for (int j = -kMedianRadius; j <= kMedianRadius; ++j)
                for (int i = -kMedianRadius; i <= kMedianRadius; ++i)
                    window[n++] = src[size_t(std::clamp(y + j, 0, h - 1)) * size_t(w) + size_t(std::clamp(x + i, 0, w - 1))];
            std::nth_element(window, window + 24, window + 49);
            dst[size_t(y) * size_t(w) + size_t(x)] = window[24];
        }
}

// The first sensor row or column that falls into grid cell `cell` of `cells` over `side`.
int firstOfCell(int cell, int cells, int side) { return int((int64_t(cell) * side + cells - 1) / cells); }

// A fresh, empty clip mask of `count` samples; with no samples there are no clip levels either.
bool startClipMask(RawImageData& raw, size_t count) {
    raw.clipMask.reset();
    raw.clipMask = std::make_unique<RawImageData::_masked_t[]>(count);
    if (count == 0) {
        raw.setClippedWhite({0.0f, 0.0f, 0.0f});
        return false;
    }
    return true;
}

// Per-channel sensor maxima over a grid of at most kGridSide cells a side: three planes of n.
struct MaximaGrid {
    MaximaGrid(int width, int height)
        : dw(std::min(width, kGridSide)), dh(std::min(height, kGridSide)), n(size_t(dw) * size_t(dh)), maxima(3 * n, 0) {}

    // The cell of sensor column x within its grid row.
    size_t column(int x, int width) const { return size_t(int64_t(x) * dw / width); }
    // Hands addRow(y, cells) every sensor row with the first cell of its grid row. Whole grid
    // rows per task, so that no two tasks update one cell.
    template <typename AddRow>
    void fill(int height, AddRow&& addRow) {
        forEachRow(dh, [&](int j) {
            uint8_t* cells = maxima.data() + size_t(j) * size_t(dw);
            for (int y = firstOfCell(j, dh, height), end = firstOfCell(j + 1, dh, height); y < end; ++y) addRow(y, cells);
        });
    }

    const int dw, dh;
    const size_t n;
    std::vector<uint8_t> maxima;
};

}  // namespace

std::array<int, 3> RawImageData::medianWhites(const std::vector<uint8_t>& maxima, int dw, int dh) const {
    const size_t n = size_t(dw) * size_t(dh);
    std::vector<uint8_t> medians(3 * n, 0);
    const int side = 2 * kMedianRadius + 1;
    for (int c = 0; c < 3; ++c) {
        if (dw >= side && dh >= side) ctmf(maxima.data() + c * n, medians.data() + c * n, dw, dh, dw, dw, kMedianRadius, 1, 0x80000);
        else smallMedian(maxima.data() + c * n, medians.data() + c * n, dw, dh);
        throwIfCancelled();
    }
    std::array<int, 3> best{0, 0, 0};
    for (int j = 0; j < dh; ++j) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t* row = medians.data() + c * n + size_t(j) * size_t(dw);
            best[size_t(c)] = std::max<int>(best[size_t(c)], *std::max_element(row, row + dw));
        }
        throwIfCancelled();
    }
    return best;
}

void RawImageData::spreadClipColours() {
    const size_t n = sampleCount();
    if (n == 0) return;
    ManagedBuffer<_masked_t> scratch(n);
    for (int pass = 0; pass < 3; ++pass) {
        std::memcpy(scratch.data(), clipMask.get(), n);
        forEachRow(height, [&](int y) {
            const _masked_t* rows[3];
            for (int k = 0; k < 3; ++k) rows[k] = scratch.data() + size_t(std::clamp(y + k - 1, 0, height - 1)) * size_t(width);
            _masked_t* out = clipMask.get() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                const int l = std::max(x - 1, 0), r = std::min(x + 1, width - 1);
                _masked_t bits = 0;
                for (const _masked_t* row : rows) bits |= row[l] | row[x] | row[r];
                out[x] |= bits & (kRedNear | kGreenNear | kBlueNear);
            }
            throwIfCancelled();
        });
    }
}

void RawImageDataCFA::extractClippedWhitesMask(float factor) {
    if (!startClipMask(*this, sampleCount())) return;
    MaximaGrid grid(width, height);
    const auto pattern = filterPattern();
    grid.fill(height, [&](int y, uint8_t* cells) {
        const uint16_t* row = rawValues.get() + size_t(y) * size_t(width);
        const auto& colours = pattern[size_t(y % 6)];
        for (int x = 0; x < width; ++x) {
            uint8_t& cell = cells[colours[size_t(x % 6)] * grid.n + grid.column(x, width)];
            cell = std::max(cell, uint8_t(row[x] >> 8));
        }
        throwIfCancelled();
    });
    const std::array<int, 3> medianMax = medianWhites(grid.maxima, grid.dw, grid.dh);
    int threshold[3];
    std::array<float, 3> white{};
    for (int c = 0; c < 3; ++c) {
        // In single precision, so that 65280 * 0.95 gives 62016.
        threshold[c] = int(float(256 * medianMax[size_t(c)]) * factor);
        white[size_t(c)] = float(threshold[c]) / 65535.0f;
    }
    setClippedWhite(white);
    forEachRow(height, [&](int y) {
        const uint16_t* row = rawValues.get() + size_t(y) * size_t(width);
        _masked_t* out = clipMask.get() + size_t(y) * size_t(width);
        const auto& colours = pattern[size_t(y % 6)];
        for (int x = 0; x < width; ++x) {
            const int c = colours[size_t(x % 6)];
            // A level of 0 (nothing bright enough to measure) clips nothing.
            out[x] = threshold[c] > 0 && row[x] >= threshold[c] ? _masked_t(kClipped | (1 << c)) : 0;
        }
        throwIfCancelled();
    });
    spreadClipColours();
}

void RawImageDataRGB::extractClippedWhitesMask(float factor) {
    if (!startClipMask(*this, sampleCount())) return;
    MaximaGrid grid(width, height);
    const size_t n = grid.n;
    auto quantised = [](float v) { return uint8_t((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f); };
    grid.fill(height, [&](int y, uint8_t* cells) {
        const PixelRGB<float>* row = pixels.get() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const size_t i = grid.column(x, width);
            cells[i] = std::max(cells[i], quantised(row[x].r));
            cells[n + i] = std::max(cells[n + i], quantised(row[x].g));
            cells[2 * n + i] = std::max(cells[2 * n + i], quantised(row[x].b));
        }
        throwIfCancelled();
    });
    const std::array<int, 3> medianMax = medianWhites(grid.maxima, grid.dw, grid.dh);
    std::array<float, 3> threshold{};
    for (int c = 0; c < 3; ++c) threshold[size_t(c)] = float(medianMax[size_t(c)]) / 255.0f * factor;
    setClippedWhite(threshold);
    char line[96];
    std::snprintf(line, sizeof line, "maxR %f maxG %f maxB %f\n", double(threshold[0]), double(threshold[1]), double(threshold[2]));
    zaze::cout << line;
    forEachRow(height, [&](int y) {
        const PixelRGB<float>* row = pixels.get() + size_t(y) * size_t(width);
        _masked_t* out = clipMask.get() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            _masked_t m = 0;
            if (threshold[0] > 0.0f && row[x].r >= threshold[0]) m |= kClipped | kRedNear;
            if (threshold[1] > 0.0f && row[x].g >= threshold[1]) m |= kClipped | kGreenNear;
            if (threshold[2] > 0.0f && row[x].b >= threshold[2]) m |= kClipped | kBlueNear;
            out[x] = m;
        }
        throwIfCancelled();
    });
    spreadClipColours();
}

void RawImageData::finishClippedHighlights(PixelRGB<float>* image, const PixelRGB<float>* before, float wbRed,
                                           float wbGreen, float wbBlue, bool checkCancel) {
    if (!clipMask || !image || !before) return;
    struct Sums {
        double r = 0, g = 0, b = 0;
        long count = 0;
    };
    // Per-row sums joined in row order: the mean does not depend on the thread count.
    std::vector<Sums> rows(size_t(std::max(height, 0)));
    forEachRow(height, [&](int y) {
        Sums s;
        PixelRGB<float>* f = image + size_t(y) * size_t(width);
        const PixelRGB<float>* c = before + size_t(y) * size_t(width);
        const _masked_t* m = clipMask.get() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            PixelRGB<float>& p = f[x];
            if ((m[x] & kFullyClipped) == kFullyClipped) {
                s.r += p.r;
                s.g += p.g;
                s.b += p.b;
                ++s.count;
            }
            const float t = std::min(std::max(3.0f * std::fabs(p.g - c[x].g), 0.0f), 1.0f) * p.r;
            const float Y = luma(p.r, p.g, p.b);
            p.r += t * (Y - p.r);
            p.g += t * (Y - p.g);
            p.b += t * (Y - p.b);
        }
        rows[size_t(y)] = s;
        if (checkCancel) throwIfCancelled();
    });
    Sums total;
    for (const Sums& s : rows) {
        total.r += s.r;
        total.g += s.g;
        total.b += s.b;
        total.count += s.count;
    }
    const double k = total.count > 0 ? 1.0 / double(total.count) : 1.0;
    auto level = [&](double sum, float wb) { return wb != 0.0f ? float(sum * k / double(wb)) : 0.0f; };
    setClippedWhite({level(total.r, wbRed), level(total.g, wbGreen), level(total.b, wbBlue)});
}

void RawImageData::neutraliseClipped(PixelRGB<float>* image, const _masked_t* mask, int width, int height,
                                     const std::array<float, 3>& clip, const std::shared_ptr<ImageProcessingStatus>& status) {
    if (!image || !mask || width <= 0 || height <= 0) return;
    float inverse[3];
    float top = 0.0f;
    for (int c = 0; c < 3; ++c) {
        inverse[c] = clip[size_t(c)] > 0.0f ? 1.0f / clip[size_t(c)] : 0.0f;
        top = std::max(top, clip[size_t(c)]);
    }
    if (!(top > 0.0f)) return;
    // The blend starts this far below the clip level: demosaicing spreads a clipped edge over a
    // few pixels, and a rim that fades in does not show where the sensor gave out.
    constexpr float kStart = 0.95f;
    forEachRow(height, [&](int y) {
        PixelRGB<float>* row = image + size_t(y) * size_t(width);
        const _masked_t* m = mask + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            if (!(m[x] & (kRedNear | kGreenNear | kBlueNear))) continue;
            PixelRGB<float>& p = row[x];
            const float u = std::max({p.r * inverse[0], p.g * inverse[1], p.b * inverse[2]});
            if (!(u > kStart)) continue;
            const float s = std::min((u - kStart) / (1.0f - kStart), 1.0f);
            const float t = s * s * (3.0f - 2.0f * s);
            // Past the highest clip level nothing is known: the green that recovery rebuilt
            // there varies patch by patch and would show as blotches in the white.
            const float grey = std::min(std::max({p.r, p.g, p.b}), top);
            p = {p.r + t * (grey - p.r), p.g + t * (grey - p.g), p.b + t * (grey - p.b)};
        }
        ImageProcessingStatus::throwIfCancelled(status.get());
    });
}

RawImageDataRGB::RawImageDataRGB(int w, int h, Rect visible, std::shared_ptr<ImageProcessingStatus> s)
    : RawImageData(w, h, visible, std::move(s)), pixels(std::make_unique<PixelRGB<float>[]>(sampleCount())) {}

RawImageDataRGB::~RawImageDataRGB() = default;

}  // namespace vexa
