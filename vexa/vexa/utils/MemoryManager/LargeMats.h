#pragma once

#include <opencv2/core.hpp>

namespace vexa {

// OpenCV's allocator for matrices whose memory is scratch of a step that comes and goes, and
// whose first writes would otherwise be fresh pages: from the huge-page size on, the memory is a
// block of the process's reserve (Platform/Memory/LargeBlocks.h), which a later step takes again
// once the matrix is released, rather than the C allocator's mapping, unmapped on release and
// faulted in anew, a small page at a time, by the next. Smaller matrices stay on OpenCV's own
// allocator. The memory is unset, as cv::Mat::create leaves it.
//
// Set it on a matrix before create(): `m.allocator = largeBlockMatAllocator(); m.create(...)`.
// Copies and views share the block; it goes back with the last of them.
cv::MatAllocator* largeBlockMatAllocator();

}  // namespace vexa
