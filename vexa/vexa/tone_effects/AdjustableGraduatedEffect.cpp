/*
 * Grades a picture with two sets of exposure, contrast, vibrance and warmth, one on either side of
 * a line. processImage maps the sliders to a list of four values per side, refills the table of a
 * side whose list changed, and then weighs each pixel by its signed distance from the line.
 * Outside the blend band the colour comes from a table; inside it the two lists are mixed and
 * applyGraduatedAdjustment, which also fills the tables, runs on the pixel itself. The remembered
 * lists and the tables outlive a call and are shared between calls, each pair under its own mutex.
 */
#include <vexa/tone_effects/AdjustableGraduatedEffect.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vexa/color/lut/TetrahedralLUTMapper.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Warmth.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAAdjustableGraduatedEffect";

// One channel of an HSL colour at hue position t, in turns: it climbs from p to q over the first
// sixth, holds q to one half, falls back by two thirds and then stays at p. A t above 1 is wrapped
// here, but negative ones must be wrapped by the caller.
float hueChannel(float p, float q, float t) {
    if (t > 1.0f) t -= 1.0f;
    if (t < 0.16666667f) return p + (q - p) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < 0.6666667f) return p + (q - p) * (0.6666667f - t) * 6.0f;
    return p;
}

// The table is read at the clamped colour and the part cut off is added back: a red of 1.2 gets
// the table's answer for 1.0 plus 0.2, so highlights above 1 stay distinct.
PixelRGB<float> lookup(const TetrahedralLUTMapper& lut, const PixelRGB<float>& c) {
    const PixelRGB<float> k{std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)};
    const PixelRGB<float> m = lut.MapPixelColor(k);
    return {m.r + (c.r - k.r), m.g + (c.g - k.g), m.b + (c.b - k.b)};
}

}  // namespace

PixelRGB<float> applyGraduatedAdjustment(const PixelRGB<float>& colour, float e, float k, float v, float w) {
    float c[3] = {colour.r, colour.g, colour.b};
    // The clamp after the contrast matters to the steps below, whose saturation formulas expect
    // channels in [0, 1].
    for (float& x : c) {
        x = apply_exposure(x, e, 0.9f, 0.5f);
        x = std::clamp((x - 0.5f) * k + 0.5f, 0.0f, 1.0f);
    }
    float r = c[0], g = c[1], b = c[2];
    const float M = std::max({r, g, b}), m = std::min({r, g, b}), L = (M + m) * 0.5f;
    float H = 0.0f, S = 0.0f;
    // A grey would divide zero by zero here, so its H and S stay 0.
    if (M != m) {
        const float d = M - m;
        S = L > 0.5f ? d / (2.0f - M - m) : d / (M + m);
        float h;
        if (M == r) h = (g - b) / d + (g < b ? 6.0f : 0.0f);
        else if (M == g) h = (b - r) / d + 2.0f;
        else h = (r - g) / d + 4.0f;
        H = h * 0.16666667f;
    }
    // A colour with a NaN in its hue, saturation or lightness skips the vibrance and goes straight
    // on to the warmth.
    if (std::isfinite(H) && std::isfinite(S) && std::isfinite(L)) {
        // Distance from red around the hue circle, in turns: 0.95 and 0.05 both give 0.05. C is 0
        // up to 0.01875, 1 from 0.3 on and linear between.
        const float hd = std::fabs(H) > 0.5f ? 1.0f - std::fabs(H) : std::fabs(H);
        const float C = hd <= 0.01875f ? 0.0f : hd > 0.3f ? 1.0f : (hd - 0.01875f) * 3.5555556f;
        // Zero at S = 0 and S = 1 and largest at half saturation. Where C is 0, raising the
        // vibrance has target = S and changes nothing.
        const float q = (L + 1.0f) * (1.0f - 2.0f * std::fabs(S - 0.5f)) * C;
        float target, f;
        // 0.375 is neutral, since f is 0 there. At v = 0 and S = 0.5 the target is 0, f is 0.75
        // and D is -0.375, so S1 = 0.5 - 0.375 + 0.1875 = 0.3125.
        if (v >= 0.375f) {
            target = (q + 1.0f) * S;
            f = 10.0f * (v - 0.375f);
        } else {
            target = 2.0f * S * v * (1.0f - 0.5f * q);
            f = 2.0f * (0.375f - v);
        }
        const float D = (target - S) * f;
        // The change is weighted by 1 - S, so it fades out as the saturation nears 1.
        const float S1 = std::clamp(S + D - D * S, 0.0f, 1.0f);
        if (S1 == 0.0f) {
            r = g = b = L;
        } else {
            const float q2 = L < 0.5f ? (S1 + 1.0f) * L : S1 + L - S1 * L;
            const float p = (M + m) - q2;
            // Red is read a third of a turn ahead of green and blue a third behind, with negative
            // positions wrapped for hueChannel.
            const float tr = H + 0.33333334f < 0.0f ? H + 1.3333334f : H + 0.33333334f;
            const float tg = H < 0.0f ? H + 1.0f : H;
            const float tb = H - 0.33333334f < 0.0f ? H + 0.6666666f : H - 0.33333334f;
            r = hueChannel(p, q2, tr);
            g = hueChannel(p, q2, tg);
            b = hueChannel(p, q2, tb);
        }
    }
    warmthFunction(&r, &g, &b, w);
    return {r, g, b};
}

// -1000 lies outside the mapped ranges, so the first call finds both lists changed and fills both
// tables.
AdjustableGraduatedEffect::AdjustableGraduatedEffect()
    : topParameters(4, -1000.0f), bottomParameters(4, -1000.0f) {
    for (auto* mapper : {&topMapper, &bottomMapper}) {
        *mapper = std::make_shared<TetrahedralLUTMapper>();
        (*mapper)->resize(lutSize);
    }
    // The first mutex guards the remembered lists, the second the tables.
    mutexes = std::make_unique<std::pair<std::mutex, std::mutex>>();
}

AdjustableGraduatedEffect::~AdjustableGraduatedEffect() = default;

const EffectDescription& AdjustableGraduatedEffect::description() {
    // The rows point into these names, built once with the description: each adjustment for the
    // top side, then for the bottom side.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const char* side : {"T", "B"})
            for (const char* name : {"Exposure", "Contrast", "Vibrance", "Warmth"}) out.push_back(std::string(name) + side);
        return out;
    }();
    static const EffectDescription d{kIdentifier, 1, [] {
                                         std::vector<SliderRow> rows;
                                         // The pointers are taken once the list of names is
                                         // complete; growing it afterwards could move the strings.
                                         for (const std::string& n : names) rows.push_back({n.c_str(), -100, 100, 0});
                                         rows.push_back({"Blend", 0, 200, 25});
                                         rows.push_back({"VerticalShift", 0, 100, 50});
                                         rows.push_back({"HorizontalShift", 0, 100, 50});
                                         rows.push_back({"Rotation", -180, 180, 0});
                                         return rows;
                                     }(),
                                     OutputBound{.light = LightAboveOne::Bound,
                                                 .placeSliders = {"Blend", "VerticalShift", "HorizontalShift",
                                                                  "Rotation"}}};
    return d;
}

bool AdjustableGraduatedEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    // The order is that of applyGraduatedAdjustment's arguments, and refill and the band below
    // index by it. Neutral is 1, 1, 0.375, 0.
    auto side = [&](const char* s) {
        return std::vector<float>{parameters.mapped(std::string("Exposure") + s, 0.88f, 1.18f, 1.0f),
                                  parameters.mapped(std::string("Contrast") + s, 0.775f, 1.345f, 1.0f),
                                  parameters.mapped(std::string("Vibrance") + s, 0.0f, 0.75f, 0.375f),
                                  parameters.mapped(std::string("Warmth") + s, -1.0f, 1.0f, 0.0f)};
    };
    auto raw = [this](const char* name, float fallback) {
        const Parameter* p = Parameters::get(parameters, name);
        return p ? p->value : fallback;
    };
    const std::vector<float> top = side("T"), bottom = side("B");
    // Width of the band as a fraction of the frame height: 25 gives a quarter of it, 200 twice the
    // height.
    const float beta = raw("Blend", 25) * 0.01f;
    const float vShift = raw("VerticalShift", 50), hShift = raw("HorizontalShift", 50);
    const float rotation = raw("Rotation", 0);

    const ImageData& input = *ctx.input;
    if (!topMapper || !bottomMapper) {
        if (ctx.output.get() != ctx.input.get())
            std::memcpy(ctx.output->data(), input.data(), size_t(std::min(input.sizeInBytes(), ctx.output->sizeInBytes())));
        return true;
    }

    bool bottomChanged = false, topChanged = false;
    {
        std::lock_guard lock(mutexes->first);
        if (bottom != bottomParameters) {
            bottomParameters = bottom;
            bottomChanged = true;
        }
        if (top != topParameters) {
            topParameters = top;
            topChanged = true;
        }
    }
    // Held until the call returns, so no other call refills a table while the rows read it.
    std::lock_guard lutLock(mutexes->second);
    auto refill = [this](TetrahedralLUTMapper& lut, const std::vector<float>& p) {
        lut.Update([&p](const PixelRGB<float>& c) { return applyGraduatedAdjustment(c, p[0], p[1], p[2], p[3]); },
                   lutSize);
    };
    if (bottomChanged) {
        refill(*bottomMapper, bottom);
        ++bottomFills_;
    }
    if (topChanged) {
        refill(*topMapper, top);
        ++topFills_;
    }

    // Without transform settings these stay 0, m below becomes 0 / 0, and the whole picture takes
    // the top adjustment.
    float rx = 0, ry = 0, rw = 0, rh = 0;
    float Ww = 0, Wh = 0;
    if (additionalSettings && additionalSettings->transformSettings) {
        const ImageTransformSettings& ts = *additionalSettings->transformSettings;
        rx = ts.roi.x;
        ry = ts.roi.y;
        rw = ts.roi.width;
        rh = ts.roi.height;
        const bool uncropped = ts.crop == CropDescriptionNone;
        Ww = float(uncropped ? ts.size.width : ts.crop.rect.width);
        Wh = float(uncropped ? ts.size.height : ts.crop.rect.height);
    }
    const int W = input.width(), H = input.height();
    // Comes down to minus the rotation in radians. At 90 degrees sinT is -1 and cosT about 0, so
    // the top adjustment lands on the left.
    const float theta = -((rotation + 180.0f) * 0.017453292f - 3.1415927f);
    const float sinT = std::sin(theta), cosT = std::cos(theta);
    // Steps in frame units per input pixel, so a scaled or partial rendering places the line where
    // the full frame has it.
    const float sx = rw / float(std::max(W, 1)), sy = rh / float(std::max(H, 1));
    const float cx = hShift * 0.01f * Ww, cy = vShift * 0.01f * Wh;
    const TetrahedralLUTMapper& topLut = *topMapper;
    const TetrahedralLUTMapper& bottomLut = *bottomMapper;
    const PixelRGB<float>* in = input.data();
    PixelRGB<float>* out = ctx.output->data();
    forEachRow(H, [&](int y) {
        const float Y = ry + float(y) * sy;
        for (int x = 0; x < W; ++x) {
            const float X = rx + float(x) * sx;
            // Signed distance from the line in frame heights, negative on the top side. With no
            // rotation, a height of 1000 and the shift at 50, row 550 gives 0.05.
            const float m = (-sinT * (X - cx) + cosT * (Y - cy)) / Wh;
            float o;
            // A hard edge, kept apart because the ramp below divides by beta.
            if (beta < 1e-5f) {
                o = m >= 0.0f ? 0.0f : 1.0f;  // NaN compares false: top
            } else {
                const float t = beta / 2.0f;
                const float mc = std::isnan(m) ? -t : std::clamp(m, -t, t);
                // Share of the top adjustment. With beta = 0.25 and m = 0.05 it is 0.175 * -4 + 1
                // = 0.3; at m = -0.125 and beyond it is 1.
                o = (mc + t) * (-1.0f / beta) + 1.0f;
            }
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            if (o == 0.0f) {
                out[i] = lookup(bottomLut, in[i]);
            } else if (o == 1.0f) {
                out[i] = lookup(topLut, in[i]);
            } else {
                // Neither table holds a mixture of the two lists, so each pixel of the band is
                // computed in full.
                out[i] = applyGraduatedAdjustment(in[i], bottom[0] * (1 - o) + top[0] * o, bottom[1] * (1 - o) + top[1] * o,
                                                  bottom[2] * (1 - o) + top[2] * o, bottom[3] * (1 - o) + top[3] * o);
            }
        }
    });
    return true;
}

}  // namespace vexa
