#pragma once

#include <cstdint>
#include <memory>

#include <vexa/inpainting/InpaintTypes.h>
#include <vexa/inpainting/MaskedImage.h>

// Base of the two inpainting engines: the window sizes, the quality and the picture, with the
// progress and cancel machinery they share. Progress, cancel and user data are process-wide,
// so one inpainting runs at a time.
class CImageInpainterBase {
public:
    class ExceptionCancel {};
    class ExceptionCannotInpaint {};

    static const float QUALITY_LOW;
    static const float QUALITY_MEDIUM;
    static const float QUALITY_HIGH;

    // Stores the three pointers in the process-wide state and zeroes the counters.
    CImageInpainterBase(int image_width, int image_height, int width, int height, int height_factor,
                        uint8_t* cancel, vexa::inpaint_progress_f progress, void* user_data);
    CImageInpainterBase(const CImageInpainterBase&) = delete;
    CImageInpainterBase& operator=(const CImageInpainterBase&) = delete;
    virtual ~CImageInpainterBase() = default;

    virtual std::shared_ptr<MaskedImage> inpaint() = 0;
    virtual void set_quality(float value) { quality = value; }
    virtual std::shared_ptr<MaskedImage> create_masked_image(int width, int height) = 0;

    int32_t image_width;
    int32_t image_height;
    int32_t width;
    int32_t height;
    int32_t height_factor;
    float quality = 0.5f;
    std::shared_ptr<MaskedImage> masked_image;

    static uint8_t* cancel_flag;
    static vexa::inpaint_progress_f progress_callback;
    static void* user_data;
    static uint64_t progress_max;
    static uint64_t progress_curr;
    static uint64_t progress_step;
    static uint64_t progress_prev;
};

// Adds n units of work; past the next step reports min(ceil(curr * 100 / max), 100) and then
// throws ExceptionCancel when the cancel byte is set. Calling thread only.
void on_inpaint_progress_step(uint64_t n);
// Throws ExceptionCancel when the cancel byte is set.
void throw_if_inpaint_cancelled();
// Reports a percentage to the callback, when there is one.
void report_inpaint_progress(double percent);
