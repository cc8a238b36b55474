#pragma once

#include <string>
#include <vector>

namespace ns {

// The software-update framework: there is no update feed on this platform; the updater keeps
// its delegate and counts the checks asked of it. Main thread only.
class SoftwareUpdater {
public:
    static SoftwareUpdater& sharedUpdater() {
        static SoftwareUpdater u;
        return u;
    }
    const void* delegate() const { return delegate_; }
    void setDelegate(const void* d) { delegate_ = d; }
    // The action a menu item sends to ask for a check.
    static constexpr const char* checkForUpdatesAction = "checkForUpdates:";
    void checkForUpdates() { ++checks_; }
    int checks() const { return checks_; }

private:
    const void* delegate_ = nullptr;
    int checks_ = 0;
};

}  // namespace ns
