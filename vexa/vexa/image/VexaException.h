#pragma once

#include <exception>
#include <string>

namespace vexa {

// The library's exception for invalid arguments and failed requests. Messages name the
// throwing operation in square brackets, then the complaint: "[CreateImage] failed".
class VexaException : public std::exception {
public:
    explicit VexaException(std::string message) : message_(std::move(message)) {}
    ~VexaException() override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace vexa
