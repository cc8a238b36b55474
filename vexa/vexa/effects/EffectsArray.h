#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <vexa/core/Diagnostics.h>
#include <vexa/effects/Effect.h>

namespace vexa {

// An effect made of a fixed chain of N child effects with one joined parameter list. Values are
// pushed into the children by name at every run; while only a later child's parameters change,
// the result of the unchanged children before it is kept and the chain restarts there.
//
// A child never gets the same buffer as input and output: results alternate between the
// caller's output and the composite's own work buffer, and the caller's context is left alone.
template <size_t N>
class EffectsArray : public Effect {
    static_assert(N >= 1, "a composite needs at least one child");

public:
    using Children = std::array<std::unique_ptr<Effect>, N>;

    EffectsArray(const std::string& identifier, Children chain) : Effect(identifier), children(std::move(chain)) {
        setParametersDefault();
    }

    void clearCache() override {
        dropCache();
        for (auto& child : children) child->clearCache();
    }

    bool processImage(EffectCallContext& ctx) override {
        const int changedChild = distributeParameters();
        if (!ctx.input) {
            writeDiagnostic("no input image");
            return false;
        }
        if constexpr (N == 1) {
            if (children[0]->isNeedProcessing()) {
                EffectCallContext childCtx = ctx;
                const bool ok = children[0]->processImageWrapper(childCtx);
                ctx.output = childCtx.output;
                return ok;
            }
            ctx.input->copyTo(ctx.output);
            return true;
        } else {
            return runChain(ctx, changedChild);
        }
    }

    std::vector<Parameter> getDefaultParameters() const override {
        std::vector<Parameter> joined;
        for (const auto& child : children) {
            std::vector<Parameter> own = child->getDefaultParameters();
            joined.insert(joined.end(), own.begin(), own.end());
        }
        return joined;
    }

    void setParametersContext(EffectParametersContextPtrConst context) override {
        for (auto& child : children) child->setParametersContext(context);
        Effect::setParametersContext(std::move(context));
    }

    void setAdditionalSettings(std::shared_ptr<const EffectAdditionalSettings> s) override {
        for (auto& child : children) child->setAdditionalSettings(s);
        Effect::setAdditionalSettings(std::move(s));
    }

    void setEffectContext(std::shared_ptr<EffectContext> context) override {
        Effect::setEffectContext(context);
        for (auto& child : children) child->setEffectContext(context);
    }

    // Pushes every value and datum into the child holding a parameter of that name; returns
    // the lowest index of a child whose stored parameters changed, or -1.
    virtual int distributeParameters() {
        if (parameters.empty()) return -1;
        size_t first = N;
        for (const Parameter& p : parameters) {
            for (size_t i = 0; i < N; ++i) {
                Parameter* own = findParameterByName(children[i]->parameters, p.name);
                if (!own) continue;
                if (own->setValue(p.value)) first = std::min(first, i);
                if (own->setOptionalData(p.currentData)) first = std::min(first, i);
            }
        }
        return first == N ? -1 : int(first);
    }

protected:
    // The parameter `name` of child `index`, or null: for composites that set a child's values
    // themselves rather than by the joined list.
    Parameter* childParameter(size_t index, const std::string& name) {
        return index < N ? findParameterByName(children[index]->parameters, name) : nullptr;
    }

    Children children;
    ImageDataPtr workImage;
    ImageDataPtr cachedImage;
    int32_t cachedIndex = -1;
    Rect cachedRect;

private:
    void dropCache() {
        cachedImage.reset();
        cachedIndex = -1;
        cachedRect = Rect();
    }

    bool runChain(EffectCallContext& ctx, int changedChild) {
        size_t start = 0;
        int storeAfter = -1;
        ImageDataPtrConst current = ctx.input;  // the result so far
        if (ctx.reference) {
            if (cachedIndex != -1 && cachedImage &&
                (cachedImage->size() != ctx.input->size() || ctx.roi != cachedRect || cachedIndex >= changedChild))
                dropCache();
            if (changedChild > 0) {
                if (cachedImage && cachedIndex == changedChild - 1) {
                    current = cachedImage;
                    start = size_t(changedChild);
                } else {
                    storeAfter = changedChild - 1;
                }
            }
        }

        // Results alternate between the caller's output and the work buffer; a buffer is
        // (re)made only when it is missing or of another size, so steady editing allocates nothing.
        if (!ctx.output || ctx.output->size() != ctx.input->size()) ctx.input->copyTo(ctx.output);
        if (!workImage || workImage->size() != ctx.input->size()) ctx.input->copyTo(workImage);

        bool ok = true;
        for (size_t i = start; i < N; ++i) {
            if (children[i]->isNeedProcessing()) {
                ImageDataPtr& dest = current == ctx.output ? workImage : ctx.output;
                EffectCallContext childCtx = ctx;
                childCtx.input = current;
                childCtx.output = dest;
                ok = children[i]->processImageWrapper(childCtx) && ok;
                // A child may swap in a buffer of its own; its result still goes to dest.
                if (childCtx.output && childCtx.output != dest) childCtx.output->copyTo(dest);
                current = dest;
            }
            if (int(i) == storeAfter) {
                // A stopped render leaves partial results behind: never keep them.
                if (ctx.isStopped()) {
                    dropCache();
                } else {
                    current->copyTo(cachedImage);
                    cachedIndex = storeAfter;
                    cachedRect = ctx.roi;
                }
            }
        }
        if (current != ctx.output) current->copyTo(ctx.output);
        return ok;
    }
};

}  // namespace vexa
