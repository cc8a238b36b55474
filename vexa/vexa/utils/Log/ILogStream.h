/*
 * Interface of a log destination that can be opened, flushed and shut down.
 */
#pragma once

namespace vexa {

class ILogStream {
public:
    virtual ~ILogStream() = default;
    virtual void Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Flush() = 0;
};

}  // namespace vexa
