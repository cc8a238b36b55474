#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace vxtest {

// Folder of the shared sample photographs: $VX_TESTDATA, else ../shared/testdata beside
// the repository. Empty when neither exists.
std::filesystem::path testDataRoot();

// Path of a sample file below the test-data root, or empty when it is absent.
std::filesystem::path testDataFile(const std::string& relative);

// Folder of the small fixtures committed beside the tests (vexa/tests/data).
std::filesystem::path fixturePath(const std::string& relative);

// A fresh folder under the system's temporary folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace vxtest

// Skips the current test when the sample file is absent; otherwise binds `var` to its path.
#define VX_REQUIRE_TESTDATA(var, relative)                                        \
    const std::filesystem::path var = ::vxtest::testDataFile(relative);            \
    if (var.empty()) GTEST_SKIP() << "sample file not present: " << (relative)
