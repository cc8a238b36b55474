/*
 * Checks the logger through its files and captured standard output: which lines appear, in what
 * form and when. A Log has to be initialised before a file stream can be created on it, and a
 * shut-down disconnects that stream, so a restarted log needs a new one. Errors and critical
 * errors are read back right after the call, while comments and warnings are queued and need a
 * flush, a wait or a shut-down first. Most tests drive a Log of their own in a temporary folder;
 * two go through the Profiler functions instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Log/LogFileStream.h>
#include <vexa/utils/Settings/Settings.h>

#include "support/TestData.h"
#include "support/Wait.h"

namespace fs = std::filesystem;
using vexa::Log;
using vexa::LogMessageType;

namespace {
// A file that cannot be opened also reads as "", so a comparison with "" does not show that the
// file exists.
std::string readText(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Line ends are dropped and empty text gives no lines, so the size of the result is the number of
// messages written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The trailing slash matters: the expected paths are built by appending the file name directly.
std::string folderOf(const vxtest::TempDir& d) { return d.path().string() + "/"; }

// The Do methods take a va_list, so this packs the variable arguments for them. One case runs per
// call, because a va_list handed to a function cannot be used again without a restart.
void write(Log& log, LogMessageType type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    switch (type) {
        case LogMessageType::Comment: log.DoComment(format, args); break;
        case LogMessageType::Performance: log.DoPerformance(format, args); break;
        case LogMessageType::Warning: log.DoWarning(format, args); break;
        case LogMessageType::Error: log.DoError(format, args); break;
        case LogMessageType::CriticalError: log.DoCriticalError(format, args); break;
    }
    va_end(args);
}

// Ordered from least to most severe. The verbosity test uses positions here as the numeric values
// of the types, so the order has to match the enum.
const LogMessageType kTypes[] = {LogMessageType::Comment, LogMessageType::Performance, LogMessageType::Warning,
                                 LogMessageType::Error, LogMessageType::CriticalError};
}  // namespace

TEST(Log, LineFormatAndVerbosity) {
    const std::regex form(R"(<\d\d:\d\d:\d\d> \[(Comment|Performance|Warning|Error|CriticalError)\] message (\d))");
    // A verbosity of n drops the types below n: at 3, the two lines left are Error with "message
    // 3" and CriticalError with "message 4". At 5 nothing is left.
    for (unsigned verbosity = 0; verbosity <= 5; ++verbosity) {
        vxtest::TempDir dir;
        Log log("log_vexa.txt", verbosity);
        log.Initialize();
        const std::string path = log.CreateFileOutputStream(folderOf(dir));
        ASSERT_EQ(path, folderOf(dir) + "log_vexa.txt");
        log.CreateDebugOutputStream();
        testing::internal::CaptureStdout();
        for (const LogMessageType t : kTypes) write(log, t, "message %d", int(t));
        const auto out = lines(testing::internal::GetCapturedStdout());
        // Shutting down comes before the file is read, since queued lines may not have reached it
        // yet.
        log.Shutdown();
        const auto file = lines(readText(path));
        EXPECT_EQ(file, out) << "verbosity " << verbosity;
        // This has to be an ASSERT: a longer file would make verbosity + i run past the end of
        // kTypes below.
        ASSERT_EQ(file.size(), size_t(verbosity < 5 ? 5 - verbosity : 0)) << "verbosity " << verbosity;
        for (size_t i = 0; i < file.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(file[i], m, form)) << file[i];
            EXPECT_EQ(m[1].str(), vexa::SLogMessage::GetTypeID(kTypes[verbosity + i]));
            EXPECT_EQ(std::stoi(m[2].str()), int(verbosity + i));
        }
    }
}

TEST(Log, ErrorsReachTheFileAtOnceOthersInTheNextFlush) {
    vxtest::TempDir dir;
    vexa::LogSignal signal;
    // Connected to a bare signal instead of a Log, so the queued text stays put until the explicit
    // Flush and the check has no race.
    vexa::LogFileStream stream(signal, (dir / "direct.txt").string());
    ASSERT_TRUE(stream.IsOpen());
    const std::string time = "<01:02:03>", text = "queued";
    signal.Emit(vexa::SLogMessage{LogMessageType::Warning, time, text});
    EXPECT_EQ(readText(dir / "direct.txt"), "");  // queued, not written by the writing thread
    stream.Flush();
    EXPECT_EQ(readText(dir / "direct.txt"), "<01:02:03> [Warning] queued\n");

    Log log("log_vexa.txt", 0);
    log.Initialize();
    const std::string path = log.CreateFileOutputStream(folderOf(dir));
    // Read back with no wait, as the text must be in the file when the call returns; the comment
    // after it is polled for.
    write(log, LogMessageType::CriticalError, "critical");
    EXPECT_NE(readText(path).find("[CriticalError] critical"), std::string::npos);
    write(log, LogMessageType::Comment, "by the flush thread");
    EXPECT_TRUE(vxtest::waitUntil([&] { return readText(path).find("by the flush thread") != std::string::npos; }));
    log.Shutdown();

    // Started again after a shut-down, the flush thread runs again.
    log.Initialize();
    const std::string again = log.CreateFileOutputStream(folderOf(dir));
    write(log, LogMessageType::Comment, "after restart");
    EXPECT_TRUE(vxtest::waitUntil([&] { return readText(again).find("after restart") != std::string::npos; }));
}

TEST(Log, LongTextIsCutTo1023Bytes) {
    vxtest::TempDir dir;
    Log log("log_vexa.txt", 0);
    log.Initialize();
    const std::string path = log.CreateFileOutputStream(folderOf(dir));
    const std::string text(2000, 'x');
    write(log, LogMessageType::Error, "%s", text.c_str());
    const auto file = lines(readText(path));
    ASSERT_EQ(file.size(), 1u);
    // The first "] " closes the type, so the cut is measured on the message alone; the time and
    // type in front do not count towards the 1023 bytes.
    EXPECT_EQ(file[0].substr(file[0].find("] ") + 2), text.substr(0, 1023));
}

TEST(Log, MessagesWithoutAChannelAreDropped) {
    vxtest::TempDir dir;
    Log log("log_vexa.txt", 0);
    write(log, LogMessageType::CriticalError, "before");
    EXPECT_EQ(log.CreateFileOutputStream(folderOf(dir)), "");  // nothing to connect to yet
    log.Initialize();
    const std::string path = log.CreateFileOutputStream(folderOf(dir));
    log.Shutdown();
    // Critical errors are used on both sides because they skip the queue: an empty file then means
    // dropped, not still waiting.
    write(log, LogMessageType::CriticalError, "after");
    EXPECT_EQ(readText(path), "");
}

TEST(Log, RotationKeepsAtMostTenBackups) {
    vxtest::TempDir dir;
    Log log("log_vexa.txt", 0);
    EXPECT_TRUE(log.LogRotate(folderOf(dir)));  // no earlier log: nothing to keep
    EXPECT_FALSE(fs::exists(dir / "vexa_bkup"));

    std::ofstream(dir / "log_vexa.txt") << "previous run\n";
    fs::create_directory(dir / "vexa_bkup");
    for (int i = 0; i < 12; ++i) {
        const fs::path old = dir / "vexa_bkup" / ("log_vexa_old" + std::to_string(i) + ".txt");
        std::ofstream(old) << i;
        // Set after the temporary stream has closed, or its write would renew the time. The ages
        // run from 1 hour for old0 to 12 hours for old11.
        fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(i + 1));
    }
    log.Initialize();
    const std::string path = log.CreateFileOutputStream(folderOf(dir));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(readText(path), "");  // reopened empty

    std::set<std::string> names;
    std::string stamped;
    for (const auto& e : fs::directory_iterator(dir / "vexa_bkup")) {
        names.insert(e.path().filename().string());
        // The one name without the old prefix is the backup made from the previous run's log.
        if (e.path().filename().string().rfind("log_vexa_old", 0) != 0) stamped = e.path().filename().string();
    }
    // Twelve old backups and the new one make 13, so the three oldest go: old9, old10 and old11,
    // aged 10 to 12 hours.
    EXPECT_EQ(names.size(), 10u);
    for (int i = 9; i < 12; ++i) EXPECT_FALSE(names.count("log_vexa_old" + std::to_string(i) + ".txt")) << i;
    EXPECT_TRUE(std::regex_match(stamped, std::regex(R"(log_vexa_\d{8}_\d\d_\d\d_\d\d\.txt)"))) << stamped;
    EXPECT_EQ(readText(dir / "vexa_bkup" / stamped), "previous run\n");
}

TEST(Log, VerbosityComesFromTheSetting) {
    struct Case {
        const char* logLevel;  // nullptr: absent
        unsigned verbosity;
    };
    // A level above 4 is held to 4, and an absent or non-numeric one also gives 4. Critical errors
    // still pass at 4, so the same message works for each case.
    for (const Case c : {Case{"0", 0}, Case{"2", 2}, Case{"7", 4}, Case{nullptr, 4}, Case{"high", 4}}) {
        vxtest::TempDir dir;
        vexa::Settings* settings = vexa::vexasettings();
        std::ofstream(dir / "settings.json") << (c.logLevel ? std::string("{\"log_level\":\"") + c.logLevel + "\"}" : "{}");
        ASSERT_TRUE(settings->setFromFile((dir / "settings.json").string(), true));
        testing::internal::CaptureStdout();
        vexa::Profiler::Initialize(folderOf(dir));
        vexa::LogCriticalError("started %s", "up");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(vexa::Profiler::LogInstance()->GetVerbosity(), c.verbosity) << (c.logLevel ? c.logLevel : "absent");
        EXPECT_EQ(vexa::Profiler::logFileName(), folderOf(dir) + "log_vexa.txt");
        EXPECT_NE(out.find("[CriticalError] started up"), std::string::npos);
        if (!c.logLevel) {
            // The fallback passed here is "", so "4" can come only from a stored value.
            EXPECT_EQ(settings->get<std::string>("log_level", ""), "4");  // the default was stored
        }
        vexa::Profiler::ShutDown();
        EXPECT_EQ(lines(readText(folderOf(dir) + "log_vexa.txt")).size(), 1u);  // one file stream, even when started again
    }
}

TEST(Log, FileThatCannotBeCreatedLeavesStandardOutput) {
    vexa::Profiler::Initialize("/proc/");  // nothing can be created there, not even by root
    // An empty name reports that no file is open, while messages still reach standard output.
    EXPECT_EQ(vexa::Profiler::logFileName(), "");
    testing::internal::CaptureStdout();
    vexa::LogCriticalError("still %d", 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[CriticalError] still 1"), std::string::npos);
    vexa::Profiler::ShutDown();
}

TEST(Log, LoggingFromManyThreadsAcrossRestarts) {
    vxtest::TempDir dir;
    Log log("log_vexa.txt", 0);
    std::atomic<bool> stop{false};
    std::atomic<long> written{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                // Odd threads write errors and even ones comments, so immediate and queued writes
                // run side by side.
                write(log, t % 2 ? LogMessageType::Error : LogMessageType::Comment, "w%d %d", t, i);
                ++written;
            }
        });
    for (int round = 0; round < 10; ++round) {
        log.Initialize();
        // Not ASSERT: returning here would leave the writers running.
        EXPECT_FALSE(log.CreateFileOutputStream(folderOf(dir)).empty());
        // Every round sees writes while the streams are up, however the threads are scheduled.
        const long before = written;
        // Each of the four writers can have at most one uncounted call under way when the count is
        // read, so nearly all of the 100 begin after the stream is up.
        EXPECT_TRUE(vxtest::waitUntil([&] { return written >= before + 100; }));
        log.Shutdown();
    }
    stop = true;
    // The writers use locals by reference, and destroying a joinable thread ends the process, so
    // they are joined before anything goes out of scope.
    for (auto& w : writers) w.join();
    // This is the last round's file, since creating a stream moves an earlier log to the backups.
    // A torn or interleaved line would not match the pattern.
    for (const std::string& l : lines(readText(dir / "log_vexa.txt")))
        ASSERT_TRUE(std::regex_match(l, std::regex(R"(<[^>]+> \[(Comment|Error)\] w\d \d+)"))) << l;
}
