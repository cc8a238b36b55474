/*
 * Multiplies the three colour channels of a picture by one gain taken from a single parameter,
 * with the rows shared out among TBB tasks.
 */
#pragma once

// A plain gain as a real effect for the benchmarks: one parameter, a parallel row loop.

#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/effects/Effect.h>

class BenchGainEffect : public vexa::Effect {
public:
    // The gain is 1 + value * perStep; `value` starts at `amount`.
    explicit BenchGainEffect(std::string parameterName = "Amount", float amount = 0.0f, float perStep = 0.01f)
        : Effect("VEXABenchGainEffect"), name_(std::move(parameterName)), perStep_(perStep) {
        setParametersDefault();
        if (amount != 0.0f) {
            // The defaults must be in place by now, as p[0] is the parameter they supply.
            auto p = getCurrentParameters();
            p[0].setValue(amount);
            setParameters(p);
        }
    }
    std::vector<vexa::Parameter> getDefaultParameters() const override {
        return {vexa::Parameter(name_, -100, 100, 0, false)};
    }
    bool processImage(vexa::EffectCallContext& ctx) override {
        // With perStep 0.01 a value of 50 gives 1.5, 0 leaves the picture unchanged and -100 gives
        // black; results are not clamped.
        const float gain = 1.0f + parameters[0].value * perStep_;
        const auto& in = *ctx.input;
        auto& out = *ctx.output;
        // Each task writes only its own rows, so no lock is needed. The output must be at least as
        // large as the input.
        tbb::parallel_for(tbb::blocked_range<int>(0, in.height(), 1), [&](const tbb::blocked_range<int>& rows) {
            for (int y = rows.begin(); y != rows.end(); ++y) {
                const auto* s = in.row(y);
                auto* d = out.row(y);
                for (int x = 0; x < in.width(); ++x) d[x] = {s[x].r * gain, s[x].g * gain, s[x].b * gain};
            }
        });
        return true;
    }

private:
    std::string name_;
    float perStep_;
};
