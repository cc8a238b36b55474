#pragma once

#include <cstddef>

// Bilateral filter of one float plane on a sparse permutohedral lattice over position, value
// and the two local value differences. Prints its phases and their times on the console stream.
// A null source reads as an all-zero plane.
extern "C" void permutohedral_bf_gray(const float* src, float* dst, int width, int height, float sigma_s,
                                      float sigma_r);

namespace permutohedral_bf {

// The same filter with the hash table's starting capacity given (a power of two, at least 4).
void filterGray(const float* src, float* dst, int width, int height, float sigma_s, float sigma_r,
                size_t initialCapacity);

}  // namespace permutohedral_bf
