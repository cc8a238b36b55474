/*
 * Shifts a picture's white balance from a reference white to a chosen one. The reference travels
 * in the parameters' default values, which takeAsShotWhite fills from the source image;
 * processImage then derives one set of three coefficients from default and current values and
 * applies it to each pixel. Changing a default therefore changes the rendered result, not just the
 * starting position of a control.
 */
#include <vexa/raw/RawWhiteBalanceEffect.h>

#include <cmath>

#include <vexa/image/ToneMaps.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/WhiteBalance.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXARawWhiteBalanceEffect";
const char kTemperature[] = "Temperature";
const char kTint[] = "Tint";

}  // namespace

void takeAsShotWhite(std::vector<Parameter>& list, const EffectParametersContextPtrConst& context) {
    if (!context || !context->sourceImage) return;
    Parameter* temperatureRow = findParameterByName(list, kTemperature);
    Parameter* tintRow = findParameterByName(list, kTint);
    // Both locals are seeded before the call, so 6500 or the row's own default, and tint 0, stand
    // wherever it writes nothing.
    float temperature = temperatureRow ? temperatureRow->defaultValue : 6500.0f, tint = 0.0f;
    getDefaultTemperatureTint(context->sourceImage, temperature, tint);
    const auto withDefault = [](Parameter& row, float value) {
        row = Parameter(row.name, row.minValue, row.maxValue, value, row.hidden);
    };
    if (temperatureRow) withDefault(*temperatureRow, std::round(temperature));
    // Tint is mapped to the row's percent scale before rounding, so the row holds a whole percent;
    // processImage maps it back with the flag false.
    if (tintRow) withDefault(*tintRow, std::round(zaze_map_tint_percents(tint, true)));
}

const EffectDescription& RawWhiteBalanceEffect::description() {
    // Its look on the sweep's pictures: up to 7.96 times the input's top (stlouis-merge), 0.20 % specks
    // (Oxford_Church.hdr).
    static const EffectDescription d{kIdentifier, 1, {{kTemperature, 2000, 25000, 6500}, {kTint, -100, 100, 0}},
                                     OutputBound{.headroom = 8.8f, .specks = 0.003f}};
    return d;
}

std::vector<Parameter> RawWhiteBalanceEffect::getDefaultParameters() const {
    std::vector<Parameter> list = defaults();
    takeAsShotWhite(list, parametersContext);
    return list;
}

bool RawWhiteBalanceEffect::processImage(EffectCallContext& ctx) {
    const Parameter* temperature = Parameters::get(parameters, kTemperature);
    const Parameter* tint = Parameters::get(parameters, kTint);
    // A missing row or input counts as success and leaves ctx.output as it was.
    if (!temperature || !tint || !ctx.input) return true;
    float cL = 1.0f, cM = 1.0f, cS = 1.0f;
    zaze_get_wb_coefficients(temperature->value, zaze_map_tint_percents(tint->value, false), temperature->defaultValue,
                             zaze_map_tint_percents(tint->defaultValue, false), &cL, &cM, &cS);
    const ImageDataPtrConst in = ctx.input;
    // An output of the right size is reused, since the loop overwrites every pixel.
    if (!ctx.output || ctx.output->size() != in->size())
        ctx.output = std::make_shared<ImageData>(in->size(), in->colorProfileType());
    const PixelRGB<float>* src = in->data();
    PixelRGB<float>* dst = ctx.output->data();
    forEachPixel(in->width(), in->height(), [&](size_t i) {
        // The pixel is copied whole before its result is stored, so input and output may be the
        // same image.
        PixelRGB<float> p = src[i];
        zaze_apply_wb_coefficients(&p.r, &p.g, &p.b, cL, cM, cS);
        dst[i] = p;
    });
    return true;
}

}  // namespace vexa
