/*
 * Answers questions about path strings through std::filesystem.
 */
#include <vexa/image/io/FileUtils.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vexa {

bool fileExists(const std::string& path) {
    // With an error code, a failed lookup gives false instead of an exception.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(path), ec);
}

std::string getFileExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // tolower needs the unsigned value: a negative char would be undefined behaviour.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace vexa
