// Group filtering of one pass with groups of 8 blocks read straight from the plane and added
// straight into numerator_denominator (value, weight per pixel); see denoise_stack_wht.
#define GROUP 8
#include "group_filtering.cl"

__kernel __attribute__((reqd_work_group_size(8, 8, 1))) void process(GROUP_FILTER_ARGUMENTS) {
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
    filterGroup(blocks, lx, ly, l, T);

    for (int k = 0; k < GROUP; ++k) {
        numerator_denominator[2 * at[k]] += blocks[k * 64 + l];
        numerator_denominator[2 * at[k] + 1] += 1.0f;
        barrier(CLK_GLOBAL_MEM_FENCE);
    }
}
