// The state hash of a document's layer tree, which every render key carries, and listing a
// preset group of 300 presets, as the presets panel does on every refresh.
//
// Measured on a shared machine under load: the hash of 30 layers of ten effects 3.5 ms (2.8 ms
// CPU); listing 300 single-file presets 22 ms (9.4 ms CPU), mostly reading the files.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGainEffect.h"
#include "BenchSupport.h"
#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/PropertyList.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"

namespace {

namespace fs = std::filesystem;

// 30 sublayers of ten effects each, every effect with one changed value.
std::shared_ptr<VXIPLayer> tree() {
    auto top = VXIPLayer::initWithDefaultSettings();
    for (int l = 0; l < 30; ++l) {
        auto layer = VXIPLayer::initWithDefaultSettings();
        layer->setName("Layer " + std::to_string(l));
        for (int e = 0; e < 10; ++e) {
            auto effect = VXIPEffect::initWithCppEffect(std::make_shared<BenchGainEffect>("Amount", float(e + l)));
            layer->addEffect(effect);
        }
        top->addLayer(layer);
    }
    return top;
}

void BM_StateHash30Layers(benchmark::State& state) {
    const auto top = tree();
    const auto layerState = VXLayerState::initWithLayer(*top);
    for (auto _ : state) benchmark::DoNotOptimize(layerState->stateHash());
}
BENCHMARK(BM_StateHash30Layers)->Unit(benchmark::kMillisecond);

// A user group of 300 single-file presets in a temporary data folder.
class PresetFolder {
public:
    PresetFolder() {
        root_ = fs::temp_directory_path() / ("vx-bench-presets-" + ns::uuidString());
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
        const fs::path custom = VXPresetGroup::userFolder();
        const ns::Array layers{ns::Dictionary{{"Identifier", "Tone"}, {"Effects", ns::Array{}}}};
        for (int i = 0; i < 300; ++i)
            ns::PropertyListSerialization::writePropertyList(
                ns::Dictionary{{"uuid", ns::uuidString()}, {"priority", i % 7}, {"AdjustmentLayers", layers}},
                (custom / ("Preset " + std::to_string(i) + ".vrp")).string(), true);
    }
    ~PresetFolder() { fs::remove_all(root_); }

private:
    fs::path root_;
};

void BM_ListPresetGroup300(benchmark::State& state) {
    const PresetFolder folder;
    for (auto _ : state) {
        const auto group = VXPresetGroup::groupWithId("Custom");
        benchmark::DoNotOptimize(group->loadPresets());
    }
}
BENCHMARK(BM_ListPresetGroup300)->Unit(benchmark::kMillisecond);

}  // namespace
