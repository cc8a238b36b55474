/*
 * Converts between a white's colour and its temperature and tint, and inverts small colour
 * matrices. The two estimates share one path: an RGB triple is reduced to xy chromaticity, and
 * zaze_temperature_tint_from_xy turns that into temperature and tint. One starts from a given RGB,
 * the other builds its RGB from a LibRaw handle's colour data. The opposite direction goes from
 * kelvin through xy and XYZ back to linear sRGB.
 */
#include <vexa/io/imageio/RawWhiteBalance.h>

#include <algorithm>
#include <cmath>

#include <libraw/libraw.h>

#include <vexa/io/imageio/ImageReaderObjCHelper.h>
#include <vexa/imaging/WhiteBalance.h>
#include <vexa/utils/Log/Log.h>

namespace {

constexpr double kSRGBToXYZ[3][3] = {
    {0.41239558896741424, 0.3575834307637148, 0.18049264738170157},
    {0.21258623078559555, 0.7151703037034108, 0.07220049864333623},
    {0.019297215491746945, 0.11918386458084854, 0.9504971251315798},
};

constexpr double kXYZToSRGB[3][3] = {
    {3.24048, -1.53715, -0.498536},
    {-0.969255, 1.87599, 0.0415559},
    {0.0556466, -0.204041, 1.05731},
};

// Steps shared by both estimates: normalise, to XYZ, to xy.
void chromaticity(float r, float g, float b, float& x, float& y) {
    // The common scale cancels in x and y, so only the channel ratios matter: (1, 1, 1) and (2, 2,
    // 2) both give x ≈ 0.3127, y ≈ 0.3290.
    const float m = std::max(std::max(g, b), r);
    const float k = 1.0f / m;
    r *= k;
    g *= k;
    b *= k;
    float xyz[3];
    for (int i = 0; i < 3; ++i)
        xyz[i] = float(kSRGBToXYZ[i][0] * double(r) + kSRGBToXYZ[i][1] * double(g) + kSRGBToXYZ[i][2] * double(b));
    const float inv = 1.0f / (xyz[0] + xyz[1] + xyz[2]);
    x = xyz[0] * inv;
    y = xyz[1] * inv;
}

}  // namespace

void RGB_to_Temperature(const float rgb[3], float* temperature, float* tint) {
    float x = 0, y = 0;
    chromaticity(rgb[0], rgb[1], rgb[2], x, y);
    zaze_temperature_tint_from_xy(x, y, temperature, tint);
}

void Temperature_to_RGB(double t, double rgb[3]) {
    const double t2 = t * t, t3 = t2 * t;
    // The fit has two pieces for x, split at 4000, and three for y, split at 2222 and 4000. At
    // 5000, x ≈ 0.3450 and y ≈ 0.3516, which gives about (1, 0.79, 0.63) after scaling.
    const double x = t < 4000 ? -266123900.0 / t3 - 234358.9 / t2 + 877.6956 / t + 0.17991
                              : -3025846900.0 / t3 + 2107037.9 / t2 + 222.6347 / t + 0.24039;
    const double x2 = x * x, x3 = x2 * x;
    double y;
    if (t < 2222)
        y = -1.1063814 * x3 - 1.3481102 * x2 + 2.18555832 * x - 0.20219683;
    else if (t < 4000)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.081758 * x3 - 5.8733867 * x2 + 3.75112997 * x - 0.37001483;
    const double X = x / y, Y = 1.0, Z = (1.0 - x - y) / y;
    double c[3];
    for (int i = 0; i < 3; ++i) c[i] = kXYZToSRGB[i][0] * X + kXYZToSRGB[i][1] * Y + kXYZToSRGB[i][2] * Z;
    const double m = std::max({c[1], c[2], std::max(0.0, c[0])});
    const double k = 1.0 / m;
    for (int i = 0; i < 3; ++i) rgb[i] = c[i] * k;
}

void pseudoinverse(const double (*in)[3], double (*out)[3], int n) {
    if (n <= 0) return;
    // The left half holds AᵀA and the right half the identity; reducing the left to the identity
    // leaves the inverse on the right. A needs three linearly independent columns, hence n of at
    // least 3, so that the pivots are nonzero.
    double work[3][6];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < n; ++k) s += in[k][i] * in[k][j];
            work[i][j] = s;
        }
        for (int j = 3; j < 6; ++j) work[i][j] = (j - 3 == i) ? 1.0 : 0.0;
    }
    for (int i = 0; i < 3; ++i) {
        const double inv = 1.0 / work[i][i];
        for (int j = 0; j < 6; ++j) work[i][j] *= inv;
        for (int r = 0; r < 3; ++r) {
            if (r == i) continue;
            // The factor is copied first because the loop below sets work[r][i] to zero at j = i.
            const double f = work[r][i];
            for (int j = 0; j < 6; ++j) work[r][j] -= work[i][j] * f;
        }
    }
    // Input row i is read again for each j after out[i] has been partly written, so the two arrays
    // must not overlap.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += work[j][k + 3] * in[i][k];
            out[i][j] = s;
        }
}

namespace vexa {

void ImageReaderObjCHelper::getTemperature(float* temperature, float* tint, libraw_data_t* rawData) {
    if (!rawData || !temperature || !tint) return;
    libraw_colordata_t& color = rawData->color;
    // The multipliers are divisors below, so zero and NaN become 1. The reference writes this into
    // the handle itself, where later readers of cam_mul see it.
    for (float& m : color.cam_mul)
        if (m == 0 || std::isnan(m)) m = 1;
    float v[3];
    for (int c = 0; c < 3; ++c) {
        float s = 0;
        // Where cam_mul equals pre_mul the ratios are 1 and v is the row sums of the matrix's
        // first three columns.
        for (int j = 0; j < 3; ++j) s += color.rgb_cam[c][j] * (color.pre_mul[j] / color.cam_mul[j]);
        v[c] = s;
    }
    float x = 0, y = 0;
    chromaticity(v[0], v[1], v[2], x, y);
    LogComment("[Read old] xS %f yS %f", double(x), double(y));
    zaze_temperature_tint_from_xy(x, y, temperature, tint);
    LogComment("[Read old] Temperature: %f, tint: %f", double(*temperature), double(*tint));
}

}  // namespace vexa
