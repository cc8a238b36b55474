// Block matching on the guide: every reference keeps the 8 nearest of the 64 blocks at even
// displacements of its 24 x 24 window (see block_matching.cl).
#define WIN 24
#define CANDIDATES 64
#define KEEP 8
#include "block_matching.cl"

// Work-item (lx, ly): the block at displacement (2 lx, 2 ly).
void scoreCandidates(__local const float* win, __local float* dist, __local uint* offs, int i, int j, int width,
                     int l) {
    const int di = 2 * get_local_id(0), dj = 2 * get_local_id(1);
    dist[l] = blockDistance(win, di, dj);
    offs[l] = (uint)((j - 8 + dj) * width + (i - 8 + di));
}
