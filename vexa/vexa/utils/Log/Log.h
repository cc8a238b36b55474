#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vexa/utils/Log/ILog.h>
#include <vexa/utils/Log/ILogStream.h>
#include <vexa/utils/Log/LogMessage.h>

namespace vexa {

// The library's log: a message whose type reaches the verbosity is formatted, stamped with
// the local time and emitted to the streams (the log file, then standard output). A
// background thread flushes the file every 500 ms; errors flush at once.
class Log : public ILog {
public:
    static constexpr unsigned kFlushPeriodMs = 500;

    Log(const std::string& name, unsigned int verbosity);
    ~Log() override;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Flush() override;
    void SetVerbosity(unsigned int verbosity) override { verbosity_.store(verbosity); }
    unsigned int GetVerbosity() const override { return verbosity_.load(); }
    void DoComment(const char* format, va_list& args) override;
    void DoWarning(const char* format, va_list& args) override;
    void DoError(const char* format, va_list& args) override;
    void DoCriticalError(const char* format, va_list& args) override;
    void DoPerformance(const char* format, va_list& args) override;

    // Creates the channel to the streams and starts the flush thread; does nothing when
    // already initialized.
    void Initialize();
    // Stops and joins the flush thread, flushes, then releases the channel and the streams
    // (the last added first). Messages written afterwards are dropped.
    void Shutdown();

    // Rotates an earlier log of the folder (which ends in "/") and opens the log file
    // there. The file's path, or empty when rotation or opening failed. Throws the
    // file-system errors of rotation and of creating the folder.
    std::string CreateFileOutputStream(const std::string& folder);
    void CreateDebugOutputStream();
    // Moves a copy of the folder's earlier log into "vexa_bkup" under a time-stamped name,
    // keeping at most 10 there. True when there was nothing to keep or the copy is in place.
    bool LogRotate(const std::string& folder);
    bool checkVerbosity(LogMessageType type) const { return static_cast<unsigned>(type) >= verbosity_.load(); }

    static std::string getNowTime();      // "<%X>"
    static std::string getDateNowTime();  // "%m%d%y_%H%M%S"
    // The flush thread: flushes every period while the flag holds.
    static void flushAsyncEvent(Log* log, std::atomic<bool>& running, unsigned int periodMs);

private:
    void write(LogMessageType type, const char* format, va_list& args);
    void stopFlushThread();
    void addStream(std::shared_ptr<ILogStream> stream);

    std::mutex streamsMutex_;
    std::vector<std::shared_ptr<ILogStream>> streams_;
    std::shared_ptr<LogSignal> signal() const;
    void setSignal(std::shared_ptr<LogSignal> signal);

    mutable std::mutex signalMutex_;  // writers copy the pointer while start-up may replace it
    std::shared_ptr<LogSignal> signal_;
    std::atomic<bool> running_{true};
    bool initialized_ = false;
    std::string name_;
    std::atomic<unsigned int> verbosity_;

    std::thread flushThread_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
};

// printf-style entry points, one per message type. Error and CriticalError reach the file
// before the call returns.
[[gnu::format(printf, 1, 2)]] void LogComment(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void LogPerformance(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void LogWarning(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void LogError(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void LogCriticalError(const char* format, ...);

// Start and end of the library-wide log ("log_vexa.txt", verbosity 0 until started).
namespace Profiler {
// Starts the log in the folder (ending in "/"): rotation, the log file, the verbosity from
// the setting "log_level" (at most 4, default 4), then standard output. A log that is already
// running is shut down first, so a repeated start never doubles its streams.
void Initialize(const std::string& folder);
void ShutDown();
Log* LogInstance();
// The current log file, empty when there is none.
std::string logFileName();
}  // namespace Profiler

}  // namespace vexa
