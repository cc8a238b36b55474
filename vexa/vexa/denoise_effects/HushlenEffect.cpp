/*
 * Runs a list of other effects in sequence, each fed with the output of the one before. The list
 * is built on demand from the level parameter and the data it carries, and is kept until either
 * changes. The rectangle queries, the need check and the processing all go through this cached
 * list, so they agree on what will run.
 */
#include <vexa/denoise_effects/HushlenEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/effects/EffectFactory.h>
#include <vexa/core/Diagnostics.h>

namespace vexa {

namespace {

constexpr const char* kLevel = "DullParameter";
constexpr float kMaxLevel = 10;

}  // namespace

const EffectDescription& HushlenEffect::description() {
    // Its look on the sweep's pictures: up to 1.06 times the input's top (1_StLouisArchMultExpEV-1.82.jpeg at full
    // size), 0.03 of it below its bottom (1_StLouisArchMultExpEV-1.82.jpeg at full size).
    static const EffectDescription d{
        "VEXAHushlenEffect", 1, {{kLevel, 0, kMaxLevel, 0, false, std::nullopt, std::nullopt, Chain{}}},
                                     OutputBound{.headroom = 1.2f, .undershoot = 0.05f}};
    return d;
}

// Returns a reference to the cached list, which a later call rebuilds in place once the level or
// its data differ, so don't hold it across a parameter change.
const std::vector<EffectPtr>& HushlenEffect::chain() const {
    const Parameter* level = findParameterByName(parameters, kLevel);
    // Levels round to the nearest whole step: 0.4 counts as 0 and yields an empty chain.
    const int steps = level ? int(std::lround(level->value)) : 0;
    const Chain* listed = level ? std::get_if<Chain>(&level->currentData) : nullptr;
    const Chain wanted = listed ? *listed : Chain{};
    if (steps == levelMadeFor_ && wanted == chainMadeFor_) return chain_;
    // The key is stored before building, so an empty result or skipped entries are remembered too,
    // and their diagnostics aren't written again on the next call.
    levelMadeFor_ = steps;
    chainMadeFor_ = wanted;
    chain_.clear();
    if (steps <= 0) return chain_;
    Chain entries = wanted;
    // Level 3 gives "Fine" 60; from level 5 on it stays at 100.
    if (entries.empty()) entries.push_back({"VEXADenoiseEffect", {{"Fine", std::min(100.f, 20.f * float(steps))}}});
    for (const auto& [identifier, values] : entries) {
        // A chain naming this effect would run itself without end.
        if (identifier == id()) {
            writeDiagnosticAs("", "Denoise chain names itself; entry skipped");
            continue;
        }
        EffectPtr effect = EffectFactory::instance().makeEffectWithID(identifier, parametersContext);
        if (!effect) continue;
        // Values are set on a copy of the parameters and handed back together; an unknown name is
        // reported and the other values still apply.
        std::vector<Parameter> list = effect->getCurrentParameters();
        for (const auto& [name, value] : values)
            if (Parameter* p = findParameterByName(list, name)) p->setValue(value);
            else writeDiagnosticAs("", "Unknown parameter \"" + name + "\" of " + identifier);
        effect->setParameters(list);
        if (effectContext) effect->setEffectContext(effectContext);
        chain_.push_back(std::move(effect));
    }
    return chain_;
}

bool HushlenEffect::isNeedProcessing() const { return !chain().empty(); }

void HushlenEffect::setEffectContext(std::shared_ptr<EffectContext> context) {
    Effect::setEffectContext(context);
    // Walks chain_ rather than chain(), so nothing is built here; effects made later get their
    // context in chain().
    for (const EffectPtr& e : chain_) e->setEffectContext(context);
}

Rect HushlenEffect::getInRectForOutRect(Rect rect) const {
    const auto& effects = chain();
    // Goes from the last effect to the first, because the area one effect reads is the area its
    // predecessor must deliver.
    for (auto it = effects.rbegin(); it != effects.rend(); ++it) rect = (*it)->getInRectForOutRect(rect);
    return rect;
}

Rect HushlenEffect::getOutRectForInRect(Rect rect) const {
    for (const EffectPtr& e : chain()) rect = e->getOutRectForInRect(rect);
    return rect;
}

bool HushlenEffect::processImage(EffectCallContext& ctx) {
    if (!ctx.input) return false;
    const auto& effects = chain();
    ImageDataPtrConst current = ctx.input;
    for (const EffectPtr& effect : effects) {
        // A stop ends the call as a success, without the final copy to ctx.output.
        if (ctx.isStopped()) return true;
        if (!effect->isNeedProcessing()) continue;
        EffectCallContext step = ctx;
        step.input = current;
        step.output = std::make_shared<ImageData>(current->size(), current->colorProfileType());
        effect->setAdditionalSettings(additionalSettings);
        if (!effect->processImageWrapper(step)) return false;
        current = step.output;
    }
    // If no effect ran, current is still ctx.input; when that is the output as well, there is
    // nothing to copy.
    if (current == ctx.output) return true;
    outputAtInputSize(ctx);
    std::copy_n(current->data(), size_t(current->area()), ctx.output->data());
    return true;
}

}  // namespace vexa
