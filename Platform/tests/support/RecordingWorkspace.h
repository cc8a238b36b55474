#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/AppKit/Workspace.h"

namespace vxtest {

// The desktop as tests see it: the links it was asked to open, and the applications it knows
// (by bundle identifier, under /opt); it starts and stops nothing.
struct RecordingWorkspace : ns::Workspace::Backend {
    std::set<std::string> installed;
    std::vector<std::string> opened;
    std::optional<std::string> urlForApplicationWithBundleIdentifier(const std::string& id) override {
        return installed.count(id) ? std::optional<std::string>("/opt/" + id) : std::nullopt;
    }
    std::vector<ns::RunningApplicationInfo> runningApplicationsWithBundleIdentifier(const std::string&) override { return {}; }
    bool terminate(const ns::RunningApplicationInfo&) override { return false; }
    bool launchApplication(const std::string&) override { return false; }
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
};

}  // namespace vxtest
