#pragma once

#include <mutex>
#include <string>
#include <vector>

// Usage reports go nowhere on this platform: each service keeps what it was told, in order, so
// that the callers' reports can be checked.
class VXReportSink {
public:
    void record(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
