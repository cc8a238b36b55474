// Group filtering of one pass: work-group (gx, gy) takes the reference with grid indices
// (5 gx + step_i, 5 gy + step_j) and its 16 matched blocks, filters them in the 8 x 8 and the
// 16-point Walsh-Hadamard domains with a hard threshold, and adds the estimates with weight 1
// into numerator_denominator (value, weight per pixel). References of one pass lie 25 pixels
// apart, so work-groups never add to the same pixel.
#define WIN 24
#define GROUP 16

// The orthonormal 8-point Walsh-Hadamard transform of v[0], v[s], ..., v[7 s], in place.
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

// Work-item (lx, ly): column, then row, lx of blocks 2 ly and 2 ly + 1.
void transform2D(__local float* blocks, int lx, int ly) {
    for (int b = 2 * ly; b < 2 * ly + 2; ++b) wht8(blocks + b * 64 + lx, 8);
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int b = 2 * ly; b < 2 * ly + 2; ++b) wht8(blocks + b * 64 + lx * 8, 1);
    barrier(CLK_LOCAL_MEM_FENCE);
}

__kernel __attribute__((reqd_work_group_size(8, 8, 1))) void process(const int step_i, const int step_j,
                                                                     __global const uint* offsets,
                                                                     __global const float* img,
                                                                     __global float* numerator_denominator,
                                                                     const int width, const int height,
                                                                     const float T) {
    __local float win[WIN * WIN];
    __local float weight[WIN * WIN];
    __local float blocks[GROUP * 64];
    const int lx = get_local_id(0), ly = get_local_id(1), l = ly * 8 + lx;
    const int w = (width - 16) / 5;
    const int ix = 5 * get_group_id(0) + step_i, iy = 5 * get_group_id(1) + step_j;
    const int i = 8 + 5 * ix, j = 8 + 5 * iy;
    __global const uint* group = offsets + (iy * w + ix) * GROUP;
    const int ox = i - 8, oy = j - 8;

    for (int k = l; k < WIN * WIN; k += 64) win[k] = img[(oy + k / WIN) * width + ox + k % WIN];
    barrier(CLK_LOCAL_MEM_FENCE);
    int bx[GROUP], by[GROUP];
    for (int k = 0; k < GROUP; ++k) {
        bx[k] = (int)(group[k] % (uint)width) - ox;
        by[k] = (int)(group[k] / (uint)width) - oy;
    }
    for (int k = 2 * lx; k < 2 * lx + 2; ++k)
        for (int x = 0; x < 8; ++x) blocks[k * 64 + ly * 8 + x] = win[(by[k] + ly) * WIN + bx[k] + x];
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

    for (int y = 3 * ly; y < 3 * ly + 3; ++y)
        for (int x = 3 * lx; x < 3 * lx + 3; ++x) {
            win[y * WIN + x] = 0.0f;
            weight[y * WIN + x] = 0.0f;
        }
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int k = 0; k < GROUP; ++k) {
        const int p = (by[k] + ly) * WIN + bx[k] + lx;
        win[p] += blocks[k * 64 + l];
        weight[p] += 1.0f;
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    for (int y = 3 * ly; y < 3 * ly + 3; ++y)
        for (int x = 3 * lx; x < 3 * lx + 3; ++x) {
            const float wt = weight[y * WIN + x];
            if (wt > 0.0f) {
                const int g = (oy + y) * width + ox + x;
                numerator_denominator[2 * g] += win[y * WIN + x];
                numerator_denominator[2 * g + 1] += wt;
            }
        }
}
