/*
 * Warms a picture by shifting its white in XYZ, strengthens the chroma in YUV and rebuilds each
 * colour on a luma derived from the input's. The public class turns its two parameters into
 * strengths and passes them to Implementation, which reads the tuning values, prepares the
 * temperature gains and owns the baked table. Both strengths scale with the amount.
 */
#include <vexa/colour_effects/WarmSkylightEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/color/lut/BakedColourTable.h>
#include <vexa/imaging/ColorConversions.h>
#include <vexa/imaging/LegacyTone.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/utils/Settings/TuningTree.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXAWarmSkylightEffect";
const char kAmount[] = "Amount";
const char kColorCorrection[] = "Color correction";

// Tuning values of one call, read from the effect's settings.
struct Tuning {
    // A zero tc skips the temperature step and a zero sc the chroma step; lc and mr matter only
    // with restoreLightness. The exponents ending in h shape the bright end of a weight, their
    // partners the dark end.
    float tc, Tn, T, pt, pth, sc, ps, psh;
    bool restoreLightness;
    float lc, mr;
};

// x^p, or 1 for the exponent 0 (the weight is then linear in the luma).
float weightPower(float x, float p) { return p != 0.0f ? std::pow(x, p) : 1.0f; }

}  // namespace

// Keeps a reference to the effect that owns it, so the two must live and die together and the
// effect must not change its address.
class WarmSkylightEffect::Implementation {
public:
    explicit Implementation(WarmSkylightEffect& effect) : effect(effect) {}

    bool processImage(const ImageDataPtrConst& input, const ImageDataPtr& output, float a, float a2) {
        const EffectSettings& s = effect.settings;
        // Filled by position: the order must follow the fields of Tuning, as a swap of two floats
        // would still compile.
        const Tuning t{s.get<float>("temperature_correction", 1.0f),
                       s.get<float>("temperature_neutral", 7200.0f),
                       s.get<float>("temperature", 6500.0f),
                       s.get<float>("temperature_weight_power", 0.1f),
                       s.get<float>("temperature_weight_power_hl", 0.3f),
                       s.get<float>("saturation_correction", 1.3f),
                       s.get<float>("saturation_weight_power", 0.1f),
                       s.get<float>("saturation_weight_power_hl", 0.1f),
                       s.get<bool>("restore_lightness", true),
                       s.get<float>("lightness_coefficient", 0.7f),
                       s.get<float>("middle_raise", 0.7f)};
        // The effect's own level wins; the global one is only its default.
        const int verbose = s.get<int>("verbose_level", ::vexa::settings().get<int>("verbose_level", 0));
        if (verbose > 0)
            zaze::cout << "Running Warm Skylight effect on image " << input->width() << " x " << input->height()
                       << std::endl;

        float r1, g1, b1, r2, g2, b2;
        legacy::getBlackBodyColorR(&r1, &g1, &b1, t.T);
        legacy::getBlackBodyColorR(&r2, &g2, &b2, t.Tn);
        float X1, Y1, Z1, X2, Y2, Z2;
        Rgb2Xyz(&X1, &Y1, &Z1, r1, g1, b1);
        Rgb2Xyz(&X2, &Y2, &Z2, r2, g2, b2);
        // Per-axis gains that take the neutral temperature's colour to the target's. Equal
        // temperatures make all three 1, and the temperature step then changes nothing.
        const float kx = X1 / X2, ky = Y1 / Y2, kz = Z1 / Z2;

        auto makeFunction = [t, a, a2, kx, ky, kz]() -> BakedColourTable::ColourFunction {
            return [t, a, a2, kx, ky, kz](const PixelRGB<float>& c) {
                float r = c.r, g = c.g, b = c.b;
                float Y0, U, V;
                Rgb2Yuv(&Y0, &U, &V, r, g, b);
                // Black and white are the knots of every weight below.
                const float lo = Y0, hi = 1.0f - Y0;
                if (t.tc != 0.0f) {
                    // With positive exponents the weight is 0 at black and white, which therefore
                    // keep their colour. With the default exponents luma 0.5 gets about 0.87.
                    const float w = weightPower(lo, t.pt) * (1.0f - Y0) + weightPower(hi, t.pth) * Y0;
                    // Each gain is faded by d: 0 leaves the axis alone and 1 applies the full
                    // ratio.
                    const float d = t.tc * a * w;
                    float X, Y, Z;
                    Rgb2Xyz(&X, &Y, &Z, r, g, b);
                    Xyz2Rgb(&r, &g, &b, ((kx - 1.0f) * d + 1.0f) * X, ((ky - 1.0f) * d + 1.0f) * Y,
                            ((kz - 1.0f) * d + 1.0f) * Z);
                }
                float Y2, U2, V2;
                // Only the chroma of the shifted colour is carried on; the output luma starts from
                // Y0.
                Rgb2Yuv(&Y2, &U2, &V2, r, g, b);
                if (t.sc != 0.0f) {
                    // A factor around 1, so a2 = 0 leaves the chroma as it is. With default
                    // tuning, a2 = 1 and luma 0.5 it is about 2.21.
                    const float s = t.sc * a2 * (weightPower(lo, t.ps) * (1.0f - Y0) + weightPower(hi, t.psh) * Y0) + 1.0f;
                    U2 *= s;
                    V2 *= s;
                }
                // The input luma is kept whether or not restoreLightness is set; the flag adds a
                // lift that vanishes at 0 and 1. With default tuning and a = 1, luma 0.5 rises by
                // 0.25 * 0.7 * 0.425, to about 0.574.
                float L = Y0;
                if (t.restoreLightness)
                    L = Y0 + (Y0 - Y0 * Y0) * t.lc * a * ((1.0f - t.mr) * Y0 * Y0 + t.mr * Y0);
                PixelRGB<float> o;
                Yuv2Rgb(&o.r, &o.g, &o.b, L, U2, V2);
                return PixelRGB<float>{std::clamp(o.r, 0.0f, 1.0f), std::clamp(o.g, 0.0f, 1.0f),
                                       std::clamp(o.b, 0.0f, 1.0f)};
            };
        };
        const size_t count = size_t(std::max<int64_t>(input->area(), 0));
        table.apply({a, a2}, makeFunction, input->data(), output->data(), count);
        return true;
    }

    WarmSkylightEffect& effect;
    // The key holds only the two strengths: a change of the settings alone keeps the table.
    BakedColourTable table{33, 2};
};

// The implementation only stores the reference here, so passing an effect still under construction
// does no harm.
WarmSkylightEffect::WarmSkylightEffect() : impl(std::make_unique<Implementation>(*this)) {}

// Delegates first, so impl exists before the parameters are set.
WarmSkylightEffect::WarmSkylightEffect(const std::vector<Parameter>& list) : WarmSkylightEffect() {
    setParameters(list);
}

// Defined here because destroying the unique_ptr needs the complete Implementation type.
WarmSkylightEffect::~WarmSkylightEffect() = default;

size_t WarmSkylightEffect::tableRefills() const { return impl->table.refillCount(); }

const EffectDescription& WarmSkylightEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{kAmount, 0, 100, 0},
                                      {kColorCorrection, -100, 100, 0}}};
    return d;
}

bool WarmSkylightEffect::processImage(EffectCallContext& ctx) {
    outputAtInputSize(ctx);
    const Parameter* amount = Parameters::get(parameters, kAmount);
    const Parameter* correction = Parameters::get(parameters, kColorCorrection);
    const float a = (amount ? amount->value : 0.0f) * 0.01f;
    // The correction scales the amount by 0.5 to 1.5, so an amount of 0 switches both strengths
    // off. Amount 80 with correction 50 gives a = 0.8 and a2 = 1.25 * 0.8 = 1.
    const float a2 = ((correction ? correction->value : 0.0f) * 0.005f + 1.0f) * a;
    impl->processImage(ctx.input, ctx.output, a, a2);
    return true;
}

}  // namespace vexa
