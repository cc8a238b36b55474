#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/VXServices/VXShareManager.h"

namespace vxtest {

// Starts nothing: each program line the share manager would start is recorded, and the query for
// the default mail program answers what the test sets (none unless told).
struct RecordingShareRunner : VXShareManager::Runner {
    std::vector<std::vector<std::string>> launched;
    std::optional<std::string> mailHandler;
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override {
        std::vector<std::string> line{program};
        line.insert(line.end(), arguments.begin(), arguments.end());
        launched.push_back(line);
        return true;
    }
    std::optional<std::string> output(const std::string&, const std::vector<std::string>&) override { return mailHandler; }
};

}  // namespace vxtest
