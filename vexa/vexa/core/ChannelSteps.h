#pragma once

namespace vexa {

// One step of an 8-bit and of a 16-bit channel: a channel value times these lies in [0, 1].
// (A division by 255 or 65535 rounds differently, so the places that divide keep dividing.)
constexpr float kOneOver255 = 1.0f / 255.0f;
constexpr float kOneOver65535 = 1.0f / 65535.0f;

}  // namespace vexa
