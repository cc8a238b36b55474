#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#include <vexa/core/StartupRegistry.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>
#include <vexa/vexa.h>

#include "support/TestData.h"

namespace fs = std::filesystem;
using vexa::StartupStep;

namespace {
vexa::SVexaContext contextAt(const fs::path& base) {
    return {base.string(), (base / "res").string(), {"/r/CamerasProfiles.plist", "/e/CameraProfiles", "/r/CameraProfiles"},
            vexa::ApplicationContextCorvaneHDR};
}

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records the steps as they run.
std::vector<StartupStep>& ran() {
    static std::vector<StartupStep> steps;
    return steps;
}

void recordAllSteps() {
    ran().clear();
    for (StartupStep s : {StartupStep::CameraProfiles, StartupStep::LensStore, StartupStep::TiledFilters,
                          StartupStep::TiledFiltersReset, StartupStep::OpenCLDevices, StartupStep::OpenCLContexts})
        vexa::registerStartupStep(s, [s] { ran().push_back(s); });
}
}  // namespace

class Startup : public testing::Test {
protected:
    void SetUp() override {
        for (StartupStep s : {StartupStep::CameraProfiles, StartupStep::LensStore, StartupStep::TiledFilters,
                              StartupStep::TiledFiltersReset, StartupStep::OpenCLDevices, StartupStep::OpenCLContexts})
            vexa::registerStartupStep(s, {});
        ran().clear();
    }
};

TEST(StartupContext, EmptyBeforeTheFirstStartup) {
    if (vexa::Profiler::logFileName() != "") GTEST_SKIP() << "an earlier test of this process has started the library";
    EXPECT_EQ(vexa::getVexaContext(), nullptr);
    vexa::vexaInit();  // the reduced form installs none
    EXPECT_EQ(vexa::getVexaContext(), nullptr);
}

TEST_F(Startup, MissingSettingsStillStartsLogging) {
    vxtest::TempDir dir;
    {
        const vexa::SVexaContext context = contextAt(dir.path());
        testing::internal::CaptureStderr();
        EXPECT_EQ(vexa::vexaInit(context), vexa::InitErrorCodeOK);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // a missing file is no fault
    }
    ASSERT_NE(vexa::getVexaContext(), nullptr);
    EXPECT_EQ(*vexa::getVexaContext(), contextAt(dir.path()));  // a copy, alive after the caller's is gone
    EXPECT_EQ(vexa::Profiler::logFileName(), dir.path().string() + "/Logs/log_vexa.txt");
    EXPECT_EQ(vexa::Profiler::LogInstance()->GetVerbosity(), 4u);
    vexa::LogError("not written");
    vexa::LogCriticalError("written");
    const std::string log = readText(dir / "Logs" / "log_vexa.txt");
    EXPECT_EQ(log.find("not written"), std::string::npos);
    EXPECT_NE(log.find("[CriticalError] written"), std::string::npos);
    vexa::UnInitLog();
}

TEST_F(Startup, SettingsFileSetsTheLogLevel) {
    vxtest::TempDir dir;
    std::ofstream(dir / "settings.json") << R"({"log_level": "1", "tuning": {"x": "2"}})";
    vexa::vexaInit(contextAt(dir.path()));
    EXPECT_EQ(vexa::Profiler::LogInstance()->GetVerbosity(), 1u);
    EXPECT_EQ(vexa::vexasettings()->get<int>("tuning.x", 0), 2);
    vexa::UnInitLog();
}

TEST_F(Startup, BadInputIsReportedAndStartupGoesOn) {
    struct Case {
        const char* name;
        bool malformedSettings;
        bool missingBase;
        const char* expectedInStderr;
    };
    const Case cases[] = {
        {"MalformedSettings", true, false, "is not valid JSON"},
        {"LogFolderCannotBeCreated", false, true, "vexa::InitErrorCode vexa::vexaInit(const vexa::SVexaContext &) "},
    };
    for (const Case& c : cases) {
        vxtest::TempDir dir;
        vexa::vexasettings()->set("earlier", "1", true);
        const fs::path base = c.missingBase ? dir / "missing" / "base" : dir.path();
        if (c.malformedSettings) std::ofstream(base / "settings.json") << "{\"log_level\": ";
        recordAllSteps();
        ran().clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(vexa::vexaInit(contextAt(base)), vexa::InitErrorCodeOK) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.expectedInStderr), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(vexa::vexasettings()->get<int>("earlier", 0), 1) << c.name;  // settings kept
        EXPECT_EQ(ran(), (std::vector<StartupStep>{StartupStep::CameraProfiles, StartupStep::LensStore,
                                                   StartupStep::TiledFilters}))
            << c.name;
        EXPECT_EQ(*vexa::getVexaContext(), contextAt(base)) << c.name;
        vexa::UnInitLog();
    }
}

TEST_F(Startup, StepsRunInOrderAndAFailingRegistryLeaves) {
    recordAllSteps();
    const auto before = vexa::getVexaContext();
    const std::string logBefore = vexa::Profiler::logFileName();
    vexa::vexaInit();  // reduced: no context, no settings, no log
    EXPECT_EQ(ran(), (std::vector<StartupStep>{StartupStep::LensStore, StartupStep::TiledFilters}));
    EXPECT_EQ(vexa::getVexaContext(), before);
    EXPECT_EQ(vexa::Profiler::logFileName(), logBefore);

    ran().clear();
    vexa::vexaTearDown();
    EXPECT_EQ(ran(), (std::vector<StartupStep>{StartupStep::TiledFiltersReset, StartupStep::OpenCLDevices,
                                               StartupStep::OpenCLContexts}));

    vxtest::TempDir dir;
    ran().clear();
    vexa::registerStartupStep(StartupStep::CameraProfiles, [] { throw std::runtime_error("cannot open profile list"); });
    EXPECT_THROW(vexa::vexaInit(contextAt(dir.path())), std::runtime_error);
    EXPECT_TRUE(ran().empty());  // neither lens store nor tiled filters
    EXPECT_FALSE(vexa::Profiler::logFileName().empty());  // logging had started
    vexa::UnInitLog();
}

TEST_F(Startup, EmptyRegistryStartsCleanly) {
    vxtest::TempDir dir;
    EXPECT_FALSE(vexa::runStartupStep(StartupStep::LensStore));
    EXPECT_EQ(vexa::vexaInit(contextAt(dir.path())), vexa::InitErrorCodeOK);
    EXPECT_EQ(vexa::vexaInit(), vexa::InitErrorCodeOK);
    vexa::vexaTearDown();
    vexa::UnInitLog();
}

TEST_F(Startup, SecondStartRotatesTheFirstLog) {
    vxtest::TempDir dir;
    vexa::vexaInit(contextAt(dir.path()));
    vexa::LogCriticalError("first run");
    testing::internal::CaptureStdout();
    vexa::vexaInit(contextAt(dir.path()));
    vexa::LogCriticalError("second run");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("second run"), out.rfind("second run"));  // one standard-output stream
    std::vector<fs::path> backups;
    for (const auto& e : fs::directory_iterator(dir / "Logs" / "vexa_bkup")) backups.push_back(e.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(readText(backups[0]).find("first run"), std::string::npos);
    const std::string log = readText(dir / "Logs" / "log_vexa.txt");
    EXPECT_EQ(log.find("first run"), std::string::npos);
    EXPECT_NE(log.find("second run"), std::string::npos);
    vexa::UnInitLog();
}

TEST_F(Startup, VersionAndPaths) {
    EXPECT_EQ(vexa::vexaVersionString(), "0.370000");
    EXPECT_DOUBLE_EQ(vexa::vexaVersionNumber(), 0.37);
    const std::pair<const char*, const char*> norm[] = {{"", ""}, {"a", "a/"}, {"a/", "a/"}, {"a\\", "a\\"}};
    for (const auto& [in, out] : norm) EXPECT_EQ(vexa::pathNorm(in), out) << in;
}

TEST_F(Startup, ApplicationContextFromTheApplicationName) {
    const std::pair<const char*, vexa::ApplicationContext> cases[] = {
        {"CorvaneHDR2018", vexa::ApplicationContextCorvaneHDR},
        {"CorvaneHDR2018 Velmora", vexa::ApplicationContextCorvaneHDR},  // first rule wins
        {"Velmora2018", vexa::ApplicationContextVelmora2018},
        {"Velmora", vexa::ApplicationContextVelmora},
        {"Brightsy Pro", vexa::ApplicationContextBrightsy},
        {"CorvaneHDR", vexa::ApplicationContextVelmora2018},  // the fallback
        {"corvanehdr2018", vexa::ApplicationContextVelmora2018},  // case matters
        {"", vexa::ApplicationContextVelmora2018},
    };
    for (const auto& [name, context] : cases) EXPECT_EQ(vexa::applicationContextForName(name), context) << name;
}

namespace {
// In a fresh process: the library starts, then `threads` threads allocate while all are alive
// (a thread that has ended hands its arena on), and the number of glibc's arenas is printed.
[[noreturn]] void printArenasAfterStartAndThreads(int threads) {
    vexa::vexaInit();
    std::barrier allAllocated(threads);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            void* block = std::malloc(4096);
            allAllocated.arrive_and_wait();
            std::free(block);
        });
    for (auto& t : pool) t.join();
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    malloc_info(0, out);
    std::fclose(out);
    const std::string info(text, size);
    std::free(text);
    const std::regex heap("<heap nr=");
    const auto arenas = std::distance(std::sregex_iterator(info.begin(), info.end(), heap), std::sregex_iterator());
    std::fprintf(stderr, "arenas %d\n", int(arenas));
    std::_Exit(0);
}

// Whether a frame-sized block allocated after one of its size was freed is mapped on its own,
// so that freeing it hands it back to the system: with glibc's sliding threshold the first free
// raises the threshold past the frame and the second comes from the heap, where it stays.
[[noreturn]] void printWhetherAFreedFrameGoesBack() {
    vexa::vexaInit();
    constexpr size_t kFrame = size_t(8) << 20;
    // Volatile, so that the compiler keeps the allocations it could otherwise drop.
    void* volatile first = std::malloc(kFrame);
    std::free(first);
    const size_t before = mallinfo2().hblkhd;
    void* volatile second = std::malloc(kFrame);
    const bool mapped = mallinfo2().hblkhd >= before + kFrame;
    std::free(second);
    std::fprintf(stderr, "mapped %d\n", int(mapped));
    std::_Exit(0);
}

// Sets an environment variable for the test's child processes, and restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnvironment() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};
}  // namespace

// Unbounded, glibc makes up to eight arenas per core, each reserving 64 MB of address space.
TEST(StartupArenas, TheLibraryCapsMallocArenasAtEightUnlessTheUserSetTheirNumber) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers replace glibc's allocator";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, its arenas still unmade
    {
        ScopedEnvironment unset("MALLOC_ARENA_MAX", nullptr);
        // Two or more shows the count sees the threads' arenas; a machine of one core would
        // stop at eight without the cap too.
        EXPECT_EXIT(printArenasAfterStartAndThreads(48), testing::ExitedWithCode(0), "arenas [2-8]\n");
    }
    ScopedEnvironment two("MALLOC_ARENA_MAX", "2");
    EXPECT_EXIT(printArenasAfterStartAndThreads(48), testing::ExitedWithCode(0), "arenas [12]\n");
}

// A development's freed frames counted again in the next one's peak.
TEST(StartupArenas, FreedFramesGoBackToTheSystemUnlessTheUserSetTheThreshold) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers replace glibc's allocator";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        ScopedEnvironment unset("MALLOC_MMAP_THRESHOLD_", nullptr);
        EXPECT_EXIT(printWhetherAFreedFrameGoesBack(), testing::ExitedWithCode(0), "mapped 1\n");
    }
    ScopedEnvironment large("MALLOC_MMAP_THRESHOLD_", "33554432");
    EXPECT_EXIT(printWhetherAFreedFrameGoesBack(), testing::ExitedWithCode(0), "mapped 0\n");
}
