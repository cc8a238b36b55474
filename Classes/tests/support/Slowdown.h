#pragma once

namespace testsupport {

// The thread sanitizer runs the application many times slower (opening the sample bracket alone
// takes over a minute), so there every wait of the application's tests is five times as long.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSlowdown = 5;
#else
inline constexpr int kSlowdown = 1;
#endif

}  // namespace testsupport
