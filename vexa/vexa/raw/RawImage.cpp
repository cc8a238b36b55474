/*
 * Connects one opened raw file's sensor container with its camera profile, white balance and
 * thumbnail. A derived class's open has to fill the make, model, multipliers and container before
 * the rest is used. Rendering looks up the noise settings, delegates to the container and brings
 * the clipped white back into the record. The profile functions turn the multipliers into a white
 * point, and the estimate fits a preview to a reference picture.
 */
#include <vexa/raw/RawImage.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/PowFunc.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/noise/NoiseProfile.h>
#include <vexa/raw/ExposureGrids.h>
#include <vexa/camera_profiles/CamerasProfiles.h>
#include <vexa/camera_profiles/DCPData.h>

namespace vexa {

RawImage::RawImage(std::shared_ptr<bool> cancel)
    : status(std::make_shared<ImageProcessingStatus>(std::move(cancel))) {}

RawImage::~RawImage() = default;

float RawImage::noiseLevelFor(std::optional<float> cameraLevel, float iso) {
    float level = cameraLevel.value_or(1.0f);
    // The test also keeps the root's argument positive. ISO 6400 adds 1.5 * sqrt(6300 / 25600),
    // about 0.74, so a camera without its own level gets 1.74.
    if (iso > 100) level += 1.5f * std::sqrt((iso - 100.0f) / 25600.0f);
    return level;
}

dng::Vector RawImage::asShotNeutral(const float (&wb)[4]) {
    // Multipliers 2, 1, 1.5 give 0.5, 1, 0.667. The fourth is not used, and none of the first
    // three may be 0.
    const float n[3] = {1.0f / wb[0], 1.0f / wb[1], 1.0f / wb[2]};
    const float m = std::max({n[0], n[1], n[2]});
    return dng::Vector{double(n[0] / m), double(n[1] / m), double(n[2] / m)};
}

void RawImage::render(Rect rect, _ImageData<PixelRGB<float>>* image, bool denoise, bool fineDenoise,
                      bool enhanceDetails, LensCorrectionData* lens) {
    if (!rawData) throw std::logic_error("RawImage::render: no sensor data");
    // Without a clip mask neither touches the clipped white, and the wait would keep a forced
    // picture's full-size development beside the render (the DC120's peak rose by a fifth).
    if (rawData->clipMask)
        if (const auto development = openDevelopment.lock()) development->wait();
    auto profile = CamerasProfiles::instance().query(make, model, std::string(), dng::Matrix());
    const noiseprofile_t noise = get_noiseprofile(make, model, int(exifData.isoSpeed));
    // A camera without a profile falls back to level 1. The level reaches the container only with
    // `denoise`; otherwise it gets 0, which turns denoising off.
    const float level = noiseLevelFor(profile ? profile->noiseLevel : std::nullopt, exifData.isoSpeed);
    rawData->fineDenoise = fineDenoise;
    rawData->render(rect, image, cameraWhiteBalance[0], cameraWhiteBalance[1], cameraWhiteBalance[2], enhanceDetails,
                    denoise ? level : 0.0f, noise, profile, lens, exifData);
    // Read after the render because a full render replaces the clip levels with the mean clipped
    // colour. If the render throws, the record keeps its earlier values.
    const auto white = rawData->clippedWhite();
    for (int c = 0; c < 3; ++c) exifData.clippedWhite[c] = white[size_t(c)];
}

int RawImage::reductionFactor() { return rawData->reductionFactor(); }

std::shared_ptr<DCPData> RawImage::createDCPData(std::string mk, std::string md, std::string path,
                                                 const dng::Vector* cameraNeutral, const dng::Matrix* colorMatrix) {
    auto record = CamerasProfiles::instance().query(mk, md, path, colorMatrix ? *colorMatrix : dng::Matrix());
    if (!record || !record->dcp) return {};
    try {
        auto dcp = std::make_shared<DCPData>(record->dcp, cameraNeutral);
        // The white set here comes from cameraWhiteBalance, not from `cameraNeutral`, which only
        // goes to the constructor. An exception after whiteXY was written leaves the new white
        // there although the result is empty.
        prepareAsShotWhite(*dcp);
        return dcp;
    } catch (...) {
        return {};
    }
}

void RawImage::prepareAsShotWhite(DCPData& dcp) {
    const dng::XYCoord xy = dcp.neutralToXY(asShotNeutral(cameraWhiteBalance));
    whiteXY[0] = float(xy.x);
    whiteXY[1] = float(xy.y);
    dcp.setWhiteXY(whiteXY[0], whiteXY[1]);
    float temperature = 0, tint = 0;
    zaze_temperature_tint_from_xy(whiteXY[0], whiteXY[1], &temperature, &tint);
    // Temperature and tint serve this message only; the white stays in use whatever they are.
    if (tint <= -100) zaze::cout << "Wrong white balance: Temperature " << temperature << " tint " << tint << "\n";
}

std::shared_ptr<const _ImageData<PixelRGB<float>>> RawImage::cameraThumbnail() const {
    if (!thumbnailFuture) return {};
    return thumbnailFuture->get();
}

void RawImage::autoBrightnessEstimate(std::shared_ptr<const _ImageData<PixelRGB<float>>> image,
                                      std::shared_ptr<const _ImageData<PixelRGB<float>>> reference, float& brightness,
                                      float& contrast) {
    using namespace raw_detail;
    const Size grid = comparisonGridSize(image->size(), reference->size());
    ManagedBuffer<float> ga, gb;
    comparisonGrids(image->data(), image->size(), reference->data(), reference->size(), grid, ga, gb);
    const size_t cells = size_t(grid.area());

    // Mean squared difference between the modelled preview cells and the reference cells. The
    // model's value is clamped first, so overshoot above 1 counts as plain white.
    auto measure = [&](auto&& model) {
        double sum = 0;
        for (size_t i = 0; i < cells; ++i) {
            const float d = std::clamp(model(ga.data()[i]), 0.0f, 1.0f) - gb.data()[i];
            sum += double(d) * d;
        }
        return sum / double(cells);
    };
    auto brightnessCurve = [](const PowFunc& pw, float v) {
        // Up to 1 x is 0 and the curve is 1 - (1 - v)^p; above 1 the power's argument is 0 and v
        // passes unchanged. With b = 0.5, p is about 1.54 and 0.5 rises to 0.656.
        const float x = std::max(v - 1.0f, 0.0f);
        return x + 1 - pw(1 - v + x);
    };
    auto contrastCurve = [](const PowFunc& pw, float v) {
        // An S-curve around 0.5, which stays fixed: exponent 1.25 moves 0.25 to 0.21 and 0.75 to
        // 0.79. What lies outside 0 .. 1 is set aside in `o` and added back.
        const float t = std::clamp(v, 0.0f, 1.0f), o = v - t;
        return t < 0.5f ? o + 0.5f * pw(2 * t) : o + 1 - 0.5f * pw(2 - 2 * t);
    };
    // Candidates start at 0, so the fit brightens but does not darken. The upper end 0.75 keeps
    // the divisor at 0.475 or more.
    brightness = bisectMinimum(0.0f, 0.75f, 0.01f, [&](float b) {
        const PowFunc pw(1.0f / (1.0f - 0.7f * b), PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
        return measure([&](float v) { return brightnessCurve(pw, v); });
    });
    // Contrast is fitted with the brightness already found held fixed, and its curve runs on the
    // brightened value, so the two searches can't be swapped.
    const PowFunc pb(1.0f / (1.0f - 0.7f * brightness), PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
    contrast = bisectMinimum(0.0f, 0.25f, 0.01f, [&](float c) {
        const PowFunc pc(c + 1.0f, PowFunc::DEFAULT_LUT_SIZE, PowFunc::DEFAULT_LUT_INTERPOLATE);
        return measure([&](float v) { return contrastCurve(pc, brightnessCurve(pb, v)); });
    });
}

}  // namespace vexa
