/*
 * Keeps the progress and cancel state of the running engine in statics and forwards progress to
 * the caller's callback. The engine sets progress_max and progress_step, then calls
 * on_inpaint_progress_step() as pixels are finished, which is also where a cancel request stops it
 * by exception.
 */
#include <vexa/inpainting/ImageInpainterBase.h>

#include <algorithm>
#include <atomic>
#include <cmath>

const float CImageInpainterBase::QUALITY_LOW = 0.0f;
const float CImageInpainterBase::QUALITY_MEDIUM = 0.5f;
const float CImageInpainterBase::QUALITY_HIGH = 1.0f;

uint8_t* CImageInpainterBase::cancel_flag = nullptr;
vexa::inpaint_progress_f CImageInpainterBase::progress_callback = nullptr;
void* CImageInpainterBase::user_data = nullptr;
uint64_t CImageInpainterBase::progress_max = 0;
uint64_t CImageInpainterBase::progress_curr = 0;
uint64_t CImageInpainterBase::progress_step = 0;
uint64_t CImageInpainterBase::progress_prev = 0;

CImageInpainterBase::CImageInpainterBase(int image_width_, int image_height_, int width_, int height_,
                                         int height_factor_, uint8_t* cancel, vexa::inpaint_progress_f progress,
                                         void* user_data_)
    : image_width(image_width_), image_height(image_height_), width(width_), height(height_),
      height_factor(height_factor_) {
    // These overwrite the statics, so building a second engine redirects the reports and
    // cancelling of the first.
    cancel_flag = cancel;
    progress_callback = progress;
    user_data = user_data_;
    progress_max = progress_curr = progress_step = progress_prev = 0;
}

void report_inpaint_progress(double percent) {
    // The callback is documented as required; a missing one must not crash the run.
    if (CImageInpainterBase::progress_callback)
        CImageInpainterBase::progress_callback(percent, CImageInpainterBase::user_data);
}

void throw_if_inpaint_cancelled() {
    // Another thread may raise the byte at any time: read it once, atomically.
    if (CImageInpainterBase::cancel_flag &&
        std::atomic_ref<uint8_t>(*CImageInpainterBase::cancel_flag).load(std::memory_order_relaxed) != 0)
        throw CImageInpainterBase::ExceptionCancel();
}

void on_inpaint_progress_step(uint64_t n) {
    using B = CImageInpainterBase;
    B::progress_curr += n;
    // With progress_max 5000 and a step of 5, single units report at 5, 10 and so on; the first
    // shows 0.1 rounded up to 1. A step of 0 makes every call report.
    if (B::progress_curr >= B::progress_step + B::progress_prev) {
        B::progress_prev = B::progress_curr;
        const double percent = B::progress_max == 0
                                   ? 100.0
                                   : std::min(std::ceil(double(B::progress_curr * 100) / double(B::progress_max)), 100.0);
        report_inpaint_progress(percent);
    }
    // Checked on every call, not just when a report is due, so a large step does not delay
    // cancelling.
    throw_if_inpaint_cancelled();
}
