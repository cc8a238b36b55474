/*
 * Turns messages into text lines for the two log destinations. The file stream queues lines under
 * mutex_ and writes them out in Flush, while the standard output stream writes each line straight
 * away. Both connect to the signal in their constructors, after which PushMessage may be called
 * from the writing threads.
 */
#include <vexa/utils/Log/LogDebugOutputStream.h>
#include <vexa/utils/Log/LogFileStream.h>

#include <array>

#include <vexa/utils/Files/FileUtils.h>

namespace vexa {

namespace {
// "<time> [Type] text", without the line end.
std::string formatLine(const SLogMessage& m) {
    const std::string& type = SLogMessage::GetTypeID(m.type);
    std::string line;
    // The 5 covers the four bytes of \" [\" and \"] \" plus the line end that callers append.
    line.reserve(m.time.size() + type.size() + m.text.size() + 5);
    line += m.time;
    line += " [";
    line += type;
    line += "] ";
    line += m.text;
    return line;
}
}  // namespace

const std::string& SLogMessage::GetTypeID(LogMessageType type) {
    static const std::array<std::string, 5> names{"Comment", "Performance", "Warning", "Error", "CriticalError"};
    static const std::string unknown = "Unknown";
    // A negative value becomes a huge index here and so yields \"Unknown\".
    const auto i = static_cast<std::size_t>(type);
    return i < names.size() ? names[i] : unknown;
}

LogFileStream::LogFileStream(LogSignal& signal, const std::string& path)
    : path_(path), buffer_(new char[kBufferBytes]) {
    Initialize();
    queue_.reserve(128);
    // Connected last, since lines can arrive from other threads as soon as this returns.
    signal.Connect(LogSignal::Delegate::fromMember<&LogFileStream::PushMessage>(this), scope_);
}

LogFileStream::~LogFileStream() {
    scope_.disconnectAll();  // no line may arrive while the file closes
    Flush();
    std::lock_guard lock(mutex_);
    closeFile();
}

void LogFileStream::Initialize() {
    std::lock_guard lock(mutex_);
    if (file_) return;
    ensureDir(getFileParentPath(path_));
    file_ = std::fopen(path_.c_str(), "w+");
    // setvbuf must precede other operations on the file. buffer_ has to outlive file_, which the
    // destructor ensures by closing the file in its body.
    if (file_) std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
}

void LogFileStream::Shutdown() {
    // Flush locks mutex_ itself and the mutex is not recursive, so the lock is taken only
    // afterwards.
    Flush();
    std::lock_guard lock(mutex_);
    closeFile();
}

bool LogFileStream::IsOpen() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

void LogFileStream::Flush() {
    std::lock_guard lock(mutex_);
    // Nothing is left in the stdio buffer here, because each batch ends with fflush.
    if (queue_.empty()) return;
    if (file_) {
        for (const std::string& line : queue_) std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }
    queue_.clear();
}

void LogFileStream::PushMessage(const SLogMessage& message) { EnqueueMessage(message); }

void LogFileStream::EnqueueMessage(const SLogMessage& message) {
    // Formatted before locking to keep the lock short; the copy is needed because the message's
    // strings die with the writing call.
    std::string line = formatLine(message);
    line += '\n';
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(line));
}

// Callers hold mutex_. Resetting the pointer lets the destructor run after Shutdown without
// closing twice.
void LogFileStream::closeFile() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

LogDebugOutputStream::LogDebugOutputStream(LogSignal& signal) {
    signal.Connect(LogSignal::Delegate::fromMember<&LogDebugOutputStream::PushMessage>(this), scope_);
}

void LogDebugOutputStream::PushMessage(const SLogMessage& message) {
    // One write per line keeps lines of concurrent writers apart.
    std::string line = formatLine(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace vexa
