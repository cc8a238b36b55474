/*
 * Measures elapsed wall time from two gettimeofday readings.
 */
#include <vexa/inpainting/Timer.h>

Timer::Timer() { gettimeofday(&start_, nullptr); end_ = start_; }

void Timer::start() {
    stopped_ = false;
    gettimeofday(&start_, nullptr);
}

void Timer::stop() {
    stopped_ = true;
    gettimeofday(&end_, nullptr);
}

double Timer::getElapsedTimeInMicroSec() {
    // A running timer refreshes end_ on each query; a stopped one keeps the reading that stop()
    // took.
    if (!stopped_) gettimeofday(&end_, nullptr);
    return (double(end_.tv_sec) * 1e6 + double(end_.tv_usec)) - (double(start_.tv_sec) * 1e6 + double(start_.tv_usec));
}

double get_time_ms() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return double(now.tv_sec) * 1e3 + double(now.tv_usec) * 1e-3;
}
