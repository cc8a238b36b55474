/*
 * Maps the picture through a colour table picked by the type slider and blends the result with the
 * input. processImage settles the look and the amount first, and touches the resource file only
 * when there is something to blend. The last table is kept between calls and replaced when another
 * look is asked for. Where no table can be used, the input is copied to the output instead.
 */
#include <vexa/colour_effects/CrossProcessingEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/color/lut/LUTFiles.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/Files/FileUtils.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXACrossProcessingEffect";
const char kEffectType[] = "EffectType";
const char kAmount[] = "Amount";
const char kFolder[] = "CrossProcessing/";

inline float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// The position in this list is the look's index, so reordering entries changes what a stored
// slider value selects.
const std::vector<CrossProcessingEffect::Params> CrossProcessingEffect::_mappingParams = {
    {0.0f, 0.7f, "Kalvik.cube"}, {0.0f, 0.6f, "Monterey.cube"}, {0.0f, 0.7f, "Chicago.cube"},
    {0.0f, 0.7f, "Seattle.cube"}, {0.0f, 0.7f, "Auckland.cube"}, {0.0f, 0.8f, "Miami.cube"},
    {0.0f, 0.8f, "Geneva.cube"}, {0.0f, 0.8f, "Memphis.cube"}, {0.0f, 0.8f, "London.cube"},
    {0.0f, 0.8f, "Dallas.cube"},
};

const EffectDescription& CrossProcessingEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{kEffectType, 0, 200, 0},
                                      {kAmount, 0, 100, 0}}};
    return d;
}

size_t CrossProcessingEffect::tableLoads() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return loads;
}

bool CrossProcessingEffect::processImage(EffectCallContext& ctx) {
    const Parameter* type = Parameters::get(parameters, kEffectType);
    // A slider value of 14 selects index 1 and 16 selects index 2. A missing parameter counts as
    // 0, the first look, and values from about 95 up fall beyond the ten entries and are rejected
    // below.
    const long index = std::lround(float(type ? type->value : 0.0f) * 0.1f);
    if (index < 0 || size_t(index) >= _mappingParams.size()) {
        writeDiagnosticAs("virtual bool vexa::CrossProcessingEffect::processImage(vexa::EffectCallContext &)",
                          "Unknown Cross Processing Type!!!");
        // The picture passes through: the processor shows whatever the output holds.
        if (ctx.input && ctx.output) ctx.input->copyTo(ctx.output);
        return false;
    }
    const Params& look = _mappingParams[size_t(index)];
    const float A =
        parameters.mapped(kAmount, look.amountLow, look.amountHigh, (look.amountLow + look.amountHigh) * 0.5f);
    if (A == 0.0f) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    const std::string path = getBundleResourceFilePath(kFolder + look.lutFile);
    if (path.empty() || !fileExists(path)) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    std::shared_ptr<const BaseLUTMapper> table;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // The empty-mapper test makes a failed load be tried again on the next call, even for the
        // same look. Loading under the lock makes concurrent renders wait instead of reading the
        // file twice.
        if (!mapper || loadedType != int32_t(index)) {
            loadedType = int32_t(index);
            mapper = CreateLUTMapper(path);
            ++loads;
        }
        table = mapper;
    }
    // A table that does not load leaves the picture as it was rather than mapping through nothing.
    if (!table) {
        ctx.input->copyTo(ctx.output);
        return true;
    }
    const BaseLUTMapper& m = *table;
    const PixelRGB<float>* in = ctx.input->data();
    PixelRGB<float>* out = ctx.output->data();
    forEachPixel(ctx.input->width(), ctx.input->height(), [&](size_t i) {
        const PixelRGB<float> x = in[i];
        // The table is looked up with the clamped colour, and the part outside 0..1 is added back
        // afterwards. For x = 1.3, a table value of 0.9 and A = 0.5, the result is 0.3 + 1 - 0.05
        // = 1.25.
        const PixelRGB<float> q{clampUnit(x.r), clampUnit(x.g), clampUnit(x.b)};
        const PixelRGB<float> t = m.MapPixelColor(q);
        out[i] = {(x.r - q.r) + q.r + A * (t.r - q.r), (x.g - q.g) + q.g + A * (t.g - q.g),
                  (x.b - q.b) + q.b + A * (t.b - q.b)};
    });
    return true;
}

}  // namespace vexa
