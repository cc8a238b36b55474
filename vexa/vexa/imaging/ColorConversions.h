#pragma once

#include <cstdint>

// Per-pixel colour arithmetic. Every conversion writes its three outputs through the pointers
// given first, from the three inputs after them, in the order of the components of the names
// (Rgb2Hsv writes H, S, V from R, G, B). Nothing is clamped; hue is in degrees.
// Conversions through XYZ decode RGB with the sRGB curve and encode it again after lifting the
// most negative linear component to 0 (a gamut lift). The transfer curves are table lookups
// continued linearly above 0.85.
extern "C" {

// sRGB encoding and decoding; the default raw tone curve and its inverse.
float apply_gamma(float v);
float apply_inv_gamma(float v);
float apply_tone(float v);
float apply_inv_tone(float v);

void Rgb2Yuv(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Yuv2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Ycbcr(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Ycbcr2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Jpegycbcr(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Jpegycbcr2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Ypbpr(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Ypbpr2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Ydbdr(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Ydbdr2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Yiq(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Yiq2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Hsv(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Hsv2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Hsl(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Hsl2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Hsi(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Hsi2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Xyz(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Xyz2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Xyz_ProPhoto(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Xyz2Rgb_ProPhoto(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void sRgb2ProPhotoRgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void ProPhotoRgb2sRgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Xyz2Lab(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Lab2Xyz(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Xyz2Luv(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Luv2Xyz(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Xyz2Lch(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Lch2Xyz(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Xyz2Cat02lms(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Cat02lms2Xyz(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Lab(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2LabD65(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Lab_ProPhoto(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Lab2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Lab2RgbD65(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Lab2Rgb_ProPhoto(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Luv(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Luv2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Lch(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Lch2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Rgb2Cat02lms(float* o0, float* o1, float* o2, float i0, float i1, float i2);
void Cat02lms2Rgb(float* o0, float* o1, float* o2, float i0, float i1, float i2);

// Saturation S of an RGB triple; S and lightness L.
void Rgb2sat(float* s, float r, float g, float b);
void Rgb2sl(float* s, float* l, float r, float g, float b);

typedef void (*ColorConversionFn)(float*, float*, float*, float, float, float);

// Up to two conversions applied in order; count 0 is the identity.
struct ColorTransform {
    int32_t count;
    ColorConversionFn first;
    ColorConversionFn second;
};

// Builds the conversion a description such as "rgb -> lab" or "lab <- rgb" names (no arrow:
// from RGB to the named space). Returns 1 when built, 0 for an unknown space.
int GetColorTransform(ColorTransform* transform, const char* description);
void ApplyColorTransform(ColorTransform transform, float* o0, float* o1, float* o2, float i0, float i1, float i2);

}

// Lab against an explicit white (X, Y, Z of the white last) and against D65.
void Xyz2LabWithWhitePoint(float* L, float* a, float* b, float X, float Y, float Z, float Xw, float Yw, float Zw);
void Lab2XyzWithWhitePoint(float* X, float* Y, float* Z, float L, float a, float b, float Xw, float Yw, float Zw);
void Xyz2LabD65(float* L, float* a, float* b, float X, float Y, float Z);
void Lab2XyzD65(float* X, float* Y, float* Z, float L, float a, float b);
