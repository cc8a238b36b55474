/*
 * Keeps a document window's mode history in one vector, newest at the front, and answers questions
 * about it. addMode puts a mode in front and then lets clipModes shorten the list, while the
 * queries read from the front, so recent modes win. Each access to the vector takes the same
 * recursive lock.
 */
#include "Classes/Service/Services/VXModeService.h"

#include <algorithm>

#include "Classes/Service/Services/VXModes.h"

void VXModeService::addMode(VXMode mode) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    modes_.insert(modes_.begin(), mode);
    clipModes();
}

VXMode VXModeService::revertMode() const { return VXModeHand; }

VXMode VXModeService::previousMode() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Slot 0 is the current mode, so a previous one exists only from two entries on.
    return modes_.size() < 2 ? VXModeNotFound : modes_[1];
}

VXMode VXModeService::modeForPattern(const VXModes& pattern) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (VXMode m : modes_)
        if (std::find(pattern.begin(), pattern.end(), m) != pattern.end()) return m;
    return VXModeNotFound;
}

VXMode VXModeService::navigationMode() const { return modeForPattern(VXModeSets::navigation()); }

void VXModeService::clipModes() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // With Brush newest, {Brush, Crop, Hand} becomes {Brush, Crop}; with Crop newest the history
    // keeps growing.
    if (modes_.empty() || (modes_.front() != VXModeBrush && modes_.front() != VXModeHand)) return;
    const VXMode previous = previousMode();
    VXModes clipped{modes_.front()};
    if (previous != VXModeNotFound) clipped.push_back(previous);
    modes_ = std::move(clipped);
}

VXModes VXModeService::modes() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return modes_;
}
