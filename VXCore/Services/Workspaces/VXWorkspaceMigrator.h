#pragma once

#include <memory>
#include <string>

// Moves workspace files of the older layout (".plist") in a folder to the current extension,
// named after the workspace.
class VXWorkspaceMigrator {
public:
    static std::shared_ptr<VXWorkspaceMigrator> migrateWithPath(const std::string& path);

    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    void migrate() const;

private:
    std::string path_;
};
