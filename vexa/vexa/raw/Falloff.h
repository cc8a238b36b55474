#pragma once

#include <deque>
#include <mutex>
#include <vector>

namespace vexa {

// Process-wide cache of the Gaussian falloff kernels of highlight recovery, by integer radius.
class Falloff {
public:
    static Falloff& instance();

    // The kernel of radius R: (2R + 1)^2 weights over the offsets i, j = -R..R, entry
    // (i + R) * (2R + 1) + (j + R), exp(-e^2 (i^2 + j^2) / R^2). Filled on first use; the row
    // never changes or moves afterwards, so callers read it without the lock while other
    // threads add radii. A negative radius counts as 0.
    const std::vector<float>& prepare(int radius);

private:
    Falloff() = default;
    std::mutex mutex_;
    // A deque keeps every row in place as the table grows.
    std::deque<std::vector<float>> kernels_;
};

}  // namespace vexa
