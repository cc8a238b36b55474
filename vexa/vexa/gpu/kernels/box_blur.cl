// Box mean over (2 radius + 1)^2 pixels, coordinates clamped to the plane's edges.
#pragma OPENCL FP_CONTRACT OFF
__kernel void process(const int width, const int height, const int radius, __global const float* input,
                      __global float* output) {
    const int i = get_global_id(0), j = get_global_id(1);
    if (i >= width || j >= height) return;
    float sum = 0.0f;
    for (int dy = -radius; dy <= radius; ++dy) {
        const int y = clamp(j + dy, 0, height - 1);
        for (int dx = -radius; dx <= radius; ++dx) sum += input[y * width + clamp(i + dx, 0, width - 1)];
    }
    const float side = (float)(2 * radius + 1);
    output[j * width + i] = sum * (1.0f / (side * side));
}
