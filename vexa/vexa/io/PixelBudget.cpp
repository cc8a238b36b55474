/*
 * Picks the pixel limit from a process-wide override when that is non-zero, otherwise from the
 * tuning setting, and tests picture sizes against it.
 */
#include <vexa/io/PixelBudget.h>

#include <atomic>

#include <vexa/utils/Settings/TuningTree.h>

namespace vexa {

namespace {

std::atomic<uint64_t> overridden{0};

uint64_t fromSettings() {
    // Read once, on the first call that finds no override; later changes to the setting are not
    // seen.
    static const uint64_t value = [] {
        const int64_t v = settings().get<int64_t>("image_pixel_budget", int64_t(kDefaultPixelBudget));
        return v > 0 ? uint64_t(v) : kDefaultPixelBudget;
    }();
    return value;
}

}  // namespace

uint64_t pixelBudget() {
    const uint64_t v = overridden.load(std::memory_order_relaxed);
    return v ? v : fromSettings();
}

void setPixelBudget(uint64_t pixels) { overridden.store(pixels, std::memory_order_relaxed); }

bool withinPixelBudget(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return false;
    // Division keeps a forged 2^31 x 2^31 from wrapping the product.
    return uint64_t(width) <= pixelBudget() / uint64_t(height);
}

}  // namespace vexa
