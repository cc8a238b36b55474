#pragma once

#include <sys/time.h>

// Wall-clock stopwatch; while running, the elapsed time runs up to now.
class Timer {
public:
    Timer();
    void start();
    void stop();
    double getElapsedTime() { return getElapsedTimeInSec(); }
    double getElapsedTimeInSec() { return getElapsedTimeInMicroSec() * 1e-6; }
    double getElapsedTimeInMilliSec() { return getElapsedTimeInMicroSec() * 1e-3; }
    double getElapsedTimeInMicroSec();

private:
    bool stopped_ = false;
    timeval start_{};
    timeval end_{};
};

// Current wall time in milliseconds.
double get_time_ms();
