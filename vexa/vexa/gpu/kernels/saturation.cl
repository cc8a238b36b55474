// Every channel moved from the pixel's grey by one factor, clamped to [0, 1].
#pragma OPENCL FP_CONTRACT OFF
__kernel void applyRGB(__global const float* input, __global float* output, const float saturation) {
    const size_t i = get_global_id(0);
    const float c0 = input[3 * i], c1 = input[3 * i + 1], c2 = input[3 * i + 2];
    const float gray = 0.114f * c0 + 0.587f * c1 + 0.299f * c2;
    output[3 * i] = clamp(gray + (c0 - gray) * saturation, 0.0f, 1.0f);
    output[3 * i + 1] = clamp(gray + (c1 - gray) * saturation, 0.0f, 1.0f);
    output[3 * i + 2] = clamp(gray + (c2 - gray) * saturation, 0.0f, 1.0f);
}
