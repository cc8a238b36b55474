#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vexa {

// The frame-rate average: up to 100 rates, restarted when the newest rate leaves half to one
// and a half times the mean, so a sudden change of speed shows at once.
class FpsHistory {
public:
    FpsHistory();
    ~FpsHistory();
    // Appends a rate and returns the value to show.
    float add(double rate);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Times processing passes and formats a frame-rate line ("FPS: 12.500000"), optionally with
// the wall, user and system times of the last pass.
class FpsCounter {
public:
    FpsCounter();
    ~FpsCounter();
    FpsCounter(const FpsCounter&) = delete;
    FpsCounter& operator=(const FpsCounter&) = delete;

    void start();
    void stop();
    std::string fps(bool withCPU);

    // The text for a pass of the given times (nanoseconds) after its rate went into `history`.
    static std::string format(FpsHistory& history, int64_t wallNs, int64_t userNs, int64_t systemNs, bool withCPU);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexa
