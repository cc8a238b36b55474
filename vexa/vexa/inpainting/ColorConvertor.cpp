/*
 * Converts each pixel of the image in place between 0..255 RGB and L*a*b*, going through linear
 * light and XYZ. The r, g and b fields are reused to hold L, a + 100 and b + 100, so a pixel does
 * not tell which space it is in. CIELab_to_RGB therefore expects RGB_to_CIELab to have run first,
 * and exactly once.
 */
#include <vexa/inpainting/ColorConvertor.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <vexa/imaging/ZazeCout.h>

namespace {

float linearise(float c) {
    const float v = c / 255.0f;
    return v > 0.04045f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : c / (255.0f * 12.92f);
}

float encode(float v) {
    const float e = v > 0.0031308f ? 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f : 12.92f * v;
    return e * 255.0f;
}

float labF(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; }

float labFInverse(float f) {
    const float t = f * f * f;
    return t > 0.008856f ? t : (f - 16.0f / 116.0f) / 7.787f;
}

}  // namespace

void ColorConvertor::RGB_to_CIELab() {
    if (!image_) return;
    // The extremes feed the log lines only; they are taken before the offset of 100, so logged a
    // and b can be negative.
    float lo[3] = {1000, 1000, 1000}, hi[3] = {-1000, -1000, -1000};
    MaskedPixel* p = image_->data();
    for (size_t i = 0, n = image_->pixelCount(); i < n; ++i) {
        const float R = linearise(p[i].r), G = linearise(p[i].g), B = linearise(p[i].b);
        const float X = 41.24f * R + 35.76f * G + 18.05f * B;
        const float Y = 21.26f * R + 71.52f * G + 7.22f * B;
        const float Z = 1.93f * R + 11.92f * G + 95.05f * B;
        const float fx = labF(X / 95.047f), fy = labF(Y / 100.0f), fz = labF(Z / 100.0f);
        const float lab[3] = {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], lab[c]);
            hi[c] = std::max(hi[c], lab[c]);
        }
        p[i].r = lab[0];
        p[i].g = lab[1] + 100.0f;
        p[i].b = lab[2] + 100.0f;
    }
    char line[128];
    std::snprintf(line, sizeof line, "min: (%f, %f, %f)\n", lo[0], lo[1], lo[2]);
    zaze::cout << line;
    std::snprintf(line, sizeof line, "max: (%f, %f, %f)\n", hi[0], hi[1], hi[2]);
    zaze::cout << line;
}

void ColorConvertor::CIELab_to_RGB() {
    if (!image_) return;
    MaskedPixel* p = image_->data();
    for (size_t i = 0, n = image_->pixelCount(); i < n; ++i) {
        // Undoes the forward formulas after taking the offset off: stored (0, 100, 100) gives fx =
        // fy = fz = 16/116, which labFInverse turns into 0, hence black.
        const float fy = (p[i].r + 16.0f) / 116.0f;
        const float fx = fy + (p[i].g - 100.0f) / 500.0f;
        const float fz = fy - (p[i].b - 100.0f) / 200.0f;
        const float X = labFInverse(fx) * 0.95047f, Y = labFInverse(fy), Z = labFInverse(fz);
        // encode does not clamp, so a colour outside the RGB gamut comes out below 0 or above 255.
        p[i].r = encode(3.2406f * X - 1.5372f * Y - 0.4986f * Z);
        p[i].g = encode(-0.9689f * X + 1.8758f * Y + 0.0415f * Z);
        p[i].b = encode(0.0557f * X - 0.2040f * Y + 1.0570f * Z);
    }
}
