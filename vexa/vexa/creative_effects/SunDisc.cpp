/*
 * Paints a sun with its crown, glow, burn and lens spikes over a picture, working in a box around
 * the sun that may reach past the output. The crown comes first, from a periodic random outline
 * and the input's brightness; blurring it gives the burn and the glow, and the glow's peak sets
 * the strength of the spikes. The last pass blends these over the input, or shows one of them
 * alone in modes 1 to 3. The planes are reused as scratch, so the order of the steps matters.
 */
#include <vexa/creative_effects/SunDisc.h>

#include <algorithm>
#include <cmath>

#include <vexa/creative_effects/SunRays.h>
#include <vexa/effects/EffectSettings.h>
#include <vexa/effects/Parameter.h>
#include <vexa/imaging/FastBlur.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/PowFunc.h>

namespace vexa::sunrays {

namespace {

// A parameter present in the list wins over the setting, and only its value is scaled; the
// fallback must already be in final units. A "Sun Glow Amount" of 75 gives 0.75, the same as the
// default fallback.
float byParameter(const std::vector<Parameter>& list, const char* name, float scale, float fallback) {
    const Parameter* p = findParameterByName(list, name);
    return p ? p->value * scale : fallback;
}

float screen(float a, float b) { return a + b - a * b; }

// Three box passes from src into dst; scratch is a plane of the same size.
void threeBoxes(float* dst, const float* src, float* scratch, int w, int h, int r) {
    // The source is read by the first pass alone, so `src` and `scratch` may be the same plane,
    // which then loses its contents. `dst` must be a separate one.
    zaze_fast_blur_planar(dst, src, w, h, r);
    zaze_fast_blur_planar(scratch, dst, w, h, r);
    zaze_fast_blur_planar(dst, scratch, w, h, r);
}

// The ratio of output to region pixels along one axis; a region one pixel wide has no span, so
// the plain size ratio stands in.
float axisScale(int out, int region) {
    // Maps first pixel to first and last to last: a region of 101 pixels shown in 51 gives 0.5, so
    // pixel 100 lands on 50.
    if (region > 1) return float(out - 1) / float(region - 1);
    return region > 0 ? float(out) / float(region) : 1.0f;
}

}  // namespace

SunTuning sunTuningFrom(const EffectSettings& s, const std::vector<Parameter>& p) {
    SunTuning t;
    t.thresholdSoftness = s.get<float>("sun_threshold_smoothness", 0.1f);
    t.crownThickness = s.get<float>("sun_crown_thickness", 1.0f);
    t.crownRandomness = s.get<float>("sun_crown_randomness", 1.0f);
    t.artefactLength = s.get<float>("sun_artefact_length", 5.0f);
    t.artefactCount = s.get<int>("sun_artefact_count", 8);
    t.angularPower = s.get<float>("sun_artefacts_angular_power", 12.0f);
    const float glowRadiusCoefficient = s.get<float>("sun_glow_radius_coefficient", 1.5f);
    // The coefficient applies to slider and setting alike: a slider of 7.5 or the default setting
    // of 0.75 both end as 1.125.
    t.glowRadius = byParameter(p, "Sun Glow Radius", 0.1f, s.get<float>("sun_glow_radius", 0.75f)) * glowRadiusCoefficient;
    t.glowAmount = byParameter(p, "Sun Glow Amount", 0.01f, s.get<float>("sun_glow_amount", 0.75f));
    t.burnRadius = byParameter(p, "Sun Burn Radius", 0.005f, s.get<float>("sun_burn_radius", 0.001f));
    t.burnAmount = byParameter(p, "Sun Burn Amount", 0.01f, s.get<float>("sun_burn_amount", 2.0f));
    t.artefactsAmount = byParameter(p, "Lens Artefacts Amount", 0.01f, s.get<float>("sun_artefacts_amount", 0.4f));
    t.innerRadius = byParameter(p, "Sun artefacts inner radius", 1.0f, s.get<float>("sun_artefacts_inner_radius", 3.0f));
    t.innerDecay = s.get<float>("sun_artefact_inner_decay", 0.2f);
    t.angleParam = s.get<float>("sun_artefact_length_angle_param", 5.0f);
    t.lutSize = s.get<bool>("disable_lut", false) ? 0 : s.get<uint64_t>("lut_size", PowFunc::DEFAULT_LUT_SIZE);
    t.lutInterpolate = s.get<bool>("lut_interpolate", true);
    t.glowCoefficient = s.get<float>("sun_glow_coefficient", 0.1f);
    t.burnReminder = s.get<float>("sun_burn_reminder", 0.5f);
    t.sunCoefficient = s.get<float>("sun_coefficient", 1.1f);
    return t;
}

// Does nothing at all, in the diagnostic modes too, when the output is empty or the sizes differ.
// In mode 0, pixels outside the sun's box keep what the output already held.
void drawSun(const ImageData& input, ImageData& output, const SunPlacement& sun, const float raysColour[3],
             const float sunColour[3], const std::vector<float>& b, int mode, const SunTuning& t) {
    const int ow = output.width(), oh = output.height();
    if (ow <= 0 || oh <= 0 || input.size() != output.size()) return;
    const float x = float(sun.region.x), y = float(sun.region.y);
    const float kx = axisScale(ow, sun.region.width), ky = axisScale(oh, sun.region.height);
    const float fw1 = float(sun.full.width - 1), fh1 = float(sun.full.height - 1);
    // The sun's position is a fraction of the full picture: sunX 0.5 in a width of 1001 is pixel
    // 500, and a region starting at 400 with kx 0.5 puts it at 50. The radius is a fraction of the
    // width.
    const float cx = (sun.sunX * fw1 - x) * kx, cy = (sun.sunY * fh1 - y) * ky;
    const float rhoS = sun.radius * fw1 * kx;

    // The farthest reach of the spikes, crown and glow, in sun radii: the default tuning gives
    // max(20, 13, 4.5) = 20. At 13 radii a crown with outline value 1 has h = 6 and has dropped to
    // about 0.017.
    const float E = sun.radius * std::max({4.0f * t.artefactLength,
                                           (t.crownRandomness + 1.0f) * (t.crownThickness * 6.0f) + 1.0f,
                                           4.0f * t.glowRadius});
    const int x0 = int(((sun.sunX - E) * fw1 - x) * kx), x1 = int(((sun.sunX + E) * fw1 - x) * kx);
    const int y0 = int((sun.sunY * fh1 - y - E * fw1) * ky), y1 = int((sun.sunY * fh1 - y + E * fw1) * ky);
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;

    auto blackOut = [&] {
        if (mode != 0) output.fillRect(PixelRGB<float>{0, 0, 0});
    };
    // A box without a pixel of the output changes nothing but the diagnostic background.
    if (bw <= 0 || bh <= 0 || x1 < 0 || y1 < 0 || x0 >= ow || y0 >= oh || b.empty()) {
        blackOut();
        return;
    }

    const size_t N = b.size();
    std::vector<float> smooth(N);
    for (size_t i = 0; i < N; ++i) {
        auto at = [&](long d) { return b[size_t((long(i) + d % long(N) + long(N)) % long(N))]; };
        // The weights 7, 26, 41, 26, 7 add up to 107 and the factor is 1 / 107, so a constant
        // outline stays unchanged.
        smooth[i] = (7.0f * (at(2) + at(-2)) + 41.0f * at(0) + 26.0f * (at(1) + at(-1))) * 0.009345794f;
    }
    std::vector<Segment> spline;
    computePeriodicSpline(spline, smooth);
    const float alpha0 = float(double(smooth[0]) * (3.141592653589793 / 2.0));
    const PowFunc spikes(t.angularPower, t.lutSize, t.lutInterpolate);

    // The box can reach far past the picture when the glow is wide, so it holds three planes,
    // not five: the lens artefacts are computed again where they are drawn, the burn's blend
    // with the crown is folded into the burn plane, and the glow's blur then takes the crown as
    // its scratch (the crown's own picture keeps a copy of it).
    const size_t cells = size_t(bw) * size_t(bh);
    const bool crownShown = mode == 1;
    std::vector<float> crown(cells, 0.0f), glow(cells, 0.0f), burn(cells, 0.0f);
    // Each cell of the box that lies on the output, with its picture position and its index.
    auto forEachCellOnOutput = [&](auto&& perCell) {
        forEachRow(bh, [&](int r) {
            const int Y = y0 + r;
            for (int i = 0; i < bw; ++i) {
                const int X = x0 + i;
                // Skipped cells stay zero in the planes, so the blurs see darkness beyond the
                // picture's edge.
                if (X < 0 || Y < 0 || X >= ow || Y >= oh) continue;
                perCell(X, Y, size_t(r) * size_t(bw) + size_t(i));
            }
        });
    };
    struct Polar {
        float rho, theta;
    };
    auto polar = [&](int X, int Y) {
        const float dx = float(X) - cx, dy = float(Y) - cy;
        const float rho = std::hypot(dx, dy);
        return Polar{rho, rho > 0.00001f ? std::atan2(dy, dx) : 0.0f};
    };
    auto artefactOf = [&](const Polar& at) {
        // The squared sine peaks `artefactCount` times per turn: a count of 8 gives sin(4 *
        // angle), hence 8 spikes.
        const float s = std::sin((at.theta + alpha0) * float(t.artefactCount) * 0.5f);
        const float a = spikes(s * s);
        // A spike's tip (a = 1) has the full length; between spikes (a = 0) an angleParam of 5
        // leaves 0.8 of it.
        const float len = ((a - 1.0f) / t.angleParam + 1.0f) * t.artefactLength * rhoS;
        const float q = (at.rho - len) / len;
        // A bell around `len`, faded out towards the centre: the divisor halves it at innerRadius
        // sun radii.
        return std::exp(-0.5f * q * q) * a / (std::exp((1.0f - at.rho / (rhoS * t.innerRadius)) / t.innerDecay) + 1.0f);
    };

    forEachCellOnOutput([&](int X, int Y, size_t idx) {
        const Polar at = polar(X, Y);
        // The added 1 keeps the position positive for negative angles, so the index can simply
        // wrap: with N = 8, theta 0 gives 8, which is segment 0.
        const double o = double(N) * (double(at.theta) * 0.15915494309189535 + 1.0);
        const double fo = std::floor(o);
        const float v = spline[size_t(int64_t(fo)) % N].at(float(o - fo));
        const float h = std::max(at.rho / rhoS - 1.0f, 0.0f) / ((v * t.crownRandomness + 1.0f) * t.crownThickness);
        const PixelRGB<float>& p = input.at(X, Y);
        const float lum = (p.r + p.g + 2.0f * p.b) * 0.25f;
        // (h + 1) * exp(-h) has zero slope at h = 0, so the crown leaves the disc without an edge.
        // The divisor gates by brightness: half at the threshold, close to full well above it.
        crown[idx] = std::exp(-h) * (h + 1.0f) /
                     (std::exp((1.0f - lum / sun.threshold) / t.thresholdSoftness) + 1.0f);
    });

    const int rg = int(std::ceil(rhoS * t.glowRadius));
    const int rb = int(std::ceil(t.burnRadius * fw1 * kx));
    // Glow is free to serve as scratch here because its own blur comes later.
    threeBoxes(burn.data(), crown.data(), glow.data(), bw, bh, std::max(rb, 0));
    // burn becomes the sun's alpha where it is drawn.
    forEachCellOnOutput([&](int, int, size_t idx) {
        // With the default tuning, a blurred 0.4 over a crown of 0.5 gives (0.4 - 0.25) * 2 = 0.3,
        // and the screen blend below makes it 0.65.
        const float burnV = std::clamp((burn[idx] - t.burnReminder * crown[idx]) * t.burnAmount, 0.0f, 1.0f);
        burn[idx] = burnV + crown[idx] - burnV * crown[idx];
    });
    std::vector<float> shownCrown;
    if (crownShown) shownCrown = crown;
    if (rg >= 1) threeBoxes(glow.data(), crown.data(), crown.data(), bw, bh, rg);
    else glow = crown;
    // Assigning an empty vector releases the memory, which clear() would not do.
    crown = std::vector<float>();

    float gmax = 0.0f;
    for (float g : glow) gmax = std::max(gmax, g);
    const float glowGain = (t.glowRadius * t.glowRadius * t.glowCoefficient + 1.0f) * t.glowAmount;
    // Tied to the glow's peak, so a sun too dim to pass the brightness gate gets hardly any spikes
    // either.
    const float artefactGain = gmax * t.artefactsAmount * glowGain;

    blackOut();
    forEachCellOnOutput([&](int X, int Y, size_t idx) {
        PixelRGB<float>& out = output.at(X, Y);
        switch (mode) {
            case 1: out = {shownCrown[idx], shownCrown[idx], shownCrown[idx]}; break;
            case 2: {
                const float g = glow[idx] * glowGain;
                out = {g, g, g};
                break;
            }
            case 3: {
                const float f = artefactOf(polar(X, Y)) * artefactGain;
                out = {f, f, f};
                break;
            }
            default: {
                const float sunAlpha = burn[idx];
                const float g = std::clamp(glow[idx] * glowGain, 0.0f, 1.0f);
                const float f = std::clamp(artefactOf(polar(X, Y)) * artefactGain, 0.0f, 1.0f);
                const float flareAlpha = f + g - f * g;
                const PixelRGB<float>& in = input.at(X, Y);
                // The flare goes on first and the sun over it. For v 0.5, a rays colour of 0.8 and
                // flareAlpha 0.5, the screen is 0.9 and `flared` 0.7; with both alphas at zero the
                // input comes through unchanged.
                auto channel = [&](float v, int c) {
                    const float flared = v * (1.0f - flareAlpha) + screen(raysColour[c], v) * flareAlpha;
                    return flared * (1.0f - sunAlpha) + screen(t.sunCoefficient * sunColour[c], flared) * sunAlpha;
                };
                out = {channel(in.r, 0), channel(in.g, 1), channel(in.b, 2)};
            }
        }
    });
}

}  // namespace vexa::sunrays
