/*
 * Formats messages and emits them through a shared signal to the connected streams, while a
 * background thread flushes those streams periodically. The printf-style functions forward to the
 * single Log of Profiler::LogInstance, whose write filters by type, cuts long texts and flushes at
 * once after errors. Initialize must create the signal before streams are added, because they
 * connect to it on construction. Shutdown joins the thread before it drops the signal and closes
 * the streams. Separate mutexes guard the stream list, the signal pointer and the thread's
 * wake-up.
 */
#include <vexa/utils/Log/Log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Log/LogDebugOutputStream.h>
#include <vexa/utils/Log/LogFileStream.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

namespace {

std::string formatNow(const char* format, std::size_t bufferSize) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string text(bufferSize, '\0');
    // strftime returns the length without the terminator, or 0 when the text does not fit, which
    // leaves an empty string.
    text.resize(std::strftime(text.data(), bufferSize, format, &local));
    return text;
}

std::mutex gLogFileNameMutex;
std::string gLogFileName;

void setLogFileName(std::string path) {
    std::lock_guard lock(gLogFileNameMutex);
    gLogFileName = std::move(path);
}

}  // namespace

Log::Log(const std::string& name, unsigned int verbosity) : name_(name), verbosity_(verbosity) {}

Log::~Log() { Shutdown(); }

void Log::Flush() {
    // Streams are flushed from a copy of the list, so streamsMutex_ is not held during disk writes
    // and the shared pointers keep each stream alive meanwhile.
    std::vector<std::shared_ptr<ILogStream>> streams;
    {
        std::lock_guard lock(streamsMutex_);
        streams = streams_;
    }
    for (const auto& s : streams) s->Flush();
}

void Log::DoComment(const char* format, va_list& args) { write(LogMessageType::Comment, format, args); }
void Log::DoWarning(const char* format, va_list& args) { write(LogMessageType::Warning, format, args); }
void Log::DoError(const char* format, va_list& args) { write(LogMessageType::Error, format, args); }
void Log::DoCriticalError(const char* format, va_list& args) { write(LogMessageType::CriticalError, format, args); }
void Log::DoPerformance(const char* format, va_list& args) { write(LogMessageType::Performance, format, args); }

void Log::write(LogMessageType type, const char* format, va_list& args) {
    if (!checkVerbosity(type) || !format) return;
    char buffer[1024];
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = '\0';  // longer texts are cut to 1023 bytes
    const std::string text(buffer);
    const std::string time = getNowTime();
    // The local shared pointer keeps the channel alive during Emit even if Shutdown replaces it.
    // Without a channel the message is dropped.
    if (const auto channel = signal()) channel->Emit(SLogMessage{type, time, text});
    if (type == LogMessageType::Error || type == LogMessageType::CriticalError) Flush();
}

void Log::Initialize() {
    if (initialized_) return;
    setSignal(std::make_shared<LogSignal>());
    // A log shut down before runs its flush thread again.
    running_.store(true);
    // Assigning over a joinable thread would terminate the process; initialized_ is cleared only
    // after Shutdown has joined the old one. std::ref is needed because std::thread copies its
    // arguments.
    flushThread_ = std::thread(&Log::flushAsyncEvent, this, std::ref(running_), kFlushPeriodMs);
    initialized_ = true;
}

void Log::stopFlushThread() {
    {
        // The flag changes under wakeMutex_, so it cannot slip between the thread's test and its
        // wait; the notification would then be missed and the join could take a full period.
        std::lock_guard lock(wakeMutex_);
        running_.store(false);
    }
    wake_.notify_all();
    // Joined, not left to a timed wait, so no flush can still be running when the streams go.
    if (flushThread_.joinable()) flushThread_.join();
}

void Log::Shutdown() {
    stopFlushThread();
    Flush();
    // From here new writes find no channel. Lines queued since the flush above are still written,
    // as the file stream flushes again in its own Shutdown.
    setSignal(nullptr);
    std::vector<std::shared_ptr<ILogStream>> streams;
    {
        std::lock_guard lock(streamsMutex_);
        streams.swap(streams_);
    }
    // Close every file now: another thread may still hold a stream for a last flush, and a file
    // closed later would write its buffer into the next log opened at the same path.
    for (const auto& s : streams) s->Shutdown();
    while (!streams.empty()) streams.pop_back();
    initialized_ = false;
}

void Log::flushAsyncEvent(Log* log, std::atomic<bool>& running, unsigned int periodMs) {
    std::unique_lock lock(log->wakeMutex_);
    while (running.load()) {
        // The mutex is free during the flush, so a stop request can be set meanwhile; the
        // predicate below then sees it and ends the wait at once.
        lock.unlock();
        log->Flush();
        lock.lock();
        log->wake_.wait_for(lock, std::chrono::milliseconds(periodMs), [&] { return !running.load(); });
    }
}

std::shared_ptr<LogSignal> Log::signal() const {
    std::lock_guard lock(signalMutex_);
    return signal_;
}

void Log::setSignal(std::shared_ptr<LogSignal> signal) {
    std::lock_guard lock(signalMutex_);
    signal_.swap(signal);  // the old channel ends its connections after the lock is released
}

void Log::addStream(std::shared_ptr<ILogStream> stream) {
    std::lock_guard lock(streamsMutex_);
    streams_.push_back(std::move(stream));
}

std::string Log::CreateFileOutputStream(const std::string& folder) {
    // Rotation comes first because opening the stream truncates the file at the same path.
    if (!LogRotate(folder)) return {};
    const auto channel = signal();
    if (!channel) return {};  // not initialized: nothing could reach the file
    const std::string path = folder + name_;
    auto stream = std::make_shared<LogFileStream>(*channel, path);
    if (!stream->IsOpen()) return {};
    addStream(std::move(stream));
    return path;
}

void Log::CreateDebugOutputStream() {
    if (const auto channel = signal()) addStream(std::make_shared<LogDebugOutputStream>(*channel));
}

bool Log::LogRotate(const std::string& folder) {
    const std::string logPath = folder + name_;
    if (!fileExists(logPath)) return true;
    const std::string backup = folder + "vexa_bkup";
    const std::wstring wideBackup = widePath(backup);
    ensureDir(wideBackup);
    LeaveNLastFilesInDstPath(9, wideBackup);  // before the new copy, so at most 10 remain
    const std::string stamped = formatNow("log_vexa_%d%m%Y_%H_%M_%S.txt", 128);
    if (!CopyFileW(widePath(logPath), wideBackup)) return false;
    const std::string stampedPath = backup + "/" + stamped;
    // The stamp resolves to one second, so a second rotation within it would meet its own name.
    if (fileExists(stampedPath)) rmFile(widePath(stampedPath));
    return RenameFile(widePath(backup + "/" + name_), stamped);
}

std::string Log::getNowTime() { return formatNow("<%X>", 80); }
std::string Log::getDateNowTime() { return formatNow("%m%d%y_%H%M%S", 80); }

#define VX_LOG_ENTRY(function, member)                \
    void function(const char* format, ...) {          \
        va_list args;                                 \
        va_start(args, format);                       \
        Profiler::LogInstance()->member(format, args); \
        va_end(args);                                 \
    }
// Calls made before Profiler::Initialize are harmless: the instance exists on first use but has no
// channel, so the text goes nowhere.
VX_LOG_ENTRY(LogComment, DoComment)
VX_LOG_ENTRY(LogPerformance, DoPerformance)
VX_LOG_ENTRY(LogWarning, DoWarning)
VX_LOG_ENTRY(LogError, DoError)
VX_LOG_ENTRY(LogCriticalError, DoCriticalError)
#undef VX_LOG_ENTRY

namespace Profiler {

Log* LogInstance() {
    // Built on first use and destroyed at process exit, where the destructor joins the flush
    // thread.
    static Log log("log_vexa.txt", 0);
    return &log;
}

void Initialize(const std::string& folder) {
    Log* log = LogInstance();
    // Log::Initialize returns early on a running log, so the shutdown is what makes a restart take
    // effect.
    log->Shutdown();
    log->Initialize();
    // Cleared first, so an exception while opening the file does not leave the previous path
    // behind.
    setLogFileName({});
    setLogFileName(log->CreateFileOutputStream(folder));
    const unsigned level = vexasettings()->get<unsigned int>("log_level", 4u);
    // 4 is CriticalError, the highest type: a setting of 9 becomes 4, and critical errors still
    // pass.
    log->SetVerbosity(std::min(level, 4u));
    log->CreateDebugOutputStream();
}

void ShutDown() { LogInstance()->Shutdown(); }

std::string logFileName() {
    std::lock_guard lock(gLogFileNameMutex);
    return gLogFileName;
}

}  // namespace Profiler

}  // namespace vexa
