// Block matching on the guide: every reference keeps the 16 nearest of the 256 blocks of its
// 24 x 24 window (see block_matching.cl).
#define WIN 24
#define CANDIDATES 256
#define KEEP 16
#include "block_matching.cl"

// Work-item l: the blocks at displacements (l % 16, 4 (l / 16) + q) for q = 0 to 3.
void scoreCandidates(__local const float* win, __local float* dist, __local uint* offs, int i, int j, int width,
                     int l) {
    const int di = l % 16;
    for (int q = 0; q < 4; ++q) {
        const int dj = 4 * (l / 16) + q;
        dist[16 * dj + di] = blockDistance(win, di, dj);
        offs[16 * dj + di] = (uint)((j - 8 + dj) * width + (i - 8 + di));
    }
}
