#pragma once

#include <utility>
#include <vector>

// Square median of 8-bit images in time independent of the radius (column histograms, a
// kernel histogram with lazily refreshed fine segments), filtered in vertical stripes whose
// histograms fit in memsize bytes. cn interleaved channels are filtered independently; steps
// are row strides in bytes; edges repeat. The preconditions (0 <= r <= 127, width and height
// at least 2r + 1, memsize / 544 above 2r, row strides of at least width * cn, source and
// destination apart) are checked: a call that breaks one writes a diagnostic and nothing else.
extern "C" void ctmf(const unsigned char* src, unsigned char* dst, int width, int height, int src_step, int dst_step,
                     int r, int cn, unsigned long memsize);

namespace vexa {

// The stripes (first column, width) that ctmf cuts a width-wide image into for radius r:
// neighbours overlap by 2r columns and the last runs to the right edge. Empty when memsize
// holds no stripe of more than 2r columns.
std::vector<std::pair<int, int>> medianStripes(int width, int r, unsigned long memsize);

// The largest value of ctmf's output for one 8-bit channel (radius r, edges repeated), found
// without the filtered picture: a window's median is at least v exactly where (2r + 1)^2 / 2 + 1
// of its samples are, so a count of the samples at or above v per window answers each guess.
// -1 for a picture ctmf refuses (sides under 2r + 1, r outside 0..127, a stride under width).
int medianMaximum(const unsigned char* src, int width, int height, int step, int r);

}  // namespace vexa
