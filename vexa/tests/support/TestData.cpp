#include "support/TestData.h"

#include <cstdlib>
#include <random>

namespace fs = std::filesystem;

namespace vxtest {

namespace {
fs::path sourceDir() {
    if (const char* s = std::getenv("VX_SOURCE_DIR"); s && *s) return s;
    return fs::current_path();
}
}  // namespace

fs::path testDataRoot() {
    if (const char* env = std::getenv("VX_TESTDATA"); env && *env) {
        std::error_code ec;
        return fs::is_directory(env, ec) ? fs::path(env) : fs::path();
    }
    std::error_code ec;
    fs::path p = sourceDir() / ".." / "shared" / "testdata";
    return fs::is_directory(p, ec) ? fs::weakly_canonical(p, ec) : fs::path();
}

fs::path testDataFile(const std::string& relative) {
    fs::path root = testDataRoot();
    if (root.empty()) return {};
    std::error_code ec;
    fs::path p = root / relative;
    return fs::exists(p, ec) ? p : fs::path();
}

fs::path fixturePath(const std::string& relative) {
    return sourceDir() / "vexa" / "tests" / "data" / relative;
}

TempDir::TempDir() {
    std::random_device rd;
    std::uniform_int_distribution<unsigned long long> dist;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("vxtest-" + std::to_string(dist(rd)));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

}  // namespace vxtest
