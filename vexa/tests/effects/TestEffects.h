/*
 * Supplies effects and images whose results can be worked out by hand, for testing composites of
 * effects. TestChain builds its LinearTestEffect children and passes them to EffectsArray; set
 * then changes one child's value by name, and the counters and copies kept in each child show
 * whether it ran and with what. The counters of overlapping runs are static and thus shared by all
 * instances. makeRamp and maxAbsDiff provide an input and a comparison for the output.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <vexa/effects/Effect.h>
#include <vexa/effects/EffectSettingsTree.h>
#include <vexa/effects/EffectsArray.h>

namespace vxtest {

using vexa::ImageData;
using vexa::ImageDataPtr;

// Red grows with the column and green with the row, so a shift in either direction shows up. Pixel
// (3, 2) is {0.03, 0.04, 0.5}.
inline ImageDataPtr makeRamp(int w, int h) {
    auto img = std::make_shared<ImageData>(vexa::Size{w, h}, vexa::ImageDataColorProfileType_sRGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->at(x, y) = {0.01f * x, 0.02f * y, 0.5f};
    return img;
}

inline float maxAbsDiff(const ImageData& a, const ImageData& b) {
    // Images of different size have no meaningful distance; the huge value makes any sensible
    // tolerance check fail, and returning early keeps the loop from reading past the smaller
    // image.
    if (a.size() != b.size()) return 1e30f;
    float d = 0;
    for (int64_t i = 0; i < a.area(); ++i) {
        const auto& p = a.data()[i];
        const auto& q = b.data()[i];
        d = std::max({d, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
    return d;
}

// out = in * gain + value / 100 on every channel; order of children matters because gains differ.
// Records what it was given so tests can check the buffers a composite hands out.
class LinearTestEffect : public vexa::Effect {
public:
    LinearTestEffect(std::string parameterName, float gain, std::string id = "VEXALinearTestEffect")
        : Effect(std::move(id)), name_(std::move(parameterName)), gain_(gain) {
        // Belongs in this body: during the base constructor name_ does not exist yet, and a
        // virtual call made there would not reach the override below.
        setParametersDefault();
    }

    std::vector<vexa::Parameter> getDefaultParameters() const override {
        return {vexa::Parameter(name_, -100, 100, 0, false)};
    }

    bool processImage(vexa::EffectCallContext& ctx) override {
        ++runs;
        // Stays true once any run has received one buffer as both input and output. Such a run
        // still computes correctly, because each output pixel depends only on the input pixel at
        // the same index.
        sawSameBuffer = sawSameBuffer || ctx.input.get() == ctx.output.get();
        if (sleepMs) {
            // Counts this run among those asleep right now: with two overlapping runs the second
            // gets 2 and raises the maximum to 2. Runs with sleepMs at 0 are not counted.
            const int now = ++active();
            // Raised atomically, so two overlapping runs can't hide each other.
            int seen = maxActive();
            while (seen < now && !maxActive().compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
            --active();
        }
        if (nested) {
            // The nested effect receives a copy of the context, so members it reassigns leave this
            // run's ctx as it was.
            vexa::EffectCallContext inner = ctx;
            nested->processImageWrapper(inner);
        }
        // With gain 2 and value 50, an input of 0.2 becomes 0.2 * 2 + 0.5 = 0.9.
        const float offset = parameters[0].value / 100.0f;
        for (int64_t i = 0; i < ctx.input->area(); ++i) {
            const auto& p = ctx.input->data()[i];
            ctx.output->data()[i] = {p.r * gain_ + offset, p.g * gain_ + offset, p.b * gain_ + offset};
        }
        lastVerboseLevel = verboseLevel;
        lastSettings = vexa::EffectSettingsTree::of(settings);
        // A failing run has already written its output and its records by now, so a test can still
        // inspect them.
        return !fail;
    }

    static std::atomic<int>& active() { static std::atomic<int> n{0}; return n; }
    // Nothing here lowers this maximum, so a test that relies on it must reset it first.
    static std::atomic<int>& maxActive() { static std::atomic<int> n{0}; return n; }

    int runs = 0;
    bool sawSameBuffer = false;
    bool fail = false;
    int sleepMs = 0;
    // Not owned; the test keeps the effect alive while this one can run.
    vexa::Effect* nested = nullptr;
    int lastVerboseLevel = -1;
    boost::property_tree::ptree lastSettings;

private:
    std::string name_;
    float gain_;
};

// A chain of linear test effects "P0", "P1", ... with gains 0.5, 2, 0.75, 1.5, 0.9, ...
template <size_t N>
class TestChain : public vexa::EffectsArray<N> {
public:
    TestChain() : vexa::EffectsArray<N>("VEXATestChainEffectID", makeChildren()) {}

    // The cast holds because makeChildren fills every slot with a LinearTestEffect.
    LinearTestEffect& child(size_t i) { return static_cast<LinearTestEffect&>(*this->children[i]); }
    int cachedIndexForTest() const { return this->cachedIndex; }
    vexa::Rect cachedRectForTest() const { return this->cachedRect; }

    // Edits a copy of the list and hands the whole list back; with an unknown name the values go
    // back as they were.
    void set(const std::string& name, float value) {
        auto list = this->getCurrentParameters();
        for (auto& p : list)
            if (p.name == name) p.setValue(value);
        this->setParameters(list);
    }

private:
    static typename vexa::EffectsArray<N>::Children makeChildren() {
        static const float gains[] = {0.5f, 2.0f, 0.75f, 1.5f, 0.9f, 1.1f};
        typename vexa::EffectsArray<N>::Children c;
        // The gains repeat after six children, so "P6" has 0.5 like "P0".
        for (size_t i = 0; i < N; ++i)
            c[i] = std::make_unique<LinearTestEffect>("P" + std::to_string(i), gains[i % 6]);
        return c;
    }
};

}  // namespace vxtest
