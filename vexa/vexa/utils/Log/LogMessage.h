#pragma once

#include <cstdint>
#include <string>

#include <vexa/core/VexaSignal.h>

namespace vexa {

enum class LogMessageType : std::int32_t {
    Comment = 0,
    Performance = 1,
    Warning = 2,
    Error = 3,
    CriticalError = 4,
};

// One message on its way to the streams. The strings belong to the writing call and live
// only while the message is handed on; a stream that keeps it copies the text.
struct SLogMessage {
    LogMessageType type;
    const std::string& time;
    const std::string& text;

    // "Comment", "Performance", "Warning", "Error", "CriticalError".
    static const std::string& GetTypeID(LogMessageType type);
};

using LogSignal = VexaSignal<void(const SLogMessage&)>;

}  // namespace vexa
