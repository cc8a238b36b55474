// The OpenCL roads (on whatever OpenCL devices there are; the CPU driver pocl serves when there
// is no GPU) against the CPU roads, in one run: the tiled denoise and grain filters and the
// saturation, vibrance, look-up-table and blur effects on 24 MP.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <vexa/blur_detail_effects/BlurEffect.h>
#include <vexa/colour_effects/LUTMappingEffect.h>
#include <vexa/colour_effects/SaturationEffect.h>
#include <vexa/colour_effects/VibranceEffect.h>
#include <vexa/effects/EffectContext.h>
#include <vexa/gpu/CLContextsManager.h>
#include <vexa/gpu/HIFilter.h>
#include <vexa/gpu/HIFilterDenoise.h>
#include <vexa/gpu/HIFilterGrain.h>
#include <vexa/gpu/TiledProcessorsManager.h>
#include <vexa/utils/Settings/Settings.h>

#include "BenchSupport.h"

namespace {

using namespace vexa;

// Admits CPU devices (the CPU driver) before the device list is built; true with a context.
bool openCL() {
    // Evaluated once per process. The environment and the setting come before contextsCount(), the
    // first use of the contexts manager here, because they decide which devices it can find.
    static const bool ready = [] {
        // The last argument 0 keeps a POCL_DEVICES value that the caller has already set.
        setenv("POCL_DEVICES", "pthread", 0);
        vexasettings()->set("OpenCLprocessing.allowCPUDevices", "true", true);
        const bool any = CLContextsManager::instance().contextsCount() > 0;
        // Registration happens with or without a context, since the CPU runs also take their
        // processors from this registry.
        riri::HIFiltersRegister(false);
        return any;
    }();
    return ready;
}

// The registry of a filter with only its CPU processor, for the scope.
struct CpuOnly {
    // Kept as a copy, because the destructor needs the key again to put the list back.
    std::string name;
    std::vector<riri::TiledProcessorsManager::ProcessorPtr> saved;
    explicit CpuOnly(std::string n) : name(std::move(n)) {
        // A reference into the registry, so the assignment below changes what the filters find. A
        // name without an entry gets an empty list, which is left empty.
        auto& list = riri::TiledProcessorsManager::instance().processors[name];
        saved = list;
        // The CPU processor is taken to be the last in the list: {OpenCL, CPU} becomes {CPU}, and
        // a list of one stays as it is. Registering something after the CPU processor would make
        // the CPU runs measure that instead.
        if (!list.empty()) list = {list.back()};
    }
    // Restores the full list, so a later OpenCL run of the same filter has its processors again.
    ~CpuOnly() { riri::TiledProcessorsManager::instance().processors[name] = saved; }
};

void Denoise(benchmark::State& state, bool fast, bool useOpenCL) {
    // openCL() stands first in the condition so that it also runs for the CPU case; with the
    // operands swapped, a CPU run on its own would skip the registration of the filters.
    if (!openCL() && useOpenCL) return state.SkipWithError("no OpenCL context");
    const Size size = vxbench::k24MP;
    const size_t n = size_t(size.area());
    std::vector<float> plane(n), out(n);
    const ImageDataPtr& pic = vxbench::picture24MP();
    // The filter works on single planes, so the green channel is copied out before the timed loop.
    for (size_t i = 0; i < n; ++i) plane[i] = pic->data()[i].g;
    std::unique_ptr<CpuOnly> cpu;
    // The name has to follow the same fast flag as the call below, or the registry entry of the
    // other filter would be narrowed. The object lives until the function returns, past the loop.
    if (!useOpenCL) cpu = std::make_unique<CpuOnly>(fast ? "HIFilterDenoiseFast" : "HIFilterDenoise");
    // The call takes arrays of plane pointers; with one plane, the address of a single pointer
    // serves as the array. The plane is both the source and the guide.
    float* s = plane.data();
    float* d = out.data();
    for (auto _ : state) vx_denoise_single_guide_gray(&s, s, &d, 1, size.width, size.height, 0.2f, nullptr, fast);
    vxbench::setMegapixelRate(state, double(n));
}

void GrainApply(benchmark::State& state, bool useOpenCL) {
    if (!openCL() && useOpenCL) return state.SkipWithError("no OpenCL context");
    const Size size = vxbench::k24MP;
    const size_t n = size_t(size.area());
    // Grain has one float per pixel, the output three: for 24 million pixels that is 96 MB and 288
    // MB.
    std::vector<float> grain(n), out(n * 3);
    // The grain is generated once, outside the loop, so just its application is timed.
    vx_generate_grain_buffer(grain.data(), size, size, Rect(0, 0, size.width, size.height));
    std::unique_ptr<CpuOnly> cpu;
    if (!useOpenCL) cpu = std::make_unique<CpuOnly>("HIFilterGrainApply");
    const float* src = reinterpret_cast<const float*>(vxbench::picture24MP()->data());
    for (auto _ : state)
        vx_apply_grain_to_image(src, out.data(), grain.data(), size, 0.5f, 20.0f, 0.3f, 1.0f, 1.5f, 1.0f);
    vxbench::setMegapixelRate(state, double(n));
}

// An effect made with the OpenCL road on or off, run over the 24-MP picture.
template <class E>
void RunEffect(benchmark::State& state, bool useOpenCL, const char* parameter, float value,
               const std::string& table = {}) {
    if (!openCL() && useOpenCL) return state.SkipWithError("no OpenCL context");
    // The setting holds the wanted value just while the effect is constructed and is then turned
    // off, so the choice of road has to be made in the constructor. An effect that read it later
    // would run with OpenCL off in both variants.
    vexasettings()->set("OpenCLprocessing.enable", useOpenCL ? "true" : "false", true);
    E effect;
    vexasettings()->set("OpenCLprocessing.enable", "false", true);
    if (parameter) vxbench::setParameter(effect, parameter, value);
    // The table's path travels as optional data of the first parameter, and the whole list is then
    // set back on the effect.
    if (!table.empty()) {
        auto list = effect.getCurrentParameters();
        list[0].setOptionalData(table);
        effect.setParameters(list);
    }
    EffectCallContext ctx;
    ctx.input = vxbench::picture24MP();
    ctx.output = std::make_shared<ImageData>(ctx.input->size(), ctx.input->colorProfileType());
    ctx.roi = ctx.input->rect();
    for (auto _ : state) benchmark::DoNotOptimize(effect.processImage(ctx));
    vxbench::setMegapixelRate(state, double(ctx.input->area()));
}

void Saturation(benchmark::State& s, bool ocl) { RunEffect<SaturationEffect>(s, ocl, "Saturation", 40.0f); }
void Vibrance(benchmark::State& s, bool ocl) { RunEffect<VibranceEffect>(s, ocl, "Vibrance", 40.0f); }
void Blur(benchmark::State& s, bool ocl) { RunEffect<BlurEffect>(s, ocl, "radius", 9.0f); }

// Without VX_TESTDATA the path is relative to the working directory, so the benchmark has to be
// started from a folder where ../shared/testdata exists.
std::string sampleTable() {
    const char* root = std::getenv("VX_TESTDATA");
    return std::string(root ? root : "../shared/testdata") + "/luts/kdenlive/TEAL_ORANGE.cube";
}

void LookUpTable(benchmark::State& s, bool ocl) { RunEffect<LUTMappingEffect>(s, ocl, nullptr, 0.0f, sampleTable()); }

}  // namespace

// The arguments after the label are fast and useOpenCL. With one iteration there is no warm-up, so
// whatever a first call sets up is part of the figure.
BENCHMARK_CAPTURE(Denoise, CPU, false, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Denoise, OpenCL, false, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Denoise, FastCPU, true, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Denoise, FastOpenCL, true, true)->Unit(benchmark::kMillisecond)->Iterations(1);
// Here the one argument after the label is useOpenCL, and the library chooses the number of
// iterations.
BENCHMARK_CAPTURE(GrainApply, CPU, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GrainApply, OpenCL, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Saturation, CPU, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Saturation, OpenCL, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Vibrance, CPU, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Vibrance, OpenCL, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookUpTable, CPU, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookUpTable, OpenCL, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blur, CPU, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Blur, OpenCL, true)->Unit(benchmark::kMillisecond);
