#pragma once

namespace vexa {

// Shifts one colour warmer (amount > 0, toward a candle-like white) or cooler (amount < 0, a
// per-channel lift of the blues) in place; amount 0 leaves it unchanged.
void warmthFunction(float* r, float* g, float* b, float amount);

}  // namespace vexa
