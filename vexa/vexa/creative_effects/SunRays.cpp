/*
 * Makes the random numbers, traces the rays and blends them into the picture. raysChannel works in
 * polar form around the sun: each ray walks outwards, gathers light inside the crown, fades with
 * distance and is dimmed where the picture is bright; pixels are then interpolated between
 * neighbouring rays. The samples from randomSamples vary the brightness and length of the rays,
 * joined round the circle so that the last ray meets the first. compositeRays scales the channel
 * by a peak, so a caller that passes a cut part has to measure it with raysPeak beforehand.
 */
#include <vexa/creative_effects/SunRays.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>

#include <boost/format.hpp>

#include <vexa/effects/EffectSettings.h>
#include <vexa/effects/Parameter.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/PowFunc.h>
#include <vexa/imaging/ZazeCout.h>

namespace vexa::sunrays {

namespace {

constexpr float kTwoPow32 = 2.3283064e-10f;  // 2^-32
constexpr float kTwoPow31 = 4.6566129e-10f;  // 2^-31
// The deviation of uniform numbers over 0..1, 1 / sqrt(12): it gives normal() the same mean and
// spread as uniform(), though its values can fall outside 0..1.
constexpr float kUniformDeviation = 0.28867513f;
constexpr double kTwoPi = 6.283185307179586;

std::mutex& dumpMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

// Fits a cubic with coefficients a, b, c, d to the stretch from sample i to the next; the last
// stretch leads back to the first sample. One sample gives a constant, none an empty result.
void computePeriodicSpline(std::vector<Segment>& out, const std::vector<float>& y) {
    const size_t n = y.size();
    out.assign(n, Segment{});
    if (n == 0) return;
    if (n == 1) {
        out[0].a = y[0];
        return;
    }
    // Cyclic tridiagonal system for the second derivatives, made tridiagonal by a rank-one
    // (Sherman-Morrison) correction.
    std::vector<float> diag(n, 4.0f), r(n), u(n, 0.0f), x(n), z(n);
    // The full matrix has 4 on the diagonal, and 1 beside it and in the two far corners. It equals
    // this one, with 3 at both ends, plus u times its transpose: that product adds 1 to the end
    // diagonals and to the corners.
    diag[0] = diag[n - 1] = 3.0f;
    u[0] = u[n - 1] = 1.0f;
    for (size_t i = 0; i < n; ++i) {
        const float prev = y[(i + n - 1) % n], next = y[(i + 1) % n];
        r[i] = 6.0f * (prev - 2.0f * y[i] + next);
    }
    for (size_t i = 1; i < n; ++i) {
        diag[i] -= 1.0f / diag[i - 1];
        r[i] -= r[i - 1] / diag[i - 1];
        u[i] -= u[i - 1] / diag[i - 1];
    }
    x[n - 1] = r[n - 1] / diag[n - 1];
    z[n - 1] = u[n - 1] / diag[n - 1];
    for (size_t i = n - 1; i-- > 0;) {
        x[i] = (r[i] - x[i + 1]) / diag[i];
        z[i] = (u[i] - z[i + 1]) / diag[i];
    }
    const float g = (x[n - 1] + x[0]) / (z[n - 1] + 1.0f + z[0]);
    // c is half the second derivative. The next loop reads the following stretch's c, wrapping to
    // the first, so all of them have to be set before it starts.
    for (size_t i = 0; i < n; ++i) out[i].c = (x[i] - g * z[i]) * 0.5f;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        out[i].a = y[i];
        out[i].d = (out[j].c - out[i].c) / 3.0f;
        out[i].b = y[j] - y[i] - out[i].c - out[i].d;
    }
}

// Spreads 0..100 over the 32-bit range: 1 gives 42949672 and 100 gives 4294967200, just under
// 2^32. Going through int64_t lets a negative value wrap, where a direct conversion to unsigned
// would be undefined.
uint32_t seedFor(float randomize) { return uint32_t(uint64_t(int64_t(double(randomize) * 42949672.0))); }

float RandomSource::uniform() { return float(raw()) * kTwoPow32; }

// The polar method makes two numbers from one accepted pair and keeps the second for the next
// call. Points outside the unit circle are drawn again, and so is the centre, where log(0) would
// be infinite.
float RandomSource::normal() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_ * kUniformDeviation + 0.5f;
    }
    float c, e, s;
    do {
        const uint32_t a = raw(), b = raw();
        c = float(a) * kTwoPow31 - 1.0f;
        e = float(b) * kTwoPow31 - 1.0f;
        s = e * e + c * c;
    } while (s > 1.0f || s == 0.0f);
    const float f = std::sqrt(-2.0f * std::log(s) / s);
    spare_ = e * f;
    hasSpare_ = true;
    return c * f * kUniformDeviation + 0.5f;
}

RandomSamples randomSamples(float randomize, int sampleCount, float lengthCoefficient, bool normalBrightness,
                            bool normalLength) {
    const uint32_t seed = seedFor(randomize);
    RandomSource random(seed);
    RandomSamples out;
    const int n = std::max(sampleCount, 0);
    out.brightness.resize(size_t(n));
    for (float& v : out.brightness) v = normalBrightness ? random.normal() : random.uniform();
    // Lengths start from a seed of their own, not from where the brightness numbers stopped, a
    // place that moves with sampleCount.
    random.seed(~seed);
    const float wanted = std::floor(lengthCoefficient * float(n));
    // 50 samples at 0.25 give floor(12.5) = 12 lengths; 2 samples still give one, so the length
    // list is never empty.
    const int m = wanted >= 1.0f ? int(std::min(wanted, 1e6f)) : 1;
    out.length.resize(size_t(m));
    for (float& v : out.length) v = normalLength ? random.normal() : random.uniform();
    return out;
}

RaysTuning raysTuningFrom(const EffectSettings& s, const std::vector<Parameter>& parameters, int verbose,
                          std::string debugOutputDir) {
    RaysTuning t;
    if (const Parameter* q = findParameterByName(parameters, "Quality")) {
        t.hasQuality = true;
        t.quality = q->value;
    }
    t.raysNumCoefficient = s.get<float>("rays_num_coefficient", 0.11f);
    t.crownShapeSmoothness = s.get<float>("crown_shape_smoothness", 0.05f);
    t.rayEdgeSmoothness = s.get<float>("ray_edge_smoothness", 0.15f);
    t.thresholdSmoothness = s.get<float>("threshold_smoothness", 0.1f);
    t.rayTipSmoothness = s.get<float>("ray_tip_smoothness", 0.4f);
    t.lengthRandomnessCoefficient = s.get<float>("length_randomness_coefficient", 1.5f);
    t.brightnessCorrectionMethod = s.get<int>("brightness_correction_method", 1);
    t.brightnessCorrectionPower = s.get<float>("brightness_correction_power", 0.2f);
    t.verbose = verbose;
    t.debugOutputDir = std::move(debugOutputDir);
    return t;
}

// Gives the factor for a ray over brightness f: 1 - f, clamped to 0..1 and bent by P. With a
// positive P, methods 1 to 3 let the ray through over black and stop it over white; an unknown
// method doesn't dim at all.
float brightnessCorrection(float f, int method, float P) {
    const float x = std::min(std::max(1.0f - f, 0.0f), 1.0f);
    switch (method) {
        case 1:
            return PowFunc(P, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE)(x);
        // A square-root curve that keeps 0, 0.5 and 1 in place for a positive P; with P = 3, 0.75
        // goes to 0.862. Near P = 1 the divisor N vanishes and the curve becomes a straight line,
        // so x is returned.
        case 2: {
            if (std::fabs(P - 1.0f) < 0.00001f) return x;
            const float N = P - 1.0f;
            if (x >= 0.5f) {
                const float a = 2.0f * N * (x - 0.5f);
                return 0.5f + 0.5f * (std::sqrt((2.0f * P - a) * a + 1.0f) - 1.0f) / N;
            }
            const float a = 2.0f * N * (0.5f - x);
            return 0.5f + 0.5f * (1.0f - std::sqrt((2.0f * P - a) * a + 1.0f)) / N;
        }
        case 3:
            if (std::fabs(P - 1.0f) < 0.00001f) return x;
            return x < 0.5f ? 0.5f * std::pow(2.0f * x, P) : 1.0f - 0.5f * std::pow(2.0f * (1.0f - x), P);
        default:
            return 1.0f;
    }
}

namespace {

// Bilinear brightness (r + g + 2b) / 4; neighbours outside the image, or of zero weight, add nothing.
float brightnessAt(const ImageData& img, float x, float y) {
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    // The lower bound is -2 because a point in column -1 still takes part of column 0. The negated
    // test also turns a NaN away before it would be cast to int.
    if (!(fx0 > -2.0f && fy0 > -2.0f && fx0 < float(img.width()) && fy0 < float(img.height()))) return 0.0f;
    const int x0 = int(fx0), y0 = int(fy0);
    const float fx = x - fx0, fy = y - fy0;
    const float wx[2] = {1.0f - fx, fx}, wy[2] = {1.0f - fy, fy};
    float sum = 0.0f;
    for (int j = 0; j < 2; ++j) {
        const int yy = y0 + j;
        if (wy[j] == 0.0f || yy < 0 || yy >= img.height()) continue;
        const PixelRGB<float>* row = img.row(yy);
        for (int i = 0; i < 2; ++i) {
            const int xx = x0 + i;
            if (wx[i] == 0.0f || xx < 0 || xx >= img.width()) continue;
            const PixelRGB<float>& p = row[xx];
            sum += wx[i] * wy[j] * ((p.r + p.g + 2.0f * p.b) * 0.25f);
        }
    }
    return sum;
}

}  // namespace

std::shared_ptr<ImageDataF> raysChannel(const ImageData& image, float sunX, float sunY, float crownThickness,
                                        float raysLength, const std::vector<float>& lengthSamples,
                                        float lengthVariance, float raysThreshold,
                                        const std::vector<float>& brightnessSamples, float randomness,
                                        const RaysTuning& t) {
    const int W = image.width(), H = image.height();
    auto channel = std::make_shared<ImageDataF>(image.size(), ImageDataColorProfileType(7));
    if (W <= 0 || H <= 0) return channel;
    const float sx = float(W - 1) * sunX, sy = float(H - 1) * sunY;
    const float Lpx = float(W) * raysLength;

    const float q = t.hasQuality ? std::exp(0.08f * t.quality - 8.0f) : t.raysNumCoefficient;
    // D is the distance to the farthest corner, and q the number of rays per pixel of the circle
    // with that radius. A 1600 x 1200 picture with the sun at 0.3, 0.2 has D = 1475, and q = 0.11
    // gives R = 1019.
    const float D = std::trunc(std::sqrt(std::max((float(W) - sx) * (float(W) - sx), sx * sx) +
                                         std::max((float(H) - sy) * (float(H) - sy), sy * sy)));
    const double wantedRays = double(q) * kTwoPi * double(D);
    const int R = std::max(16, int(std::min(wantedRays, 1e7)));
    const float phi = float(kTwoPi / double(R));
    if (t.verbose >= 2) zaze::cout << boost::format("  rays_num_coefficient = %d\n  rays_num = %d\n") % q % R;

    // The crown: a soft step in the distance from the sun, ending where it has fallen to 1/1000.
    const float G = float(W) * crownThickness, h = t.crownShapeSmoothness;
    std::vector<float> crown;
    // With G = 240 and h = 0.05 the table gets 323 entries and crown[240] is 0.5. A thickness or
    // smoothness of 0 or less leaves it empty, and then no ray gathers light.
    if (G > 0.0f && h > 0.0f) {
        crown.resize(size_t(std::max(0.0f, std::min((6.9067545f * h + 1.0f) * G + 1.0f, 1e8f))));
        for (size_t j = 0; j < crown.size(); ++j) crown[j] = 1.0f / (std::exp((float(j) / G - 1.0f) / h) + 1.0f);
    }
    const size_t C = crown.size();

    // Per-ray brightness along the closed spline of the samples.
    const size_t N = brightnessSamples.size();
    std::vector<float> B(static_cast<size_t>(R), 0.0f);
    if (N > 0) {
        std::vector<Segment> spline;
        computePeriodicSpline(spline, brightnessSamples);
        B[0] = spline[0].a;
        const float e = (1.0f / float(R)) * float(N);
        for (int k = 1; k < R; ++k) {
            const float p = float(k) * e, fp = std::floor(p);
            B[size_t(k)] = spline[size_t(fp) % N].at(p - fp);
        }
    }

    if (t.verbose >= 3 && !t.debugOutputDir.empty() && N > 0) {
        std::lock_guard<std::mutex> lock(dumpMutex());
        const std::string path =
            (boost::format("%s/random_brightnes_numbers_%d_%d") % t.debugOutputDir % brightnessSamples[0] % R).str();
        std::ofstream dump(path, std::ios::out | std::ios::trunc);
        if (dump)
            for (float v : B) dump << v << ' ';
    }

    const size_t m = lengthSamples.size();
    const float tau = t.rayTipSmoothness;
    const float lambda = t.lengthRandomnessCoefficient;
    const int isx = int(sx), isy = int(sy);
    // Counts the steps from the sun to the picture's edge in direction d, plus a small margin.
    // From a sun outside the picture, a direction pointing away can give a negative count, which
    // the max with 1 below catches.
    auto reach = [&](int d) {
        const float ang = float(d) * phi;
        const float s = std::sin(ang), c = std::cos(ang);
        const float inf = std::numeric_limits<float>::infinity();
        const float dx = std::fabs(c) > 0.00001f ? (float((c > 0.0f ? W - 1 : 0) - isx)) / c : inf;
        const float dy = std::fabs(s) > 0.00001f ? (float(s > 0.0f ? H - 1 - isy : -isy)) / s : inf;
        const float lenF = std::min(std::ceil(std::min(dx, dy) * (1.0f + phi)) + 1.0f, 1e8f);
        return int(lenF);
    };
    // Built once for all rays: with method 1, brightnessCorrection would build the table anew for
    // each sample.
    const PowFunc correctionTable(t.brightnessCorrectionPower, PowFunc::DEFAULT_LUT_SIZE,
                                  PowFunc::DEFAULT_LUT_INTERPOLATE);

    std::vector<std::vector<float>> profiles(static_cast<size_t>(R));
    forEachIndex(size_t(R), [&](size_t ks) {
        const int k = int(ks);
        // A pixel between two rays reads both at the same distance, so a ray is made as long as
        // its neighbours need.
        const int n = std::max({1, reach(k - 1), reach(k), reach(k + 1)});
        std::vector<float>& profile = profiles[ks];
        profile.resize(size_t(n));
        float f = 1.0f;
        if (m > 0) {
            const float p = float(m) * float(k) / float(R);
            const size_t i = std::min(size_t(std::floor(p)), m - 1);
            // A soft step from one length sample to the next, centred halfway: w is 0.5 at p = i +
            // 0.5 and, at the default smoothness, close to 0 at p = i.
            const float w = 1.0f / (1.0f + std::exp((2.0f * (float(i) - p) + 1.0f) / t.rayEdgeSmoothness));
            const float l = lengthSamples[i] + (lengthSamples[(i + 1) % m] - lengthSamples[i]) * w;
            // A sample of 0.5 leaves the length alone. With a variance of 0.3 and a lambda of 1.5,
            // samples 0 and 1 give 0.55 and 1.45; the floor keeps f, a divisor in `step`, above
            // zero.
            f = std::max((lambda * (l - 0.5f) * 2.0f + 1.0f) * lengthVariance + (1.0f - lengthVariance), 0.01f);
        }
        // v starts at exp(-1 / tau) and grows by the factor 1 + step per pixel, close to exp((j /
        // (Lpx * f) - 1) / tau) without an exp per sample. So acc / (v + 1) falls to about half of
        // acc near j = Lpx * f, the ray's length.
        const float step = 1.0f / (tau * Lpx * f);
        float v = std::exp(-1.0f / tau);
        float acc = 0.0f;
        const float theta = float(k) * phi;
        const float ct = std::cos(theta), st = std::sin(theta);
        for (int j = 1; j <= n; ++j) {
            const float F = brightnessAt(image, sx + float(j) * ct, sy + float(j) * st);
            if (size_t(j) < C) {
                const float J = std::max(randomness * B[ks] + (1.0f - randomness) * F, 0.0f);
                // A soft gate: J well below the threshold adds almost nothing, J at the threshold
                // adds half of itself. acc stops growing where the crown ends, so what lies near
                // the sun decides how strong the ray is farther out.
                acc += J / (std::exp((1.0f - J / raysThreshold) / t.thresholdSmoothness) + 1.0f) * crown[size_t(j)];
            }
            v = v * step + v;
            float K;
            if (t.brightnessCorrectionMethod == 1)
                K = correctionTable(std::min(std::max(1.0f - F, 0.0f), 1.0f));
            else
                K = brightnessCorrection(F, t.brightnessCorrectionMethod, t.brightnessCorrectionPower);
            // K dims the stored value, not acc, so a ray comes back behind a bright object. Entry
            // j - 1 holds distance j.
            profile[size_t(j - 1)] = acc / (v + 1.0f) * K;
        }
    });

    // The sun's own pixel has no direction to look up, so it gets the mean of the rays' first
    // entries.
    float centre = 0.0f;
    for (const auto& p : profiles) centre += p[0];
    centre /= float(R);

    float* out = channel->data();
    forEachRow(H, [&](int y) {
        for (int x = 0; x < W; ++x) {
            const float ex = float(x) - sx, ey = float(y) - sy;
            float value;
            if (std::round(ex) != 0.0f || std::round(ey) != 0.0f) {
                const float rho = std::hypot(ex, ey);
                const float a = std::atan2(ey, ex) / phi;
                const float fi = std::floor(a);
                const float tt = a - fi;
                const float fr = std::floor(rho);
                const float u = rho - fr;
                int i0 = int(fi) % R;
                if (i0 < 0) i0 += R;
                const int i1 = (i0 + 1) % R;
                const int r = int(fr);
                const std::vector<float>& p0 = profiles[size_t(i0)];
                const std::vector<float>& p1 = profiles[size_t(i1)];
                auto entry = [](const std::vector<float>& p, int idx) {
                    // Below distance 1 the index r - 1 is -1 and takes the first entry; past the
                    // end of a ray its last value holds.
                    return p[size_t(std::clamp(idx, 0, int(p.size()) - 1))];
                };
                // Terms whose weight has a zero factor add nothing.
                auto mix = [&](int idx) {
                    float s = 0.0f;
                    if (tt != 0.0f) s += entry(p1, idx) * tt;
                    if (tt != 1.0f) s += entry(p0, idx) * (1.0f - tt);
                    return s;
                };
                value = 0.0f;
                // Entry r is distance r + 1: a rho of 10.25 takes 0.25 of entry 10 and 0.75 of
                // entry 9.
                if (u != 0.0f) value += mix(r) * u;
                if (u != 1.0f) value += mix(r - 1) * (1.0f - u);
            } else {
                value = centre;
            }
            out[size_t(y) * size_t(W) + size_t(x)] = value;
        }
    });
    return channel;
}

float raysPeak(const ImageDataF& rays) {
    const float* r = rays.data();
    const int64_t n = rays.area();
    if (n <= 0) return 0.0f;
    float top = r[0];
    for (int64_t i = 1; i < n; ++i)
        if (r[i] > top) top = r[i];
    return top;
}

void compositeRays(ImageData& out, const ImageDataF& rays, const float colour[3], float raysThreshold,
                   float penetrationPower, float raysOpacity, float look, float peak) {
    const int64_t n = std::min(out.area(), rays.area());
    if (n <= 0) return;
    const float* r = rays.data();
    float top = peak;
    if (!(top > 0.0f)) {
        top = r[0];
        for (int64_t i = 1; i < n; ++i)
            if (r[i] > top) top = r[i];
    }
    // No light anywhere: nothing to lay over the picture. A sun far beyond the picture with
    // short rays leaves a channel whose largest value is below the smallest normal float (2e-40
    // with "Y" 150 and "Rays Length" 0): the gain, its inverse, was infinite and the blend not a
    // number. Light that faint shows nothing.
    if (!(top >= std::numeric_limits<float>::min())) return;
    // Brings the strongest ray to (1 - raysThreshold)^penetrationPower: a threshold of 0.6 and a
    // power of 0.3 give 0.76, before the colour is applied.
    const float gain = std::pow(1.0f - raysThreshold, penetrationPower) * (1.0f / top);
    PixelRGB<float>* px = out.data();
    // Mixes soft light and screen by `look`, then moves o towards the mix by raysOpacity. The two
    // soft-light formulas meet at t = 0.5, where both give o. A t of 0 is not neutral: soft light
    // gives o * o there, so with look 0.65 and opacity 0.8 a pixel of 0.5 without rays goes to
    // 0.43.
    auto blend = [&](float o, float t) {
        // The square root of the soft-light branch is taken of the value's positive part.
        const float soft = t < 0.5f ? (1.0f - 2.0f * t) * o * o + 2.0f * t * o
                                    : 2.0f * o * (1.0f - t) + (2.0f * t - 1.0f) * (o > 0.0f ? std::sqrt(o) : 0.0f);
        const float screen = o + t - o * t;
        return o + raysOpacity * ((soft - o) + look * (screen - soft));
    };
    forEachRun(0, size_t(n), [&](size_t first, size_t last) {
        for (size_t i = first; i != last; ++i) {
            // Soft light and screen are blends of values in 0..1; HDR light went through the
            // square of the soft light (a merged night scene's 2.65 came out at 5.6 where no ray
            // fell). A pixel beyond white is blended at a largest channel of 1 and scaled back.
            const float top = std::max({1.0f, px[i].r, px[i].g, px[i].b});
            // This `top` hides the channel's peak, which is already folded into gain.
            if (top == 1.0f) {
                px[i].r = blend(px[i].r, colour[0] * gain * r[i]);
                px[i].g = blend(px[i].g, colour[1] * gain * r[i]);
                px[i].b = blend(px[i].b, colour[2] * gain * r[i]);
            } else {
                px[i].r = top * blend(px[i].r / top, colour[0] * gain * r[i]);
                px[i].g = top * blend(px[i].g / top, colour[1] * gain * r[i]);
                px[i].b = top * blend(px[i].b / top, colour[2] * gain * r[i]);
            }
        }
    });
}

}  // namespace vexa::sunrays
