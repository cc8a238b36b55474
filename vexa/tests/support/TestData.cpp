#include "support/TestData.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace vxtest {

namespace {
// A death test's child builds its own fixture, so its folders, and ends by exit() without
// unwinding: the folders still open at exit go then. Each is removed only by the process that
// made it, because a forked child inherits its parent's list.
struct OpenFolders {
    std::mutex mutex;
    std::vector<std::pair<pid_t, fs::path>> folders;

    static OpenFolders& shared() {
        static OpenFolders* folders = [] {
            auto* made = new OpenFolders;  // never destroyed: static folders close after it
            std::atexit([] { shared().removeOwn(); });
            return made;
        }();
        return *folders;
    }
    void add(const fs::path& folder) {
        std::lock_guard lock(mutex);
        folders.emplace_back(getpid(), folder);
    }
    void remove(const fs::path& folder) {
        std::lock_guard lock(mutex);
        std::erase_if(folders, [&](const auto& f) { return f.second == folder; });
    }
    void removeOwn() {
        std::lock_guard lock(mutex);
        for (const auto& [pid, folder] : folders) {
            std::error_code ec;
            if (pid == getpid()) fs::remove_all(folder, ec);
        }
        folders.clear();
    }
};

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
            OpenFolders::shared().add(path_);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    if (path_.empty()) return;
    fs::remove_all(path_, ec);
    OpenFolders::shared().remove(path_);
}

}  // namespace vxtest
