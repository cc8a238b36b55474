#include <vexa/colour_effects/lut/BakedColourTable.h>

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
                             const PixelRGB<float>* in, PixelRGB<float>* out, size_t count) {
    std::lock_guard<std::mutex> table(lutMutex);
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        const size_t n = std::min(key.size(), cachedParameters.size());
        for (size_t i = 0; i < n && !changed; ++i)
            changed = key[i] < cachedParameters[i] || key[i] > cachedParameters[i];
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
        forEachIndex(count, [&](size_t i) {
            const PixelRGB<float> x = in[i];
            const PixelRGB<float> q = clampUnit(x);
            const PixelRGB<float> t = mapper.MapPixelColor(q);
            out[i] = {t.r + (x.r - q.r), t.g + (x.g - q.g), t.b + (x.b - q.b)};
        });
    });
}

}  // namespace vexa
