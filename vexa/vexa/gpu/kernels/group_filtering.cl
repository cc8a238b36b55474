// The steps the group filters share: a work-group of 8 x 8 work-items holds GROUP blocks of
// 8 x 8 in local memory, block k at k * 64. The includer defines GROUP (8 or 16).

// The host's arguments of every group filter, in its order.
#define GROUP_FILTER_ARGUMENTS                                                                    \
    const int step_i, const int step_j, __global const uint* offsets, __global const float* img, \
        __global float* numerator_denominator, const int width, const int height, const float T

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

// Work-item (lx, ly): column, then row, lx of its GROUP / 8 blocks from GROUP / 8 * ly on.
void transform2D(__local float* blocks, int lx, int ly) {
    for (int b = GROUP / 8 * ly; b < GROUP / 8 * (ly + 1); ++b) wht8(blocks + b * 64 + lx, 8);
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int b = GROUP / 8 * ly; b < GROUP / 8 * (ly + 1); ++b) wht8(blocks + b * 64 + lx * 8, 1);
    barrier(CLK_LOCAL_MEM_FENCE);
}

// The loaded blocks (behind a barrier) into their estimates: the 2-D transform; for coefficient l
// of every block the group transform, the hard threshold T on the squares and the way back; the
// 2-D transform again (it is its own inverse).
void filterGroup(__local float* blocks, int lx, int ly, int l, float T) {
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
}
