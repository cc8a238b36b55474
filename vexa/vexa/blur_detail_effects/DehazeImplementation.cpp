/*
 * Estimates how much haze lies over each part of a picture and removes it. readSettings has to
 * fill the tuning fields first, since the other steps read them. patchGrid cuts the picture into
 * square cells, calculatePatchesData finds the channel minima of each cell, and
 * calculateTransmission combines these with the haze colour from calculateAirlightVector into a
 * map of how much light got through. regularizeTransmission fits that blocky map to the edges of a
 * guide picture, and recoverSceneRadiance uses it to undo the haze. The patch and transmission
 * steps must be given the same grid.
 */
#include <vexa/blur_detail_effects/DehazeImplementation.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <tuple>

#include <nlohmann/json.hpp>

#include <vexa/core/Diagnostics.h>
#include <vexa/io/imageio/ImageReaderMac.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/Files/SafeWrite.h>
#include <vexa/utils/Settings/TuningTree.h>

namespace vexa {

namespace {

// The first snprintf only measures and the second writes, so a long directory is not cut off. The
// pattern must take a string and two ints in that order. A failed measurement ends as an empty
// string.
std::string formatPath(const char* pattern, const std::string& dir, int w, int h) {
    const int n = std::snprintf(nullptr, 0, pattern, dir.c_str(), w, h);
    std::string s(size_t(std::max(n, 0)) + 1, '\0');
    std::snprintf(s.data(), s.size(), pattern, dir.c_str(), w, h);
    s.resize(size_t(std::max(n, 0)));
    return s;
}

// Keeps the `limit` greatest keys seen in a min-heap; a key replaces the lowest only when
// strictly greater.
template <typename Key>
class BoundedHeap {
public:
    explicit BoundedHeap(size_t limit) : limit_(limit) { heap_.reserve(limit); }
    void offer(const Key& k, const PixelRGB<float>& p) {
        // With a limit of 0 the heap stays empty, and front() below would have no element to read.
        if (limit_ == 0) return;
        if (heap_.size() < limit_) {
            heap_.emplace_back(k, p);
            std::push_heap(heap_.begin(), heap_.end(), greater);
        } else if (k > heap_.front().first) {
            std::pop_heap(heap_.begin(), heap_.end(), greater);
            heap_.back() = {k, p};
            std::push_heap(heap_.begin(), heap_.end(), greater);
        }
    }
    // Ascending key order.
    std::vector<PixelRGB<float>> ascending() {
        std::sort(heap_.begin(), heap_.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
        std::vector<PixelRGB<float>> out;
        out.reserve(heap_.size());
        for (const Entry& e : heap_) out.push_back(e.second);
        return out;
    }

private:
    using Entry = std::pair<Key, PixelRGB<float>>;
    // The standard heap calls keep the entry that sorts last at the front, so this reversed
    // comparison puts the lowest key there, ready to be replaced.
    static bool greater(const Entry& a, const Entry& b) { return a.first > b.first; }
    size_t limit_;
    std::vector<Entry> heap_;
};

using DarkKey = std::tuple<float, float, float, float>;

}  // namespace

// Scales a cap of 4800 patches: 0.5 allows 2400, and 0 falls back to 1. The negated test also
// catches NaN, and the upper limit comes before the cast because converting a double that does not
// fit int64_t is undefined.
int64_t dehazeMaxPatches(float granularity) {
    const double v = double(granularity) * 4800.0;
    if (!(v >= 1.0)) return 1;
    return v > 1e15 ? int64_t(1e15) : int64_t(v);
}

// patchGrid divides by this value, so a setting of 0 must not come through.
int64_t dehazeMinPatchSize(uint32_t minPatchSize) { return std::max<int64_t>(minPatchSize, 1); }

DehazeEffect::Implementation::Implementation(DehazeEffect* o) : owner(o) {}

int DehazeEffect::Implementation::verbosity() const { return owner->verboseLevel; }

// Copies the effect's settings into the fields that the const steps read. A min_patch_size of 0 or
// a granularity that is too small is reported but stored as it is; patchGrid gets the bounded
// values through dehazeMinPatchSize and dehazeMaxPatches.
void DehazeEffect::Implementation::readSettings() {
    const EffectSettings& s = owner->settings;
    max_amount = s.get<float>("max_amount", 1.0f);
    brightness_compensation = s.get<float>("brightness_compensation", 0.8f);
    airlight_vector.r = s.get<float>("airlight_vector.r", 0.0f);
    airlight_vector.g = s.get<float>("airlight_vector.g", 0.0f);
    airlight_vector.b = s.get<float>("airlight_vector.b", 0.0f);
    const float part = s.get<float>("image_part_for_airlight_calculation", 0.1f);
    // NaN fails the comparison and becomes 0, so the result lies in 0 to 1. At 0,
    // calculateAirlightVector has no pixels to scan and answers with white.
    image_part_for_airlight_calculation = std::min(part > 0.0f ? part : 0.0f, 1.0f);
    granularity = s.get<float>("granularity", 1.0f);
    min_patch_size = s.get<unsigned>("min_patch_size", 64u);
    dark_channel_transmission_correction_coefficient =
        s.get<float>("dark_channel_transmission_correction_coefficient", 0.75f);
    min_transmission = s.get<float>("min_transmission", 0.2f);
    apply_transmission_regularization = s.get<bool>("apply_transmission_regularization", true);
    guided_filter_radius_coefficient = s.get<float>("guided_filter_radius_coefficient", 11.1f);
    guided_filter_eps = s.get<float>("guided_filter_eps", 0.05f);
    debug_output_dir = s.get<std::string>("debug_output_dir", vexa::settings().get<std::string>("debug_output_dir", ""));
    dump_transmission_image = s.get<bool>("dump_transmission_image", false);
    show_transmission_image = s.get<bool>("show_transmission_image", false);
    dump_patches_data = s.get<bool>("dump_patches_data", false);
    if (min_patch_size == 0) writeDiagnostic("\"min_patch_size\" 0 cannot size a patch; 1 is used");
    // The same test as in dehazeMaxPatches, so the message appears exactly when its fallback to
    // one patch applies.
    if (!(double(granularity) * 4800.0 >= 1.0)) writeDiagnostic("\"granularity\" allows no patch; one patch is used");
}

// Picks the patch count first and derives the side from it. For 1000 x 600 with min_patch_size 64
// and granularity 1, 600000 / 64 = 9375 is capped to 4800, which gives 125 pixels per patch and a
// side of int(11.18) = 11. The products are 64-bit because width times height may not fit an int.
DehazeEffect::Implementation::Grid DehazeEffect::Implementation::patchGrid(Size size) const {
    const int64_t W = size.width, H = size.height;
    if (W <= 0 || H <= 0) return {};
    const int64_t n = std::clamp<int64_t>(W * H / dehazeMinPatchSize(min_patch_size), 1, dehazeMaxPatches(granularity));
    const int64_t area = W * H / n;
    const int p = std::max(1, int(std::sqrt(double(area))));
    int nx = int(W / p), ny = int(H / p);
    if (2 * (W % p) < p) --nx;
    if (2 * (H % p) < p) --ny;
    return {{p, p}, {std::max(nx, 1), std::max(ny, 1)}};
}

// A 1000 x 1000 picture in 100 x 100 cells has 100 pixels per cell, so the side is 10 and a
// coefficient of 11.1 gives a radius of 111. Counting at least one cell avoids a division by zero
// for an empty grid.
float DehazeEffect::Implementation::regularizationRadius(Size size, const Grid& grid) const {
    const int64_t cells = std::max<int64_t>(int64_t(grid.patchCount.width) * grid.patchCount.height, 1);
    return guided_filter_radius_coefficient * std::sqrt(float(size.area() / cells));
}

// Stores for each patch, row by row, the lowest red, green and blue in it; the three may come from
// different pixels. The minima start at 1, so a patch without pixels reads as 1. The transmission
// is filled in later by calculateTransmission.
std::shared_ptr<PatchDataVector> DehazeEffect::Implementation::calculatePatchesData(std::shared_ptr<const ImageData> image,
                                                                                   Size ps, Size pc) const {
    const int W = image->width(), H = image->height();
    const int nx = std::max(pc.width, 0), ny = std::max(pc.height, 0);
    auto patches = std::make_shared<PatchDataVector>(size_t(nx) * size_t(ny));
    const bool dump = dump_patches_data && !debug_output_dir.empty();
    if (dump) ImageReaderMac::writeToFile(image->copy(), formatPath("%s/borders%dx%d.png", debug_output_dir, W, H));

    const bool report = verbosity() > 0;
    forEachIndex(patches->size(), [&](size_t d) {
        const int col = int(d % size_t(nx)), row = int(d / size_t(nx));
        const int x0 = col * ps.width, y0 = row * ps.height;
        // The last column and row run to the picture's edge and take what the whole patches leave
        // over: with 90 columns of 11 pixels in a width of 1000, the last one starts at 979 and is
        // 21 wide.
        const int pw = col == nx - 1 ? W - x0 : ps.width;
        const int ph = row == ny - 1 ? H - y0 : ps.height;
        float m[3] = {1.0f, 1.0f, 1.0f};
        for (int y = y0; y < y0 + ph && y < H; ++y) {
            if (y < 0) continue;
            const PixelRGB<float>* r = image->row(y);
            for (int x = std::max(x0, 0); x < x0 + pw && x < W; ++x) {
                const PixelRGB<float>& p = r[x];
                // NaN is only reported here, and only when verbose. A NaN channel fails its
                // comparison below and so leaves the minimum alone.
                if (report && (std::isnan(p.r) || std::isnan(p.g) || std::isnan(p.b))) {
                    char line[96];
                    std::snprintf(line, sizeof line, "Invalid pixel: (%g, %g, %g)", p.r, p.g, p.b);
                    writeDiagnostic(line);
                }
                if (p.r < m[0]) m[0] = p.r;
                if (p.g < m[1]) m[1] = p.g;
                if (p.b < m[2]) m[2] = p.b;
            }
        }
        std::copy_n(m, 3, (*patches)[d].channels_min);
    });

    if (dump) {
        nlohmann::json list = nlohmann::json::array();
        for (const PatchData& p : *patches)
            list.push_back({{"channels_min", {p.channels_min[0], p.channels_min[1], p.channels_min[2]}},
                            {"dark_channel_value", p.dark_channel_value},
                            {"transmission", p.transmission}});
        const std::string text = list.dump(4);
        std::string error;
        writeFileSafely(formatPath("%s/patches%dx%d.json", debug_output_dir, W, H), text.data(), text.size(), error);
    }
    return patches;
}

// Estimates the haze colour from the first k pixels in storage order. It keeps the M pixels with
// the highest minimum channel, averages the brighter half of those and scales the mean up towards
// the picture's peaks. White is returned when no pixel qualifies.
PixelRGB<float> DehazeEffect::Implementation::calculateAirlightVector(std::shared_ptr<const ImageData> image) const {
    const int v = verbosity();
    if (v > 0) zaze::cout << "Calculating airlight vector using dark channel prior model...\n";
    const int64_t total = image->area();
    const PixelRGB<float>* px = image->data();
    // For 1000000 pixels and a part of 0.1, k is 100000 and M is 10000. M is raised to 10 for
    // small pictures but stays below the pixel count, so a single pixel gives M = 0 and a white
    // airlight.
    const int64_t k = std::clamp<int64_t>(int64_t(float(total) * image_part_for_airlight_calculation), 0, total);
    const int64_t M = std::min<int64_t>(std::max<int64_t>(k / 10, 10), total - 1);
    if (v > 1) zaze::cout << "M = " << M << std::endl;

    // The key carries the three channels behind the dark value, so ties are broken by colour and
    // the chosen set does not depend on the order of the pixels.
    BoundedHeap<DarkKey> dark(size_t(std::max<int64_t>(M, 0)));
    for (int64_t i = 0; i < k; ++i) {
        const PixelRGB<float>& p = px[i];
        // NaN has no order: such a pixel would break the heap and poison the mean.
        if (std::isnan(p.r) || std::isnan(p.g) || std::isnan(p.b)) continue;
        // One channel above 0.97 rules the pixel out, so that nearly clipped highlights do not
        // pass for haze.
        if (std::max({p.r, p.g, p.b}) > 0.97f) continue;
        dark.offer({std::min({p.r, p.g, p.b}), p.r, p.g, p.b}, p);
    }
    const std::vector<PixelRGB<float>> list = dark.ascending();
    PixelRGB<float> airlight{1.0f, 1.0f, 1.0f};
    if (!list.empty()) {
        if (v > 2) {
            const size_t lines = std::min<size_t>(10, list.size());
            for (size_t j = 0; j < lines; ++j) {
                const PixelRGB<float>& p = list[list.size() - 1 - j];
                zaze::cout << "P = (" << p.r << ", " << p.g << ", " << p.b << "), D = " << std::min({p.r, p.g, p.b})
                           << "\n";
            }
        }
        // Half of the candidates are kept, but at least 5 where there are that many: 10000 give
        // 5000, 8 give 5 and 3 give 3.
        const size_t N = std::min(std::max<size_t>(list.size() / 2, 5), list.size());
        if (v > 1) zaze::cout << "buf.size = " << list.size() << "\nN = " << N << std::endl;
        BoundedHeap<DarkKey> bright(N);
        for (const PixelRGB<float>& p : list) bright.offer({p.r * p.r + p.g * p.g + p.b * p.b, p.r, p.g, p.b}, p);
        const std::vector<PixelRGB<float>> chosen = bright.ascending();
        double mean[3] = {0, 0, 0};
        for (const PixelRGB<float>& p : chosen) {
            mean[0] += p.r;
            mean[1] += p.g;
            mean[2] += p.b;
        }
        const float m[3] = {float(mean[0] / double(chosen.size())), float(mean[1] / double(chosen.size())),
                            float(mean[2] / double(chosen.size()))};
        float peak[3] = {0.0f, 0.0f, 0.0f};
        for (int64_t i = 0; i < total; ++i) {
            if (px[i].r > peak[0]) peak[0] = px[i].r;
            if (px[i].g > peak[1]) peak[1] = px[i].g;
            if (px[i].b > peak[2]) peak[2] = px[i].b;
        }
        float scale = 1.0f;
        // One factor for all three channels keeps the colour of the mean. A mean of (0.6, 0.7,
        // 0.8) with peaks of (0.9, 0.7, 0.8) gives a scale of 1.5 and an airlight of (0.9, 1.05,
        // 1.2), so values above 1 are possible. The floor of 0.0001 prevents a division by zero.
        for (int c = 0; c < 3; ++c) scale = std::max(scale, peak[c] / std::max(m[c], 0.0001f));
        airlight = {scale * m[0], scale * m[1], scale * m[2]};
    }
    if (v > 0)
        zaze::cout << "Airlight vector: (" << airlight.r << ", " << airlight.g << ", " << airlight.b << ")\n";
    return airlight;
}

// Gives each patch one transmission and spreads it over the patch's pixels. With w = 0.75, minima
// of (0.4, 0.5, 0.6) and an airlight of (0.8, 1, 1), the lowest ratio is 0.5 and the transmission
// 0.625. The value is also written into the caller's patches.
std::shared_ptr<ImageDataF> DehazeEffect::Implementation::calculateTransmission(Size size, Size ps, Size pc,
                                                                                std::shared_ptr<PatchDataVector> patches,
                                                                                PixelRGB<float> A) const {
    if (verbosity() > 1) zaze::cout << "Calculating transmission...";
    auto T = std::make_shared<ImageDataF>(size, ImageDataColorProfileType_Mask);
    const float w = dark_channel_transmission_correction_coefficient;
    // A black airlight channel (a night shot, a configured (r, 0, 0)) would divide 0 by 0 and
    // turn the whole picture into NaN; the tiny floor reads it as "no haze in that channel".
    const float ar = std::max(A.r, 1e-6f), ag = std::max(A.g, 1e-6f), ab = std::max(A.b, 1e-6f);
    for (PatchData& p : *patches)
        p.transmission = 1.0f - w * std::min({p.channels_min[2] / ab, p.channels_min[0] / ar, p.channels_min[1] / ag});
    const int nx = std::max(pc.width, 1), ny = std::max(pc.height, 1);
    const int pw = std::max(ps.width, 1), ph = std::max(ps.height, 1);
    // With fewer patches than the grid calls for, the lookup would run past the vector; the whole
    // map is then set to 1, meaning no haze.
    const bool complete = patches->size() >= size_t(nx) * size_t(ny);
    forEachRow(size.height, [&](int y) {
        float* row = T->row(y);
        const int py = std::clamp(y / ph, 0, ny - 1);
        for (int x = 0; x < size.width; ++x) {
            // Clamping sends the leftover pixels to the last patch, whose minima cover them: with
            // 90 columns of 11, x = 995 gives 90 and becomes 89.
            const int px = std::clamp(x / pw, 0, nx - 1);
            row[x] = complete ? (*patches)[size_t(px) + size_t(nx) * size_t(py)].transmission : 1.0f;
        }
    });
    if (!debug_output_dir.empty() && dump_transmission_image) {
        std::string error;
        writeFileSafely(formatPath("%s/transmission%dx%d.txt", debug_output_dir, size.width, size.height),
                        [&](const std::string& temporary) {
                            std::ofstream out(temporary, std::ios::trunc);
                            for (int y = 0; out && y < size.height; ++y) {
                                const float* row = T->row(y);
                                for (int x = 0; x < size.width; ++x) out << row[x] << " ";
                                out << std::endl;
                            }
                            // Closing flushes the stream first, so a write that fails only at the
                            // end still shows in the returned state.
                            out.close();
                            return bool(out);
                        },
                        error);
    }
    return T;
}

// Smooths the patch borders with a guided filter steered by the guide's luma, so that the
// transmission follows the guide's edges. The guide is read by the map's pixel index and must have
// the same size. An empty map skips the filter.
std::shared_ptr<ImageDataF> DehazeEffect::Implementation::regularizeTransmission(std::shared_ptr<ImageDataF> T,
                                                                                 std::shared_ptr<const ImageData> guide,
                                                                                 float radius) const {
    const int w = T->width(), h = T->height();
    ImageDataF luminance(T->size(), ImageDataColorProfileType_Mask);
    const PixelRGB<float>* g = guide->data();
    float* l = luminance.data();
    forEachPixel(w, h, [&](size_t i) { l[i] = luma(g[i]); });
    auto result = std::make_shared<ImageDataF>(T->size(), ImageDataColorProfileType_Mask);
    if (w > 0 && h > 0)
        zaze_guided_filter_gray_guided_fast(T->data(), l, result->data(), uint64_t(w), uint64_t(h), radius,
                                            guided_filter_eps);
    return result;
}

// Solves I = J * t + A * (1 - t) for J at each pixel, then pulls the luma back towards the
// input's, since taking the haze away darkens the picture. Input and transmission must have the
// output's size.
void DehazeEffect::Implementation::recoverSceneRadiance(std::shared_ptr<ImageData> output,
                                                        std::shared_ptr<const ImageData> input,
                                                        const PixelRGB<float>& A,
                                                        std::shared_ptr<const ImageDataF> transmission) const {
    const PixelRGB<float>* in = input->data();
    const float* T = transmission->data();
    PixelRGB<float>* out = output->data();
    const float tMin = min_transmission, bc = brightness_compensation;
    forEachPixel(output->width(), output->height(), [&](size_t i) {
        // t is the divisor below, so the floor limits how far noise is amplified: a
        // min_transmission of 0.2 allows a gain of at most 5.
        const float t = std::min(std::max(T[i], tMin), 1.0f);
        const float h = 1.0f - t;
        const PixelRGB<float>& I = in[i];
        auto recover = [&](float v, float a) { return std::min(std::max((v - a * h) / t, 0.0f), 1.0f); };
        const float Jr = recover(I.r, A.r), Jg = recover(I.g, A.g), Jb = recover(I.b, A.b);
        float Y1, Cb1, Cr1, Y0, Cb0, Cr0;
        Rgb2Ycbcr(&Y1, &Cb1, &Cr1, Jr, Jg, Jb);
        Rgb2Ycbcr(&Y0, &Cb0, &Cr0, I.r, I.g, I.b);
        // The thicker the haze, the more of the input's luma returns. With t = 0.75 and a
        // compensation of 0.8, k is 0.4, and Y1 = 0.3 with Y0 = 0.5 gives Y = 0.38. The floor
        // under Y1 keeps a black pixel from dividing by zero.
        const float k = std::sqrt(h) * bc;
        const float Y = (1.0f - k + k * std::max(Y0, 0.0001f) / std::max(Y1, 0.0001f)) * Y1;
        Ycbcr2Rgb(&out[i].r, &out[i].g, &out[i].b, Y, Cb1, Cr1);
    });
}

}  // namespace vexa
