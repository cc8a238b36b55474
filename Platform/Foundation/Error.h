#pragma once

#include <cstdint>
#include <string>

namespace ns {

// A failure handed to a caller: where it comes from, a code and a text for people.
struct Error {
    std::string domain;
    int64_t code = 0;
    std::string message;

    const std::string& localizedDescription() const { return message; }
    bool operator==(const Error&) const = default;
};

// Fills an optional out-parameter.
inline void setError(Error* out, std::string domain, int64_t code, std::string message) {
    if (out) *out = Error{std::move(domain), code, std::move(message)};
}

// Domains of the errors made here.
inline constexpr const char* CocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* POSIXErrorDomain = "NSPOSIXErrorDomain";

}  // namespace ns
