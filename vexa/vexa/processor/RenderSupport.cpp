/*
 * Holds the small helpers around a render: size and rectangle arithmetic, scale settings, the
 * pooling switch for exports and a timer.
 */
#include <vexa/processor/RenderSupport.h>

#include <algorithm>
#include <cmath>

#include <boost/timer/timer.hpp>

#include <vexa/utils/MemoryManager/MemoryManager.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

Size thumbnailSizeFor(Size base) {
    // A 6000 x 4000 base gives min(1500, 120) = 120 wide and 80 high; 400 x 300 gives 100 x 75.
    const int tw = std::min(base.width / 4, 120);
    // Widths below 4 give a zero thumbnail width by integer division; a zero base width must not
    // reach the division below.
    if (base.width == 0 || tw == 0) return {tw, 0};
    return {tw, int(std::roundf(float(tw) / float(base.width) * float(base.height)))};
}

Rect clipFinalRect(Rect r, Size size) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    // For {-10, 5, 50, 20} in 30 x 20 the edges become 0..30 and 5..20, so the result is {0, 5,
    // 30, 15}.
    const int x1 = std::min(r.x + r.width, size.width), y1 = std::min(r.y + r.height, size.height);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

LowResScaleFactors readLowResScaleFactors() {
    LowResScaleFactors f;
    Settings* s = vexasettings();
    // Without a settings object the struct's own defaults apply.
    if (!s) return f;
    f.retina = s->get<float>("LowResScaleFactor.retina", f.retina);
    // The key's spelling is what stored settings files carry.
    f.nonRetina = s->get<float>("LowResScaleFactor.nonreting", f.nonRetina);
    f.minimalSideLength = s->get<unsigned long>("LowResScaleFactor.minimalSideLength", f.minimalSideLength);
    return f;
}

ExportPoolingScope::ExportPoolingScope(bool exportMode) : active_(exportMode) {
    if (active_) MemoryManager::instance()->setEnable(false);
}

ExportPoolingScope::~ExportPoolingScope() {
    if (active_) MemoryManager::instance()->setEnable(true);
}

void IPCU_CACHE_RESET_REASON_OUT(const char*, ...) {}
void IPCU_COUT(const char*, ...) {}
void IPCU_IMOUT(ImageDataPtr, std::string, unsigned long, unsigned long, std::string, std::shared_ptr<BaseLayer>,
                std::string) {}

// Keeps the Boost timer out of the header.
struct ProcessingTimer::Impl {
    boost::timer::cpu_timer timer;
};

ProcessingTimer::ProcessingTimer() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can delete Impl only where its type is complete.
ProcessingTimer::~ProcessingTimer() = default;
void ProcessingTimer::stop() { impl_->timer.stop(); }
std::string ProcessingTimer::text() const { return impl_->timer.format(2, "ProcessingTime: %ss\n"); }

}  // namespace vexa
