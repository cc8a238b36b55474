#include <vexa/utils/Timer/ScopedTimer.h>

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {
std::mutex& timerMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

std::deque<ScopedTimer*>& ScopedTimer::stack() {
    static std::deque<ScopedTimer*> s;
    return s;
}

int ScopedTimer::intent() { return int(stack().size()); }

ScopedTimer::ScopedTimer(char const* name, unsigned long pixels) : name_(name ? name : ""), pixels_(pixels) {
    std::lock_guard lock(timerMutex());
    start_ = getTimeMS();
    std::cout << std::string(size_t(intent()), ' ') << name_ << std::endl;  // stdout: a developer's stopwatch
    stack().push_back(this);
}

ScopedTimer::~ScopedTimer() {
    std::lock_guard lock(timerMutex());
    if (!stack().empty()) stack().pop_back();
    const double elapsed = getTimeMS() - start_;
    std::ostringstream line;
    line << std::string(size_t(intent()), ' ') << name_ << ": " << elapsed;
    if (pixels_ != 0) line << "(" << double(pixels_) * 1e-6 / (elapsed * 0.001) << " MPPS)";
    std::cout << line.str() << std::endl;  // stdout: a developer's stopwatch
}

extern "C" {
ScopedTimer* get_scoped_timer(char const* name) { return new ScopedTimer(name, 0); }
void release_scoped_timer(ScopedTimer* timer) { delete timer; }
}
