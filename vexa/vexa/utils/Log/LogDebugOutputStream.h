#pragma once

#include <vexa/utils/Log/ILogStream.h>
#include <vexa/utils/Log/LogMessage.h>

namespace vexa {

// Standard output, written at once from the writing thread.
class LogDebugOutputStream : public ILogStream {
public:
    explicit LogDebugOutputStream(LogSignal& signal);

    void Initialize() override {}
    void Shutdown() override {}
    bool IsOpen() const override { return true; }
    void Flush() override {}

    void PushMessage(const SLogMessage& message);

private:
    VexaConnectionScope scope_;
};

}  // namespace vexa
