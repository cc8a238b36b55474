/*
 * Interface of a log with a verbosity setting and one printf-style entry per message type.
 */
#pragma once

#include <cstdarg>

namespace vexa {

class ILog {
public:
    virtual ~ILog() = default;
    virtual void Flush() = 0;
    virtual void SetVerbosity(unsigned int verbosity) = 0;
    virtual unsigned int GetVerbosity() const = 0;
    // The Do methods take the caller's started va_list by reference; the caller still ends it.
    virtual void DoComment(const char* format, va_list& args) = 0;
    virtual void DoWarning(const char* format, va_list& args) = 0;
    virtual void DoError(const char* format, va_list& args) = 0;
    virtual void DoCriticalError(const char* format, va_list& args) = 0;
    virtual void DoPerformance(const char* format, va_list& args) = 0;
};

}  // namespace vexa
