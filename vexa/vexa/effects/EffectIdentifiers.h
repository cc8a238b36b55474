#pragma once

namespace vexa {

// The identifiers of the effects the layers and the processor treat apart from the others: the
// image layer applies them to its own working picture.
inline constexpr const char* kLensCorrectionEffectId = "VEXALensCorrectionEffect";
inline constexpr const char* kRawDevelopEffectId = "VEXARawDevelopEffect";

}  // namespace vexa
