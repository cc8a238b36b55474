// Group filtering of one pass with groups of 8 blocks read straight from the plane and added
// straight into numerator_denominator (value, weight per pixel); see denoise_stack_wht.
#define GROUP 8

void wht8(__local float* v, int s) {
    float a[8];
    for (int k = 0; k < 8; ++k) a[k] = v[k * s];
    for (int h = 4; h > 0; h >>= 1)
        for (int k = 0; k < 8; ++k)
            if ((k & h) == 0) {
                const float x = a[k], y = a[k + h];
                a[k] = x + y;
                a[k + h] = x - y;
            }
    for (int k = 0; k < 8; ++k) v[k * s] = a[k] * 0.35355339f;
}

void whtGroup(float* a) {
    for (int h = GROUP / 2; h > 0; h >>= 1)
        for (int k = 0; k < GROUP; ++k)
            if ((k & h) == 0) {
                const float x = a[k], y = a[k + h];
                a[k] = x + y;
                a[k + h] = x - y;
            }
}

// Work-item (lx, ly): column, then row, lx of block ly.
void transform2D(__local float* blocks, int lx, int ly) {
    wht8(blocks + ly * 64 + lx, 8);
    barrier(CLK_LOCAL_MEM_FENCE);
    wht8(blocks + ly * 64 + lx * 8, 1);
    barrier(CLK_LOCAL_MEM_FENCE);
}

__kernel __attribute__((reqd_work_group_size(8, 8, 1))) void process(const int step_i, const int step_j,
                                                                     __global const uint* offsets,
                                                                     __global const float* img,
                                                                     __global float* numerator_denominator,
                                                                     const int width, const int height,
                                                                     const float T) {
    __local float blocks[GROUP * 64];
    const int lx = get_local_id(0), ly = get_local_id(1), l = ly * 8 + lx;
    const int w = (width - 16) / 5;
    const int ix = 5 * get_group_id(0) + step_i, iy = 5 * get_group_id(1) + step_j;
    __global const uint* group = offsets + (iy * w + ix) * GROUP;
    uint at[GROUP];
    for (int k = 0; k < GROUP; ++k) {
        at[k] = group[k] + (uint)(ly * width + lx);
        blocks[k * 64 + l] = img[at[k]];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    transform2D(blocks, lx, ly);

    float a[GROUP];
    for (int k = 0; k < GROUP; ++k) a[k] = blocks[k * 64 + l];
    whtGroup(a);
    for (int k = 0; k < GROUP; ++k)
        if (a[k] * a[k] <= T) a[k] = 0.0f;
    whtGroup(a);
    for (int k = 0; k < GROUP; ++k) blocks[k * 64 + l] = a[k] * (1.0f / GROUP);
    barrier(CLK_LOCAL_MEM_FENCE);
    transform2D(blocks, lx, ly);

    for (int k = 0; k < GROUP; ++k) {
        numerator_denominator[2 * at[k]] += blocks[k * 64 + l];
        numerator_denominator[2 * at[k] + 1] += 1.0f;
        barrier(CLK_GLOBAL_MEM_FENCE);
    }
}
