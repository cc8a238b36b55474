#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <vexa/utils/Log/ILogStream.h>
#include <vexa/utils/Log/LogMessage.h>

namespace vexa {

// The log file. Lines are queued by the writing threads and written in batches by Flush
// (the log's flush thread, or an error message), so ordinary messages never wait on disk.
class LogFileStream : public ILogStream {
public:
    // Connects to the signal even when the file cannot be opened: the owner checks IsOpen.
    // Throws the file-system error when the file's folder is missing and cannot be created.
    LogFileStream(LogSignal& signal, const std::string& path);
    ~LogFileStream() override;

    // Creates the file's folder (one level) and opens the file truncated.
    void Initialize() override;
    void Shutdown() override;
    bool IsOpen() const override;
    // Writes the queued lines; lines queued while the file is closed are discarded.
    void Flush() override;

    void PushMessage(const SLogMessage& message);
    void EnqueueMessage(const SLogMessage& message);

private:
    static constexpr std::size_t kBufferBytes = 1u << 20;

    void closeFile();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
    std::vector<std::string> queue_;
    mutable std::mutex mutex_;
    VexaConnectionScope scope_;
};

}  // namespace vexa
