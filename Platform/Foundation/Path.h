#pragma once

#include <string>
#include <vector>

namespace ns::path {

// Path-string helpers with the platform's rules: "/" separates, a trailing "/" is dropped,
// the extension is what follows the last "." of the last component (not a leading one).
std::string lastPathComponent(const std::string& path);
std::string deletingLastPathComponent(const std::string& path);
std::string appendingPathComponent(const std::string& path, const std::string& component);
std::string pathExtension(const std::string& path);
std::string deletingPathExtension(const std::string& path);
// An empty or "/"-holding extension is refused (the path comes back unchanged).
std::string appendingPathExtension(const std::string& path, const std::string& extension);
std::vector<std::string> pathComponents(const std::string& path);
// "~" expanded, "." and ".." resolved lexically, repeated and trailing "/" removed.
std::string standardize(const std::string& path);
std::string expandingTilde(const std::string& path);
bool isAbsolute(const std::string& path);
// One name that, joined to a folder, stays directly inside it: not empty, not "." or "..",
// without "/" and without a NUL byte (which would cut the name short at the system call).
bool isPlainFileName(const std::string& name);

}  // namespace ns::path
