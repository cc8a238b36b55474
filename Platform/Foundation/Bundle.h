#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace ns {

// A folder of resources. The main bundle is the folder of the running program, its resources
// in "Resources" there (installed beside the binaries).
class Bundle {
public:
    static const Bundle& mainBundle();
    // Points the main bundle elsewhere (tests: a temporary folder); empty restores the default.
    static void setMainBundlePath(const std::string& path);
    static std::string executableDirectory();

    explicit Bundle(std::string path) : path_(std::move(path)) {}
    const std::string& bundlePath() const { return path_; }
    std::string resourcePath() const;
    // The resource's path when the file exists, else empty. The name may carry the type.
    std::string pathForResource(const std::string& name, const std::string& type,
                                const std::string& subdirectory = {}) const;
    // "Info.plist" of the resources, empty when absent or unreadable.
    Dictionary infoDictionary() const;

private:
    std::string path_;
};

}  // namespace ns
