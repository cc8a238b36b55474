#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"

namespace ns {
class DOTask;
struct DOMessage;
}  // namespace ns

// The application's side of the second cursor: starts the helper "Shadowpin" (beside the
// program) with a private channel, and forwards the values that place and show its marker.
// Values are stored and forwarded only on a change; those set before the helper announces
// itself go out when it does. Without the helper it only stores. Main thread only.
class VXShadowpin {
public:
    VXShadowpin();
    // Starts the given helper program (tests start their own peer), with extra environment.
    explicit VXShadowpin(const std::string& executable, const std::vector<std::string>& environment = {});
    ~VXShadowpin();
    VXShadowpin(const VXShadowpin&) = delete;
    VXShadowpin& operator=(const VXShadowpin&) = delete;

    // "Shadowpin" in the folder of the running program, unless a test program (which lives in
    // another folder) named the built helper; empty restores the default.
    static std::string helperExecutablePath();
    static void setHelperExecutablePath(const std::string& path);

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isFrozen() const { return frozen_; }
    void setFrozen(bool frozen);
    ns::Point offset() const { return offset_; }
    void setOffset(ns::Point offset);
    ns::Point frozenPosition() const { return frozenPosition_; }
    void setFrozenPosition(ns::Point position);

    // The helper announced its launch with this pid: the link is made (again) and every value
    // sent. An announcement naming another process is ignored.
    void shadowpinAppDidFinishLaunching(int pid);
    bool isLinked() const { return linked_; }
    bool isStarted() const { return task_ != nullptr; }
    int processIdentifier() const;

private:
    void start(const std::string& executable, const std::vector<std::string>& environment);
    void forward(const ns::DOMessage& message);

    bool hidden_ = false;
    bool frozen_ = false;
    ns::Point offset_;
    ns::Point frozenPosition_;
    bool linked_ = false;
    std::unique_ptr<ns::DOTask> task_;
};
