/*
 * Maps pixels through a colour function that has been sampled into a lattice, and samples it again
 * only when the parameter key differs from the stored one. A call compares keys, refills if needed
 * and then maps its pixels, in that order and under one lock. A second, briefly held lock covers
 * just the stored key and the refill counter, so the counter can be read while a long mapping
 * runs.
 */
#include <vexa/color/lut/BakedColourTable.h>

#include <algorithm>

#include <tbb/task_arena.h>

#include <vexa/imaging/PixelLoops.h>

namespace vexa {

namespace {

// No mapped parameter of any baking effect can take this value, so the first call fills.
constexpr float kNeverAKey = -1000.0f;

inline PixelRGB<float> clampUnit(const PixelRGB<float>& x) {
    return {std::clamp(x.r, 0.0f, 1.0f), std::clamp(x.g, 0.0f, 1.0f), std::clamp(x.b, 0.0f, 1.0f)};
}

}  // namespace

BakedColourTable::BakedColourTable(int lutSize, size_t keyLength)
    : size(lutSize), lutMapper(std::make_shared<TetrahedralLUTMapper>()), cachedParameters(keyLength, kNeverAKey) {
    lutMapper->resize(lutSize);
}

size_t BakedColourTable::refillCount() const {
    std::lock_guard<std::mutex> lock(cacheMutex);
    return refills;
}

void BakedColourTable::apply(const std::vector<float>& key, const std::function<ColourFunction()>& makeFunction,
                             const PixelRGB<float>* in, PixelRGB<float>* out, size_t count, const Mix& mix) {
    std::lock_guard<std::mutex> table(lutMutex);
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        const size_t n = std::min(key.size(), cachedParameters.size());
        for (size_t i = 0; i < n && !changed; ++i)
            changed = key[i] < cachedParameters[i] || key[i] > cachedParameters[i];
        // A key of another length is a change even when the shared entries agree; the stored copy
        // then takes the new length.
        if (key.size() != cachedParameters.size()) changed = true;
        if (changed) {
            cachedParameters = key;
            ++refills;
        }
    }
    // Isolated so that a worker waiting inside these loops never picks up another render of
    // this effect, which would block on the lock this thread holds.
    tbb::this_task_arena::isolate([&] {
        if (changed) lutMapper->Update(makeFunction(), size);
        const TetrahedralLUTMapper& mapper = *lutMapper;
        const float A = mix.amount;
        forEachIndex(count, [&](size_t i) {
            // Copied before out[i] is written, because both may be the same memory.
            const PixelRGB<float> x = in[i];
            switch (mix.combination) {
                case Combination::Residue: {
                    // For x.r = 1.3, q.r is 1 and the 0.3 left over is added to the looked-up
                    // value.
                    const PixelRGB<float> q = clampUnit(x), t = mapper.MapPixelColor(q);
                    out[i] = {t.r + (x.r - q.r), t.g + (x.g - q.g), t.b + (x.b - q.b)};
                    break;
                }
                case Combination::OverflowLookup: {
                    const PixelRGB<float> q = clampUnit(x), t = mapper.MapPixelColor(q);
                    // For x.r = 1.3 the second look-up has red 0.3. A pixel within [0, 1] looks up
                    // black here, and that entry is still added.
                    const PixelRGB<float> e = mapper.MapPixelColor(clampUnit({x.r - q.r, x.g - q.g, x.b - q.b}));
                    out[i] = {t.r + e.r, t.g + e.g, t.b + e.b};
                    break;
                }
                case Combination::AmountBlend: {
                    const PixelRGB<float> q = clampUnit(x), t = mapper.MapPixelColor(q);
                    // With x.r = 1.2, t.r = 0.8 and A = 0.5 this gives 1.2 + 0.5 * (0.8 - 1) =
                    // 1.1.
                    out[i] = {x.r + A * (t.r - q.r), x.g + A * (t.g - q.g), x.b + A * (t.b - q.b)};
                    break;
                }
                case Combination::ClampedAmountBlend: {
                    const PixelRGB<float> q = clampUnit(x), t = mapper.MapPixelColor(q);
                    // The clamp matters when A exceeds 1: q.r = 0.6, t.r = 0.9 and A = 2 reach
                    // 1.2, which is held at 1 before the excess returns.
                    const PixelRGB<float> m =
                        clampUnit({q.r + A * (t.r - q.r), q.g + A * (t.g - q.g), q.b + A * (t.b - q.b)});
                    out[i] = {m.r + (x.r - q.r), m.g + (x.g - q.g), m.b + (x.b - q.b)};
                    break;
                }
                case Combination::GainAmountBlend: {
                    const float g = mix.gain ? mix.gain[i] : 1.0f;
                    // The gain only moves the point of look-up; the blend below starts from the
                    // ungained x, so A = 0 leaves the pixel as it was.
                    const PixelRGB<float> t = mapper.MapPixelColor(clampUnit({x.r * g, x.g * g, x.b * g}));
                    out[i] = {x.r + A * (t.r - x.r), x.g + A * (t.g - x.g), x.b + A * (t.b - x.b)};
                    break;
                }
            }
        });
    });
}

}  // namespace vexa
