// Box mean of an RGB image over the kernelSize-sided square around each pixel, cut to the image.
#pragma OPENCL FP_CONTRACT OFF
__kernel void boxBlurRGB(__global const float* imgIn, __global float* imgOut, const int width, const int height,
                         const int kernelSize) {
    const int x = get_global_id(0), y = get_global_id(1);
    if (x >= width || y >= height) return;
    const int h = kernelSize / 2;
    const int x0 = max(0, x - h), x1 = min(width, x + h + 1);
    const int y0 = max(0, y - h), y1 = min(height, y + h + 1);
    float3 sum = (float3)(0.0f);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
            const int o = (yy * width + xx) * 3;
            sum += (float3)(imgIn[o], imgIn[o + 1], imgIn[o + 2]);
        }
    const float n = (float)((x1 - x0) * (y1 - y0));
    const int o = (y * width + x) * 3;
    imgOut[o] = sum.x / n;
    imgOut[o + 1] = sum.y / n;
    imgOut[o + 2] = sum.z / n;
}
