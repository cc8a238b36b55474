/*
 * Formats the stroke parameters into one line, writes it to the log stream and copies the input
 * picture to the output unchanged. It reports success even when there is no input or nothing could
 * be copied.
 */
#include <vexa/tone_effects/DodgeBurnEffect.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <vexa/imaging/ZazeCout.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXADodgeBurnEffect";

}  // namespace

DodgeBurnEffect::DodgeBurnEffect() {}

const EffectDescription& DodgeBurnEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{"Amount", 0, 100, 100},
                                      {"RelativeX", 0, 1, 0},
                                      {"RelativeY", 0, 1, 0},
                                      {"RelativeRadius", 0, 1, 0},
                                      {"Strength", -100, 100, 0}}};
    return d;
}

bool DodgeBurnEffect::processImage(EffectCallContext& ctx) {
    char line[160];
    // snprintf cuts the text to the buffer and ends it with a null, so long numbers cannot overrun
    // it.
    std::snprintf(line, sizeof line, "DodgeBurn amount:%.3f x:%.3f y:%.3f R:%.3f S:%.3f \n",
                  double(parameters.mapped("Amount", 0, 1, 0.5f)), double(parameters.mapped("RelativeX", 0, 1, 0.5f)),
                  double(parameters.mapped("RelativeY", 0, 1, 0.5f)),
                  double(parameters.mapped("RelativeRadius", 0, 1, 0.5f)),
                  double(parameters.mapped("Strength", -100, 100, 0)));
    zaze::cout << line;
    // The strokes are not rendered here: the picture passes through rather than leaving
    // whatever the output held.
    if (ctx.input) outputAtInputSize(ctx);
    // The byte count comes from the input alone, so the sizes must match. If both pointers name
    // one image the pixels are already in place, and memcpy must not get overlapping ranges.
    if (ctx.input && ctx.output && ctx.output.get() != ctx.input.get() && ctx.output->size() == ctx.input->size())
        std::memcpy(ctx.output->data(), ctx.input->data(), size_t(ctx.input->sizeInBytes()));
    return true;
}

}  // namespace vexa
