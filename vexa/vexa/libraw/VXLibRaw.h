#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <libraw/libraw.h>

#include <cmath>

#include <vexa/core/ChannelSteps.h>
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

    // The fourth-root domain the hook works in, and its inverse (clamped to 16 bits). Inline:
    // out of line, a library's exported function is not inlined into its per-pixel loops.
    static float forwardTransform(uint16_t v) { return std::sqrt(std::sqrt(float(v) + 1000.0f)) * kOneOver255; }
    static uint16_t inverseTransform(float u) {
        // The fourth power would turn a negative value (a dark pixel pushed below zero by the
        // recombination) into a bright one.
        if (!(u > 0.0f)) return 0;
        const float a = 255.0f * u;
        const float v = (a * a) * (a * a) - 1000.0f;
        if (!(v > 0.0f)) return 0;
        if (v >= 65535.0f) return 65535;
        return uint16_t(v);
    }

    // The interpolation stage denoises only when the open asked for the colour denoise;
    // without it the mosaic is demosaiced once and the highlights recovered.
    bool denoise = true;

    // For a mosaic processed without interpolation into raw colours: the processing leaves its
    // four-channel image unfilled where it can, and sampleRow() answers what it would have
    // held at each site's own colour. Set before dcraw_process.
    bool samplesOnDemand = false;
    // Whether the last processing left the image unfilled, so that sampleRow() is to be used.
    bool samplesDeferred() const { return deferred_; }
    // The black-subtracted, scaled samples of row y of the processed frame, at each site's own
    // colour: what the processing's image would hold there.
    void sampleRow(int y, uint16_t* out) const;

    // Puts back what the processing's own stretch of non-square pixels would have left (the
    // row-by-row stretch after the colour conversion stands in for it). Call after
    // dcraw_process.
    void finishProcessing();

    // Has the next unpack read an uncompressed 16-bit DNG strip of one sample a pixel (a
    // converter's or this program's own DNG) in row bands side by side, each band mapped
    // through the file's curve as LibRaw's reader maps it; other layouts keep LibRaw's reader.
    // Call after the file is opened.
    void readPlainDngSideBySide();

protected:
    void copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) override;
    void scale_colors_loop(float scale_mul[4]) override;
    void convert_to_rgb_loop(float out_cam[3][4]) override;

private:
    bool deferred_ = false;
    unsigned short hiddenHeight_ = 0;
    bool channelBlack_ = false;
    unsigned short inlineBlack_[4] = {0, 0, 0, 0};
    unsigned scaleBlack_[4] = {0, 0, 0, 0};
    float scale_[4] = {1, 1, 1, 1};
    // The colour of each site before the processing merges the second green into the first:
    // the period of both the Bayer (8 by 2) and X-Trans (6 by 6) layouts.
    uint8_t sites_[24][6] = {};

    void loadPlainDng();
    void scaleSamples(const float scale_mul[4]);
    void copyBayer(const unsigned short cblack[4], unsigned short* dmaxp);

    static void interpolateBayer(void* ctx);
    static void postInterpolate(void* ctx);
    static void beforePreInterpolate(void* ctx);
    static void afterPreInterpolate(void* ctx);
    static void afterConvertToRGB(void* ctx);
    double stretchedAspect_ = 0;
    void interpolateWithoutDenoise(bool bayer);
    bool bayerHooked_ = false;
};

}  // namespace vexa

// Exported aids nothing in the library calls.
extern "C" void VX_libraw_progressCallbackStep();
void writeDebugImage(const char* name, unsigned long width, unsigned long height,
                     const std::function<void(FILE*, int, int)>& writer);
