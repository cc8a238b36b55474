// Grain application on one tile: the source box-blurred, the grain Gaussian-blurred, and the
// grain laid over the blurred source by soft light. Inputs cover the buffer rectangle (offset
// bx, by, row length t_bw), outputs the tile rectangle (row length the range's width).
#pragma OPENCL FP_CONTRACT OFF
__kernel void boxBlurRGB(__global const float* imgIn, __global float* imgOut, const int half_size, const int weight,
                         const int bx, const int by, const int t_bw) {
    const int i = get_global_id(0), j = get_global_id(1), t_w = get_global_size(0);
    float3 sum = (float3)(0.0f);
    for (int xx = -half_size; xx <= half_size; ++xx)
        for (int yy = -half_size; yy <= half_size; ++yy) {
            const int o = ((j + yy + by) * t_bw + i + xx + bx) * 3;
            sum += (float3)(imgIn[o], imgIn[o + 1], imgIn[o + 2]);
        }
    const float norm = 1.0f / (float)weight;
    const int o = (j * t_w + i) * 3;
    imgOut[o] = sum.x * norm;
    imgOut[o + 1] = sum.y * norm;
    imgOut[o + 2] = sum.z * norm;
}

__kernel void gausBlurF(__global const float* grainIn, __global float* grainOut, __global const float* gausNucleus,
                        const int half_size, const int side_size, const int bx, const int by, const int t_bw) {
    const int i = get_global_id(0), j = get_global_id(1), t_w = get_global_size(0);
    float sum = 0.0f;
    for (int xx = -half_size; xx <= half_size; ++xx)
        for (int yy = -half_size; yy <= half_size; ++yy)
            sum += grainIn[(j + yy + by) * t_bw + i + xx + bx] * gausNucleus[(half_size + yy) * side_size + half_size + xx];
    grainOut[j * t_w + i] = sum;
}

// S-curve about (0.5, 0.5), steeper for v > 0; the part of a outside [0, 1] passes through.
float nonDestructiveContrast(float a, float v) {
    const float d = a > 1.0f ? a - 1.0f : (a < 0.0f ? a : 0.0f);
    const float t = a - d;
    const float n = 1.0f + fabs(v);
    const float p = v > 0.0f ? n : 1.0f / n;
    return t < 0.5f ? d + 0.5f * pow(2.0f * t, p) : d + 1.0f - 0.5f * pow(2.0f - 2.0f * t, p);
}

__kernel void applyGrain(__global const float* grainbuff, __global float* imgOut, const float amount,
                         const float roughnessAmount) {
    const int i = get_global_id(0);
    const float g = clamp(nonDestructiveContrast(grainbuff[i], roughnessAmount), 0.0f, 1.0f);
    const float g2 = 2.0f * g;
    // Blended at a largest channel of 1 and scaled back, the part below 0 passed through, as on
    // the processor (GrainNoise.h).
    const float top = fmax(1.0f, fmax(imgOut[3 * i], fmax(imgOut[3 * i + 1], imgOut[3 * i + 2])));
    for (int k = 0; k < 3; ++k) {
        if (imgOut[3 * i + k] < 0.0f) continue;
        const float o = imgOut[3 * i + k] / top;
        imgOut[3 * i + k] = top * (o + (((1.0f - g2) * o + g2) * o - o) * amount);
    }
}
