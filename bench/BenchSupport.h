// What the benchmark programs share: the 24-megapixel frame size, a smooth test picture (also as
// an image of the library's model), a whole-picture effect call, setting an effect's parameter,
// the megapixels-per-second counter and the peak-memory readings.
#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <cstdlib>
#include <sys/resource.h>

#include <vexa/effects/Effect.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageData/ImageData.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageSource.h>

#include <benchmark/benchmark.h>

namespace vxbench {

inline constexpr vexa::Size k24MP{6000, 4000};

// Gradients across and down with a fine diagonal texture; `xGain` above 1 takes the right part
// of the frame past white, as HDR working images are.
inline vexa::ImageDataPtr gradientPicture(vexa::Size size = k24MP, float xGain = 1.1f,
                                          vexa::ImageDataColorProfileType profile = vexa::ImageDataColorProfileType_sRGB) {
    auto img = std::make_shared<vexa::ImageData>(size, profile);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            img->at(x, y) = {0.02f + xGain * float(x) / float(size.width), 0.05f + 0.6f * float(y) / float(size.height),
                             0.1f + 0.3f * float((x + y) % 97) / 97.0f};
    return img;
}

// The shared 24-MP gradient picture, made once per program.
inline const vexa::ImageDataPtr& picture24MP() {
    static const vexa::ImageDataPtr img = gradientPicture();
    return img;
}

// The pixels as the library's image model holds a picture, with empty metadata.
inline std::shared_ptr<vexa::Image> imageOf(vexa::ImageDataPtr pixels) {
    return std::make_shared<vexa::Image>(
        std::make_shared<const vexa::ImageSource>(std::move(pixels), std::make_shared<vexa::ImageMetadata>()));
}

// The shared 24-MP gradient picture as an image, made once per program.
inline const std::shared_ptr<vexa::Image>& image24MP() {
    static const std::shared_ptr<vexa::Image> image = imageOf(picture24MP());
    return image;
}

// A call that renders the whole of `input` as one region into a fresh picture of its size, the
// effect's context holding `input` as the layer's input with caching on.
inline vexa::EffectCallContext cachedWholePictureCall(vexa::Effect& effect, const vexa::ImageDataPtr& input) {
    auto context = std::make_shared<vexa::EffectContext>();
    context->layerInput = input;
    context->useCache = true;
    effect.setEffectContext(context);
    vexa::EffectCallContext ctx;
    ctx.input = input;
    ctx.output = std::make_shared<vexa::ImageData>(input->size(), vexa::ImageDataColorProfileType_sRGB);
    ctx.roi = input->rect();
    return ctx;
}

inline void setParameter(vexa::Effect& effect, std::string_view name, float value) {
    auto list = effect.getCurrentParameters();
    for (auto& p : list)
        if (p.name == name) p.setValue(value);
    effect.setParameters(list);
}

inline void setParameterAt(vexa::Effect& effect, size_t position, float value) {
    auto list = effect.getCurrentParameters();
    list.at(position).setValue(value);
    effect.setParameters(list);
}

// Megapixels per second, `pixels` being what one iteration processes.
inline void setMegapixelRate(benchmark::State& state, double pixels, const char* counter = "MP/s") {
    state.counters[counter] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Resident memory from /proc/self/status: a field such as "VmRSS:" in MiB, the high-water mark
// since the last reset, and the reset itself.
inline double statusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    const size_t n = std::string(key).size();
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(n)) / 1024.0;
    return 0;
}
inline double peakMiB() { return statusMiB("VmHWM:"); }
inline double residentMiB() { return statusMiB("VmRSS:"); }
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// CPU seconds the whole process has used so far, user and system, over all its threads: on a
// shared machine a steadier measure of work than wall time.
inline double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

// The process's CPU seconds so far split into user and system time, its minor page faults and
// its threads' context switches (all threads): the system share is mostly the kernel clearing the
// fresh pages those faults map. A voluntary switch is a thread going to sleep, mostly an idle
// pool worker that has spun and yielded for its while and now waits to be woken for more work;
// an involuntary one is a thread giving its core to another process, mostly by such a yield on a
// busy machine. On an idle machine a yield returns at once and is counted in neither.
struct ProcessUsage {
    double userSeconds = 0, systemSeconds = 0, minorFaults = 0;
    double voluntarySwitches = 0, involuntarySwitches = 0;
};
inline ProcessUsage processUsage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return {secs(u.ru_utime), secs(u.ru_stime), double(u.ru_minflt), double(u.ru_nvcsw), double(u.ru_nivcsw)};
}

// The machine's one-minute load average: wall seconds on a shared machine are read beside it.
inline double loadAverage() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : 0.0;
}

}  // namespace vxbench
