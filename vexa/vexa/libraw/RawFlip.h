#pragma once

#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/imaging/ZazeCout.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

// Upright index of source pixel (x, y) of a W x H picture under LibRaw orientation code
// `flip` (0, 3, 5, 6; anything else is treated as 0).
inline size_t flippedIndex(int W, int H, int flip, int x, int y) {
    switch (flip) {
        case 3: return size_t(H - 1 - y) * size_t(W) + size_t(W - 1 - x);
        case 5: return size_t(W - 1 - x) * size_t(H) + size_t(y);
        case 6: return size_t(x) * size_t(H) + size_t(H - 1 - y);
        default: return size_t(y) * size_t(W) + size_t(x);
    }
}

inline bool isKnownFlip(int flip) { return flip == 0 || flip == 3 || flip == 5 || flip == 6; }

// Calls copy(x, y, d) once for every source pixel, d its index in the upright picture, rows
// in parallel. The turn and the format conversion are one pass over the picture.
template <typename F>
void flipImage(int W, int H, int flip, F& copy) {
    if (!isKnownFlip(flip)) {
        zaze::cout << "Warning! Unknown flip: " << flip << "\n";
        flip = 0;
    }
    if (H <= 0) return;
    // Along a source row the upright index moves by one fixed step.
    const ptrdiff_t step = flip == 3 ? -1 : flip == 5 ? -ptrdiff_t(H) : flip == 6 ? ptrdiff_t(H) : 1;
    loops::parallelFor(tbb::blocked_range<int>(0, H, 1), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y) {
            size_t d = flippedIndex(W, H, flip, 0, y);
            for (int x = 0; x < W; ++x, d += size_t(step)) copy(x, y, d);
        }
    }, tbb::auto_partitioner());
}

// The n x n colour-filter pattern of the upright picture, so that it describes the samples
// flipImage writes. P and Q are n x n, row-major.
template <typename T>
void flipPattern(const T* P, T* Q, int n, int W, int H, int flip) {
    auto mod = [n](int v) { return ((v % n) + n) % n; };
    if (!isKnownFlip(flip)) zaze::cout << "Warning! Unknown flip: " << flip << "\n";
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            int sr = r, sc = c;
            switch (flip) {
                case 3: sr = mod(H - 1 - r); sc = mod(W - 1 - c); break;
                case 5: sr = c; sc = mod(W - 1 - r); break;
                case 6: sr = mod(H - 1 - c); sc = r; break;
                default: break;
            }
            Q[r * n + c] = P[mod(sr) * n + mod(sc)];
        }
}

}  // namespace vexa
