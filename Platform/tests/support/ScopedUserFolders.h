/*
 * Redirects the XDG folders and the main bundle path into a temporary directory while one object
 * lives. The constructor saves the three variables before it overwrites them, and the destructor
 * writes them back. The environment belongs to the whole process, so two of these objects should
 * not overlap.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/Bundle.h"
#include "support/TestData.h"

namespace vxtest {

// Points the XDG folders and the main bundle at a fresh temporary folder for one test, and puts
// everything back afterwards.
class ScopedUserFolders {
public:
    ScopedUserFolders() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const char* old = std::getenv(name);
            // An unset variable is saved as nullopt, distinct from one set to an empty string, so
            // the destructor knows to unset it.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        // Only the bundle's Resources folder is created here; the data, config and cache paths are
        // merely named.
        std::filesystem::create_directories(root_ / "bundle" / "Resources");
        ns::Bundle::setMainBundlePath((root_ / "bundle").string());
    }
    ~ScopedUserFolders() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        ns::Bundle::setMainBundlePath({});
    }
    ScopedUserFolders(const ScopedUserFolders&) = delete;
    ScopedUserFolders& operator=(const ScopedUserFolders&) = delete;

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path dataHome() const { return root_ / "data"; }
    std::filesystem::path configHome() const { return root_ / "config"; }
    std::filesystem::path resources() const { return root_ / "bundle" / "Resources"; }

private:
    // Members are destroyed after the destructor body, so root_ still exists while the variables
    // are restored.
    TempDir root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace vxtest
