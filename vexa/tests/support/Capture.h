#pragma once

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace vxtest {

// Runs `f` and returns what it wrote to standard error.
template <typename F>
std::string stderrOf(F&& f) {
    testing::internal::CaptureStderr();
    std::forward<F>(f)();
    return testing::internal::GetCapturedStderr();
}

}  // namespace vxtest
