#pragma once

// A folder of the temporary folder for one fuzz process, emptied for each input.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Removed with its contents as the process ends.
struct FuzzFolder {
    std::filesystem::path path;
    FuzzFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-fuzz-XXXXXX";
        if (const char* made = mkdtemp(pattern.data())) path = made;
    }
    ~FuzzFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

inline const std::filesystem::path& fuzzFolder() {
    static const FuzzFolder folder;
    return folder.path;
}

inline std::filesystem::path freshFuzzFolder(const char* name) {
    const std::filesystem::path p = fuzzFolder() / name;
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
    std::filesystem::create_directories(p, ec);
    return p;
}
