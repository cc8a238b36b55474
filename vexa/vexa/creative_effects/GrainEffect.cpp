/*
 * Lays repeatable noise over the picture in sRGB and converts the result back. processImage drives
 * the work: generateNoise fills a plane through PolarNormal, a blur softens it, and shapeGrain
 * adds contrast as each value is looked up. The plane has the size of the region, not of the
 * render, so rows and columns are mapped when it is read. generateMask stands apart and shares
 * only the deviate generator.
 */
#include <vexa/creative_effects/GrainEffect.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include <vexa/color/ColorTransform.h>
#include <vexa/color/IppFilters.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAGrainEffect";

float value(const std::vector<Parameter>& list, const char* name) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : 0.0f;
}

// Normal deviates by the polar method on MT19937, written out so that the sequence is the same
// with every standard library: each uniform takes two 32-bit draws, the first as the low word.
class PolarNormal {
public:
    PolarNormal(uint32_t seed, double mean, double sigma) : gen_(seed), mean_(mean), sigma_(sigma) {}

    // Deviates come in pairs: one call draws and returns the first, the next hands out the saved
    // second without touching the generator.
    double operator()() {
        double z;
        if (saved_) {
            saved_ = false;
            z = savedValue_;
        } else {
            double u, v, s;
            // Points outside the unit circle are redrawn, and so is the origin, where log(s) / s
            // has no finite value.
            do {
                u = uniform();
                v = uniform();
                s = u * u + v * v;
            } while (s > 1.0 || s == 0.0);
            const double k = std::sqrt(-2.0 * std::log(s) / s);
            savedValue_ = v * k;
            saved_ = true;
            z = u * k;
        }
        return z * sigma_ + mean_;
    }

    // Skipping runs the full method, because rejected points make the number of raw draws per
    // deviate vary; gen_.discard could not land on the right one.
    void discard(int64_t count) {
        for (int64_t i = 0; i < count; ++i) (*this)();
    }

private:
    double uniform() {
        const uint64_t a = gen_(), b = gen_();
        // Scales the 64-bit integer by 2^-63 to 0..2, then shifts it to -1..1.
        return double((b << 32) | a) * 0x1p-63 - 1.0;
    }

    std::mt19937 gen_;
    double mean_, sigma_;
    bool saved_ = false;
    double savedValue_ = 0.0;
};

float contrastCurve(float g) { return g < 0.5f ? 2.0f * g * g : 1.0f - 2.0f * (1.0f - g) * (1.0f - g); }

}  // namespace

GrainEffect::~GrainEffect() = default;

const EffectDescription& GrainEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     1,
                                     {{"Amount", 0, 100, 0},
                                      {"Size", 0, 100, 0},
                                      {"Roughness", 0, 100, 0}},
                                     // Grain is pixels standing alone: 3.2 % of them at Amount 100.
                                     OutputBound{LightAboveOne::Bound, 2.0f, 0.5f, 0.05f}};
    return d;
}

void GrainEffect::generateNoise(float* plane, int x0, int y0, int W, int H, int fullWidth, double sigma) {
    PolarNormal normal(0, 0.5, sigma);
    // For x0 = 100, y0 = 2 and fullWidth 4000, 8100 deviates are passed over. A row of W = 1000 is
    // then followed by 3000 more, so the rows have to be filled in order by one generator.
    const int64_t first = int64_t(y0) * int64_t(fullWidth) + int64_t(x0);
    if (first > 0) normal.discard(first);
    for (int r = 0; r < H; ++r) {
        float* row = plane + size_t(r) * size_t(W);
        for (int c = 0; c < W; ++c) row[c] = std::clamp(float(normal()), 0.0f, 1.0f);
        if (fullWidth > W) normal.discard(int64_t(fullWidth) - W);
    }
}

float GrainEffect::shapeGrain(float g, float roughness) {
    const float R = 1.0f + 0.005f * roughness;
    // At Roughness 100, R is 1.5 and g = 0.25 gives 1.5 * (0.125 - 0.5) + 0.5 = -0.0625. The
    // result can leave 0..1; hardLight clamps after using it.
    if (!(R > 1.01f)) return g;
    return float(double(R) * (double(contrastCurve(g)) - 0.5) + 0.5);
}

bool GrainEffect::processImage(EffectCallContext& ctx) {
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    ImageData& output = *ctx.output;
    const float A = value(parameters, "Amount") / 100.0f;
    const float S = value(parameters, "Size") / 100.0f;
    const float roughness = value(parameters, "Roughness");
    const float R = 1.0f + 0.005f * roughness;
    const int w = input->width(), h = input->height();
    if (!(A != 0.0f) || w <= 0 || h <= 0) {
        if (output.data() != input->data()) std::copy_n(input->data(), size_t(input->area()), output.data());
        return true;
    }

    const float T = 3.0f * S + 1.0f;
    const float Q = 6.0f * (std::min(R, 1.25f) - 1.0f);
    // More contrast goes with less spread: at Amount 100, sigma is 0.1 for Roughness 0 and 0.05
    // for Roughness 100.
    const float sigma = std::fabs(0.1f * A / (2.0f * R - 1.0f));

    const int FW = ctx.image ? ctx.image->width() : w;
    const int FH = ctx.image ? ctx.image->height() : h;
    const Rect region = ctx.roi.width > 0 && ctx.roi.height > 0 ? ctx.roi : Rect(0, 0, FW, FH);
    const int W = region.width, H = region.height;
    const size_t planeSize = size_t(W) * size_t(H);
    ManagedBuffer<float> noise(planeSize, true), soft(planeSize, true);
    generateNoise(noise.data(), region.x, region.y, W, H, FW, double(sigma));
    // Independent blurs add in squares: Size 0 and Roughness 50 give T = 1, Q = 1.5 and B = 1.80.
    // Q stops growing at Roughness 50.
    const float B = std::sqrt(T * T + Q * Q);
    GaussianBlurF(soft.data(), noise.data(), W, H, B);

    ImageData tmp(*input);
    colorTransformIpp(input->data(), tmp.data(), ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_sRGB,
                      ImageDataType_RGB, input->size());
    const double sx = double(W) / double(w), sy = double(H) / double(h);
    forEachRow(h, [&](int y) {
        // Nearest lookup in the region's plane: with H = 2000 and h = 1000, y = 10 reads row 20.
        // The min keeps rounding inside the plane.
        const int gy = std::min(int(sy * double(y)), H - 1);
        PixelRGB<float>* row = tmp.row(y);
        for (int x = 0; x < w; ++x) {
            const float g = shapeGrain(soft[size_t(gy) * size_t(W) + size_t(std::min(int(sx * double(x)), W - 1))], roughness);
            auto hardLight = [g](float p) {
                // g = 0.5 returns p unchanged; lower values darken and higher ones lighten.
                const float q = g < 0.5f ? 2.0f * g * p : 1.0f - 2.0f * (1.0f - g) * (1.0f - p);
                return std::clamp(q, 0.0f, 1.0f);
            };
            row[x] = {hardLight(row[x].r), hardLight(row[x].g), hardLight(row[x].b)};
        }
    });
    GaussianBlurRGB(tmp.data(), tmp.data(), w, h, T);
    colorTransformIpp(tmp.data(), output.data(), ImageDataColorProfileType_sRGB, ImageDataColorProfileType_KelvraRGB,
                      ImageDataType_RGB, input->size());
    return true;
}

void GrainEffect::generateMask(int32_t width, int32_t height, float sigma) {
    maskSize_ = width * height;
    mask_ = std::shared_ptr<float[]>(new float[size_t(std::max(maskSize_, 0))]);
    std::random_device device;
    PolarNormal normal(uint32_t(device()), 0.5, double(sigma));
    if (width <= 0 || height <= 0) return;
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c) mask_[size_t(r) * size_t(width) + size_t(c)] = std::clamp(float(normal()), 0.0f, 1.0f);
}

}  // namespace vexa
