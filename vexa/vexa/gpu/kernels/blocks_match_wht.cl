// Block matching on the guide: the work-group (gx, gy) serves the reference block at
// (8 + 5 gx, 8 + 5 gy) and keeps the 16 nearest of the 256 blocks of its 24 x 24 window by
// squared distance, the reference first. Window reads are clamped to the plane.
#define WIN 24
#define CANDIDATES 256

void compareExchange(__local float* dist, __local uint* offs, int a, int b, bool dir) {
    if ((dist[a] > dist[b]) == dir) {
        const float d = dist[a];
        dist[a] = dist[b];
        dist[b] = d;
        const uint o = offs[a];
        offs[a] = offs[b];
        offs[b] = o;
    }
}

__kernel __attribute__((reqd_work_group_size(8, 8, 1))) void process(__global const float* img, const int width,
                                                                     const int height, const float threshold,
                                                                     __global uint* g_offsets) {
    __local float win[WIN * WIN];
    __local float dist[CANDIDATES];
    __local uint offs[CANDIDATES];
    const int gx = get_group_id(0), gy = get_group_id(1);
    const int l = get_local_id(1) * 8 + get_local_id(0);
    const int i = 8 + 5 * gx, j = 8 + 5 * gy;
    for (int k = l; k < WIN * WIN; k += 64) {
        const int x = clamp(i - 8 + k % WIN, 0, width - 1), y = clamp(j - 8 + k / WIN, 0, height - 1);
        win[k] = img[y * width + x];
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int di = l % 16;
    for (int q = 0; q < 4; ++q) {
        const int dj = 4 * (l / 16) + q;
        float s = 0.0f;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const float d = win[(dj + y) * WIN + di + x] - win[(8 + y) * WIN + 8 + x];
                s += d * d;
            }
        dist[16 * dj + di] = s;
        offs[16 * dj + di] = (uint)((j - 8 + dj) * width + (i - 8 + di));
    }
    // Bitonic sort, ascending; each work-item drives comparators l and l + 64.
    for (int size = 2; size < CANDIDATES; size <<= 1)
        for (int stride = size / 2; stride > 0; stride >>= 1) {
            barrier(CLK_LOCAL_MEM_FENCE);
            for (int c = l; c < CANDIDATES / 2; c += 64) {
                const int p = 2 * c - (c & (stride - 1));
                compareExchange(dist, offs, p, p + stride, (c & (size / 2)) != 0);
            }
        }
    for (int stride = CANDIDATES / 2; stride > 0; stride >>= 1) {
        barrier(CLK_LOCAL_MEM_FENCE);
        for (int c = l; c < CANDIDATES / 2; c += 64) {
            const int p = 2 * c - (c & (stride - 1));
            compareExchange(dist, offs, p, p + stride, true);
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (l < 16) {
        const int w = (width - 16) / 5;
        g_offsets[(gy * w + gx) * 16 + l] = l == 0 ? (uint)(j * width + i) : offs[l];
    }
}
