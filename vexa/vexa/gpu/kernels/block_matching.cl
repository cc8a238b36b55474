// Block matching on the guide, shared by the matchers: the work-group (gx, gy) serves the
// reference block at (8 + 5 gx, 8 + 5 gy), scores CANDIDATES blocks of its WIN x WIN window
// (corner 8 pixels up and left of the reference) by squared distance, and keeps the KEEP
// nearest, the reference first. Window reads are clamped to the plane. The includer defines
// WIN, CANDIDATES (a power of two) and KEEP, and after the include scoreCandidates: the blocks
// that work-item l scores.

// Fills dist and offs (plane offsets of the blocks' corners) for the candidates of work-item l.
void scoreCandidates(__local const float* win, __local float* dist, __local uint* offs, int i, int j, int width,
                     int l);

// The squared distance of the window's block at (di, dj) to the reference block at (8, 8).
float blockDistance(__local const float* win, int di, int dj) {
    float s = 0.0f;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float d = win[(dj + y) * WIN + di + x] - win[(8 + y) * WIN + 8 + x];
            s += d * d;
        }
    return s;
}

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
    scoreCandidates(win, dist, offs, i, j, width, l);
    // Bitonic sort, ascending; work-item l drives comparators l, l + 64, ... below CANDIDATES / 2.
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
    if (l < KEEP) {
        const int w = (width - 16) / 5;
        g_offsets[(gy * w + gx) * KEEP + l] = l == 0 ? (uint)(j * width + i) : offs[l];
    }
}
