// Group filtering of one pass: work-group (gx, gy) takes the reference with grid indices
// (5 gx + step_i, 5 gy + step_j) and its 16 matched blocks, filters them in the 8 x 8 and the
// 16-point Walsh-Hadamard domains with a hard threshold, and adds the estimates with weight 1
// into numerator_denominator (value, weight per pixel). References of one pass lie 25 pixels
// apart, so work-groups never add to the same pixel.
#define WIN 24
#define GROUP 16
#include "group_filtering.cl"

__kernel __attribute__((reqd_work_group_size(8, 8, 1))) void process(GROUP_FILTER_ARGUMENTS) {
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
    filterGroup(blocks, lx, ly, l, T);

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
