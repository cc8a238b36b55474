// The vibrance table: weak colours saturated more than strong ones, red-dominant colours less,
// the linear luminance kept.
#pragma OPENCL FP_CONTRACT OFF
float lin(float t) { return t <= 0.0404482362771076f ? t / 12.92f : pow((t + 0.055f) / 1.055f, 2.4f); }
float enc(float t) { return t <= 0.0031306684425005883f ? 12.92f * t : 1.055f * pow(t, 0.416666666666666667f) - 0.055f; }

__kernel void vibranceLUT(__global float* LUT, const float aVibrance) {
    const int x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    const int s = get_global_size(0);
    const int o = (x + y * s + z * s * s) * 3;
    const float r = (float)x / (float)(s - 1), g = (float)y / (float)(s - 1), b = (float)z / (float)(s - 1);
    const float mx = fmax(r, fmax(g, b)), mn = fmin(r, fmin(g, b));
    if (mx == mn) {
        LUT[o] = r;
        LUT[o + 1] = g;
        LUT[o + 2] = b;
        return;
    }
    const float gray = 0.2989f * lin(r) + 0.5870f * lin(g) + 0.1140f * lin(b);
    float scale = aVibrance;
    if (mx == r) {
        const float t = fmin(1.0f, fabs(g - b) / (mx - mn));
        scale = scale * (1.0f + t) * 0.25f;
    }
    const float a = mx - mn;
    const float scale1 = scale * (2.0f - a);
    const float scale2 = 1.0f + scale * (1.0f - a);
    const float sub = mn * scale1;
    float c0 = lin(r * scale2 - sub), c1 = lin(g * scale2 - sub), c2 = lin(b * scale2 - sub);
    const float gray2 = 0.2989f * c0 + 0.5870f * c1 + 0.1140f * c2;
    if (gray2 != 0.0f) {
        const float k0 = gray / gray2;
        c0 *= k0;
        c1 *= k0;
        c2 *= k0;
        const float m = fmax(c0, fmax(c1, c2));
        if (enc(m) > 1.0f) {
            const float k = (lin(1.0f) - gray2) / (m - gray2);
            c0 = (c0 - gray2) * k + gray2;
            c1 = (c1 - gray2) * k + gray2;
            c2 = (c2 - gray2) * k + gray2;
        }
    }
    LUT[o] = clamp(enc(c0), 0.0f, 1.0f);
    LUT[o + 1] = clamp(enc(c1), 0.0f, 1.0f);
    LUT[o + 2] = clamp(enc(c2), 0.0f, 1.0f);
}
