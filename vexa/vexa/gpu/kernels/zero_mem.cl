// Clears a float plane of width x height; the range may be rounded up past it.
__kernel void process(const int width, const int height, __global float* mem) {
    const int i = get_global_id(0), j = get_global_id(1);
    if (i >= width || j >= height) return;
    mem[j * width + i] = 0.0f;
}
