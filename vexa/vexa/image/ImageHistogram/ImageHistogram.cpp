/*
 * Counts an image's clamped pixels into 256 bins for each of four channels, then draws those
 * counts as bar charts. calculateHistogram comes first: it fills _bins and keeps the image in
 * _source, and both chart methods depend on the two. Each chart method has bars() turn the counts
 * into one top row per column and channel, then paints pixel by pixel by asking covers(). The
 * float chart adds fixed colours, the 8-bit one uses the caller's. When bars() refuses, the charts
 * come back empty.
 */
#include <vexa/image/ImageHistogram/ImageHistogram.h>

#include <algorithm>
#include <array>

#include <vexa/core/ChannelSteps.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

inline float clamp01(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }  // NaN to 0
// Needs v in 0..1, which clamp01 ensures. The product is truncated, so 0.5 lands in bin 127 and
// only exactly 1 reaches bin 255.
inline int binOf(float v) { return int(v * 255.0f); }

struct Rgb8 {
    int r = 0, g = 0, b = 0;
};

Rgb8 saturatedAdd(Rgb8 a, Rgb8 b) { return {std::min(a.r + b.r, 255), std::min(a.g + b.g, 255), std::min(a.b + b.b, 255)}; }
// Clamping here keeps a caller's component of 300 at 255; without it the later cast to unsigned
// char would wrap round.
Rgb8 toRgb8(const HistogramColors::Color& c) { return {std::clamp(c.r, 0, 255), std::clamp(c.g, 0, 255), std::clamp(c.b, 0, 255)}; }

}  // namespace

// For every column and channel, the first row that belongs to the bar (height when absent).
struct ImageHistogram::Bars {
    int width = 0, height = 0;
    std::vector<std::array<int64_t, kChannelCount>> tops;
    // Rows count down from the chart's upper edge, so in a height of 100 a top of 75 covers rows
    // 75 to 99. A negative top covers the whole column. Column and channel are not range-checked.
    bool covers(int column, int row, int channel) const { return row >= tops[size_t(column)][size_t(channel)]; }
};

void ImageHistogram::calculateHistogram(ImageDataPtrConst image) {
    if (!image) {
        writeDiagnostic("empty data");
        return;
    }
    // Kept after the count because bars() takes its clipping limit from the image's pixel count.
    _source = image;
    if (image->area() == 0) {
        writeDiagnostic("image size is zero");
        return;
    }
    // Starts again from zero, so repeated calls do not add up.
    _bins.assign(size_t(kBinCount) * kChannelCount, 0);
    if (!image->data()) {
        writeDiagnostic("empty image data");
        return;
    }
    const PixelRGB<float>* p = image->data();
    for (int64_t i = 0, n = image->area(); i < n; ++i) {
        const float r = clamp01(p[i].r), g = clamp01(p[i].g), b = clamp01(p[i].b);
        const float l = (0.7152f * g + 0.2126f * r) + 0.0722f * b;
        ++_bins[size_t(binOf(r)) * 4 + 0];
        ++_bins[size_t(binOf(g)) * 4 + 1];
        ++_bins[size_t(binOf(b)) * 4 + 2];
        // The weights sum to 1 and the channels are clamped, so l stays within 0..1 apart from
        // rounding; the min keeps the index in the last bin whatever the rounding does.
        ++_bins[size_t(std::min(binOf(l), kBinCount - 1)) * 4 + 3];
    }
}

uint64_t ImageHistogram::count(int bin, int channel) const {
    if (_bins.empty() || bin < 0 || bin >= kBinCount || channel < 0 || channel >= kChannelCount) return 0;
    return _bins[size_t(bin) * 4 + size_t(channel)];
}

bool ImageHistogram::bars(Size size, Bars& out) const {
    if (!_source || _bins.empty()) {
        writeDiagnostic("empty image data");
        return false;
    }
    // With fewer than 40 pixels the integer division for cap below would give 0 and every peak
    // would vanish.
    if (_source->area() < 40) {
        writeDiagnostic("image size is zero");
        return false;
    }
    if (size.width <= 0 || size.height <= 0) {
        writeDiagnostic("sizeHistogram is zero");
        return false;
    }
    const uint64_t cap = uint64_t(_source->area()) / 40;
    std::array<uint64_t, kChannelCount> peak{};
    // Each channel is scaled to its own peak, so bar heights are not comparable between channels.
    // For 1,000,000 pixels cap is 25,000, and a fuller bin counts as that much for the peak.
    for (int c = 0; c < kChannelCount; ++c) {
        for (int b = 0; b < kBinCount; ++b) peak[size_t(c)] = std::max(peak[size_t(c)], _bins[size_t(b) * 4 + size_t(c)]);
        peak[size_t(c)] = std::min(peak[size_t(c)], cap);
    }
    out.width = size.width;
    out.height = size.height;
    out.tops.assign(size_t(size.width), {});
    // Columns sample bins and do not sum them: at width 512 two neighbouring columns show one bin,
    // at width 128 every second bin is skipped. The min below holds the last column inside the
    // table.
    const float columnToBin = (1.0f / float(size.width)) * 256.0f;
    for (int i = 0; i < size.width; ++i) {
        const int bin = std::min(int(float(i) * columnToBin), kBinCount - 1);
        for (int c = 0; c < kChannelCount; ++c) {
            int64_t top = size.height;
            if (peak[size_t(c)] != 0) {
                // With height 128 and peak 256 the scale is 0.5, so a count of 64 gives top 96. A
                // clipped bin of 1024 gives -384, which covers() treats as a full column, so no
                // clamp is needed.
                const float scale = (1.0f / float(peak[size_t(c)])) * float(size.height);
                top = int64_t(size.height) - int64_t(float(_bins[size_t(bin) * 4 + size_t(c)]) * scale);
            }
            out.tops[size_t(i)][size_t(c)] = top;
        }
    }
    return true;
}

ImagePtr ImageHistogram::getImageHistogram(HistogramTypeEnum type, Size size) const {
    Bars b;
    if (!bars(size, b)) return {};
    static constexpr Rgb8 kColours[kChannelCount] = {{187, 52, 52}, {27, 167, 58}, {31, 79, 151}, {145, 145, 145}};
    auto chart = std::make_shared<ImageData>(size, ImageDataColorProfileType_sRGB);
    constexpr float k = kOneOver255;
    for (int j = 0; j < size.height; ++j) {
        PixelRGB<float>* row = chart->row(j);
        for (int i = 0; i < size.width; ++i) {
            // Starts black and adds the colour of each selected channel whose bar reaches this
            // row. Channels 0 and 1 together give (214, 219, 110); all four saturate to white.
            Rgb8 colour;
            for (int c = 0; c < kChannelCount; ++c)
                if ((int(type) & (1 << c)) && b.covers(i, j, c)) colour = saturatedAdd(colour, kColours[c]);
            row[i] = {float(colour.r) * k, float(colour.g) * k, float(colour.b) * k};
        }
    }
    auto metadata = std::make_shared<ImageMetadata>(QuarnelExifData(), std::shared_ptr<const Exiv2::ExifData>());
    return std::make_shared<Image>(std::make_shared<const ImageSource>(chart, metadata));
}

std::shared_ptr<_ImageData<PixelRGB_8>> ImageHistogram::getImageHistogram(HistogramTypeEnum type, Size size,
                                                                           std::shared_ptr<HistogramColors> colors,
                                                                           bool singleColor) const {
    Bars b;
    if (!bars(size, b)) return {};
    if (!colors) {
        writeDiagnostic("no histogram colours");
        return {};
    }
    const Rgb8 background = toRgb8(colors->background);
    // With singleColor set, overlapping bars still add up in the combined chart: a component of
    // 100 becomes 200 under two channels and 255 under three.
    const Rgb8 channel[kChannelCount] = {
        toRgb8(singleColor ? colors->single : colors->red), toRgb8(singleColor ? colors->single : colors->green),
        toRgb8(singleColor ? colors->single : colors->blue), toRgb8(singleColor ? colors->single : colors->luminance)};
    // Stays -1 unless type equals one of the four values exactly; 9, for instance, is not split
    // into bits and gives the combined chart without luminance.
    int only = -1;
    switch (type) {
    case HistogramType_Red: only = 0; break;
    case HistogramType_Green: only = 1; break;
    case HistogramType_Blue: only = 2; break;
    case HistogramType_Luminance: only = 3; break;
    default: break;
    }
    auto chart = std::make_shared<_ImageData<PixelRGB_8>>(size, ImageDataColorProfileType_sRGB);
    for (int j = 0; j < size.height; ++j) {
        PixelRGB_8* row = chart->row(j);
        for (int i = 0; i < size.width; ++i) {
            Rgb8 colour;
            if (only >= 0) {
                colour = b.covers(i, j, only) ? channel[only] : background;
            } else {
                for (int c = 0; c < 3; ++c)
                    if (b.covers(i, j, c)) colour = saturatedAdd(colour, channel[c]);
            }
            if (colour.r == 0 && colour.b == 0) colour = background;
            row[i] = {static_cast<unsigned char>(colour.r), static_cast<unsigned char>(colour.g),
                      static_cast<unsigned char>(colour.b)};
        }
    }
    return chart;
}

}  // namespace vexa
