#pragma once

#include <chrono>
#include <thread>

namespace vxtest {

// Polls `done` until it holds or the deadline passes and answers its last value. The deadline
// lies far beyond any healthy wait: a loaded machine makes a test slower, never failing.
template <class Condition>
bool waitUntil(Condition&& done, std::chrono::milliseconds deadline = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vxtest
