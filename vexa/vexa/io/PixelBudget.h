#pragma once

#include <cstdint>

namespace vexa {

// The largest picture the readers decode, in pixels, checked from the file's header before
// anything is allocated. The tuning key "image_pixel_budget" sets it (default 120 million:
// a 100-MP medium-format frame with room to spare, while a forged header cannot make a reader
// take gigabytes); ImageMagick's own resource limits follow it.
inline constexpr uint64_t kDefaultPixelBudget = 120'000'000;

uint64_t pixelBudget();
// Overrides the setting for this process (hosts and tests); 0 goes back to the setting.
void setPixelBudget(uint64_t pixels);
// False when width x height exceeds the budget (or either side is not positive).
bool withinPixelBudget(int64_t width, int64_t height);

}  // namespace vexa
