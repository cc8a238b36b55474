#pragma once

#include <memory>
#include <optional>
#include <string>

// The process entry: prepares the engine, then either answers a host's request for the preset
// list (and returns 0 without any user interface or image library) or starts the library and runs
// the application until it quits. Returns the exit status.
int VXApplicationMain(int argc, char** argv);

// The two halves of VXApplicationMain around the event loop, for whoever runs the loop itself
// (the application's end-to-end tests): launch builds everything main() builds and finishes the
// launch; finish takes the loop's status, tears down what launch built and returns the exit
// status. A launch that ended before any loop (the preset list) has its status already.
class VXApplicationRun {
public:
    static std::unique_ptr<VXApplicationRun> launch(int argc, char** argv);
    ~VXApplicationRun();
    VXApplicationRun(const VXApplicationRun&) = delete;
    VXApplicationRun& operator=(const VXApplicationRun&) = delete;

    const std::optional<int>& endedWithStatus() const { return endedWithStatus_; }
    int finish(int loopStatus);

private:
    VXApplicationRun();
    struct State;
    std::unique_ptr<State> state_;
    std::optional<int> endedWithStatus_;
};

// What the onboarding tour's web engine needs of the process before the QApplication exists.
void VXPrepareProcessForWebEngine();

// The application-group identifier: the services' container prefix and the bundle identifier,
// the same for the application and its Photos extension.
std::string VXApplicationContainerIdentifier(const std::string& bundleIdentifier);
