#pragma once

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <vexa/imaging/ZazeCout.h>

namespace vxtest {

// Runs `f` and returns what it wrote to standard error.
template <typename F>
std::string stderrOf(F&& f) {
    testing::internal::CaptureStderr();
    std::forward<F>(f)();
    return testing::internal::GetCapturedStderr();
}

// Unmutes the console stream and captures standard output for the scope.
struct ConsoleCapture {
    ConsoleCapture() {
        zaze::cout.muted = false;
        testing::internal::CaptureStdout();
    }
    std::string text() {
        zaze::cout.muted = true;
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace vxtest
