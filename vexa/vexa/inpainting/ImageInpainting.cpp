/*
 * Validates the buffers, cuts a window around the selected mask pixels, lets one of the engines
 * fill it and writes the result over a copy of the input. Colours are scaled by 255 on the way
 * into the engine and back on the way out, and window coordinates are offset by x0, y0 from those
 * of the image. Engine exceptions for cancelling and for an unfillable hole become status values
 * here; others pass through to the caller. The output is written only once a fill has succeeded,
 * or when there is nothing to fill.
 */
#include <vexa/inpainting/ImageInpainting.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <vexa/core/ChannelSteps.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/inpainting/ImageInpainter.h>
#include <vexa/inpainting/Inpaint.h>
#include <vexa/inpainting/InpaintLog.h>
#include <vexa/inpainting/Timer.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>

namespace vexa {

namespace {

constexpr const char* kSignature =
    "vexa::EImageInpaintStatus vexa::inpaint_image(vexa::ImageDataPtrConst, vexa::ImageDataPtr, "
    "vexa::MaskImagePtrConst, vexa::EImageInpaintMethod, float, uint8_t *, vexa::inpaint_progress_f, "
    "vexa::EImageInpaintStatus *, void *)";

EImageInpaintStatus refuse(const std::string& message) {
    writeDiagnosticAs(kSignature, message);
    return EImageInpaintStatusFailed;
}

// Both the bounding box and the pixel states use this test; if they differed, selected pixels
// could fall outside the window. NaN counts as not selected.
bool selected(float maskValue) { return maskValue >= 0.5f; }

// Horizontal and vertical luminance gradients, one-sided at the window's edges.
void computeGradients(MaskedImage& image) {
    const int w = image.width, h = image.height;
    auto lum = [&](int x, int y) {
        const MaskedPixel& p = image.at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
        return luma(p.r, p.g, p.b);
    };
    forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            MaskedPixel& p = image.at(x, y);
            // The clamped lookup makes a border pixel its own neighbour, so no read leaves the
            // window. A luminance difference of 10 gives 160, and from 16 upwards the result is
            // capped at 255. Only gx and gy are written while r, g and b are read, so the rows do
            // not depend on each other.
            p.gx = std::min(16.0f * std::fabs(lum(x + 1, y) - lum(x - 1, y)), 255.0f);
            p.gy = std::min(16.0f * std::fabs(lum(x, y + 1) - lum(x, y - 1)), 255.0f);
        }
    });
}

}  // namespace

// Widens the mask's box on each side by its own size, but at least 50, and clips to the image.
// Above quality 0.5 the margin grows towards the full image size. For a 1000 wide image and a box
// at x = 400 of width 100, quality 0.5 gives 300 to 600; quality 0.75 gives a margin of 550 and
// hence the whole width.
Rect inpaintWindow(Size imageSize, Rect box, float quality) {
    int64_t l = box.width, m = box.height;
    if (quality > 0.5f) {
        const float k = (quality - 0.5f) * 2.0f;
        l += int64_t(float(imageSize.width - l) * k);
        m += int64_t(float(imageSize.height - m) * k);
    }
    const int64_t mx = std::max<int64_t>(l, 50), my = std::max<int64_t>(m, 50);
    const int64_t maxx = int64_t(box.x) + box.width - 1, maxy = int64_t(box.y) + box.height - 1;
    const int64_t x0 = std::max<int64_t>(box.x - mx, 0), x1 = std::min<int64_t>(maxx + 1 + mx, imageSize.width);
    const int64_t y0 = std::max<int64_t>(box.y - my, 0), y1 = std::min<int64_t>(maxy + 1 + my, imageSize.height);
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

EImageInpaintStatus inpaint_image(ImageDataPtrConst input, ImageDataPtr output, MaskImagePtrConst mask,
                                  EImageInpaintMethod method, float quality, uint8_t* cancel,
                                  inpaint_progress_f progress, EImageInpaintStatus* /*status*/, void* userData) {
    // A missing or mismatched buffer is a failure: the caller must not build a result from an
    // output this function never wrote, and the sizes bound every read and write below.
    if (!mask) return refuse("Empty mask");
    if (!input) return refuse("Empty inputImage");
    if (!output) return refuse("Empty outputImage");
    const int W = input->width(), H = input->height();
    if (mask->width() != W || mask->height() != H)
        return refuse("Mask size " + std::to_string(mask->width()) + "x" + std::to_string(mask->height()) +
                      " differs from the input's " + std::to_string(W) + "x" + std::to_string(H));
    if (output->width() != W || output->height() != H)
        return refuse("Output size " + std::to_string(output->width()) + "x" + std::to_string(output->height()) +
                      " differs from the input's " + std::to_string(W) + "x" + std::to_string(H));

    Timer timer;
    timer.start();
    if (quality > 1.0f) {
        inpaint_log("WARNING! inpaint_image: quality > %f\n", 1.0);
        quality = 1.0f;
    }
    // The negated comparison also catches NaN, which passes the test above.
    if (!(quality >= 0.0f)) {
        inpaint_log("WARNING! inpaint_image: quality < %f\n", 0.0);
        quality = 0.0f;
    }

    // Starts as an inverted box, so maxx still below 0 after the scan means that no pixel was
    // selected.
    int minx = W, maxx = -1, miny = H, maxy = -1;
    for (int y = 0; y < H; ++y) {
        const float* row = mask->row(y);
        for (int x = 0; x < W; ++x)
            if (selected(row[x])) {
                minx = std::min(minx, x);
                maxx = std::max(maxx, x);
                miny = std::min(miny, y);
                maxy = std::max(maxy, y);
            }
    }
    if (maxx < 0) {
        input->copyTo(output);
        return EImageInpaintStatusOk;
    }

    const Rect window = inpaintWindow({W, H}, {minx, miny, maxx - minx + 1, maxy - miny + 1}, quality);
    const int x0 = window.x, y0 = window.y, w = window.width, h = window.height;
    inpaint_log("Method: %d window: [%dx%d]\n", int(method) + 1, w, h);

    std::shared_ptr<CImageInpainterBase> engine;
    if (method == EImageInpaintMethodExemplar) {
        engine = std::make_shared<CImageInpainter>(W, H, w, h, 1, cancel, progress, userData);
    } else {
        auto patchMatch = std::make_shared<Inpaint>(W, H, w, h, 1, cancel, progress, userData);
        patchMatch->set_params(4, true, method == EImageInpaintMethodPatchMatchWide ? 2.5f : 1.0f);
        engine = patchMatch;
    }
    engine->set_quality(quality);
    if (!engine->masked_image) engine->masked_image = engine->create_masked_image(w, h);

    int64_t count = 0;
    {
        MaskedImage& picture = *engine->masked_image;
        for (int y = 0; y < h; ++y) {
            const PixelRGB<float>* in = input->row(y0 + y) + x0;
            const float* m = mask->row(y0 + y) + x0;
            for (int x = 0; x < w; ++x) {
                MaskedPixel& p = picture.at(x, y);
                p.r = in[x].r * 255.0f;
                p.g = in[x].g * 255.0f;
                p.b = in[x].b * 255.0f;
                p.state = uint8_t(selected(m[x]) ? MaskedImage::MASKED : MaskedImage::CLEAR);
                count += p.state == MaskedImage::MASKED;
            }
        }
        // The limit is half of the whole image, not of the window: at 100 by 80, 4000 selected
        // pixels are refused and 3999 accepted.
        if (count >= (int64_t(W) * H) / 2) return refuse("Large mask canceled");
        if (count == 0) {
            zaze::cout << "Nothing to inpaint\n";
            input->copyTo(output);
            return EImageInpaintStatusOk;
        }
        if (method == EImageInpaintMethodPatchMatch || method == EImageInpaintMethodPatchMatchWide)
            computeGradients(picture);
    }

    EImageInpaintStatus result = EImageInpaintStatusOk;
    try {
        const std::shared_ptr<MaskedImage> filled = engine->inpaint();
        // Copied only after inpaint() has returned, so a cancelled or failed fill leaves the
        // output untouched. The copy supplies everything outside the window and must come before
        // the rows below overwrite the inside.
        input->copyTo(output);
        forEachRow(h, [&](int y) {
            PixelRGB<float>* out = output->row(y0 + y) + x0;
            for (int x = 0; x < w; ++x) {
                const MaskedPixel& p = filled->at(x, y);
                // The whole window is written back, not just the hole, because the engine may have
                // blended known pixels as well; values outside 0..1 are clipped there.
                out[x] = {std::min(std::max(p.r, 0.0f), 255.0f) * kOneOver255,
                          std::min(std::max(p.g, 0.0f), 255.0f) * kOneOver255,
                          std::min(std::max(p.b, 0.0f), 255.0f) * kOneOver255};
            }
        });
    } catch (const CImageInpainterBase::ExceptionCancel&) {
        zaze::cout << "Cancelled\n";
        result = EImageInpaintStatusCancelled;
    } catch (const CImageInpainterBase::ExceptionCannotInpaint&) {
        writeDiagnosticAs(kSignature, "Cannot Inpaint");
        result = EImageInpaintStatusFailed;
    }
    // Released before the counters are logged, so that they do not include this engine's images.
    engine.reset();
    inpaint_log("MaskedImages: %d\n", MaskedImage::instances.load());
    inpaint_log("NNFs: %d\n", NNF::instances.load());
    timer.stop();
    inpaint_log("Time: %f ms\n", timer.getElapsedTimeInMilliSec());
    return result;
}

}  // namespace vexa
