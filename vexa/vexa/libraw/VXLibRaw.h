#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <libraw/libraw.h>

#include <vexa/core/Geometry.h>

namespace vexa {

// LibRaw with the library's own steps inside its processing: for 3-colour data rendered to RGB,
// the interpolation stage runs our denoise, demosaic and highlight recovery instead of (Bayer)
// or after (other layouts) the decoder's own interpolation.
class VXLibRaw : public LibRaw {
public:
    VXLibRaw();

    // Runs at the interpolation stage; `bayer` when the image array still holds the mosaic.
    void VXProcessCFA(bool bayer);
    // One byte a pixel: 1 red, 2 green, 4 blue clipped; widened by three pixels.
    void VXGetClippedWhitesMask(unsigned char* mask);
    void VXHighlightsRecovery(unsigned char* mask);
    // The picture size after the decoder's 45-degree turn of a Super CCD frame; (0, 0) when
    // the frame is not turned or the turn is done.
    Size getFujiSize() const;

    // The fourth-root domain the hook works in, and its inverse (clamped to 16 bits).
    static float forwardTransform(uint16_t v);
    static uint16_t inverseTransform(float u);

    // The interpolation stage denoises only when the open asked for the colour denoise;
    // without it the mosaic is demosaiced once and the highlights recovered.
    bool denoise = true;

private:
    static void interpolateBayer(void* ctx);
    static void postInterpolate(void* ctx);
    void interpolateWithoutDenoise(bool bayer);
    bool bayerHooked_ = false;
};

}  // namespace vexa

// Exported aids nothing in the library calls.
extern "C" void VX_libraw_progressCallbackStep();
void writeDebugImage(const char* name, unsigned long width, unsigned long height,
                     const std::function<void(FILE*, int, int)>& writer);
