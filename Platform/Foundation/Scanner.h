#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ns {

// Reads numbers from the front of a text, one after another, in the "C" convention ("." for
// decimals). White space before a number is skipped unless told otherwise. A read that finds
// no number leaves the position where it was.
class Scanner {
public:
    explicit Scanner(std::string text) : text_(std::move(text)) {}

    void setSkipsWhiteSpace(bool skips) { skipsWhiteSpace_ = skips; }
    std::size_t scanLocation() const { return location_; }
    void setScanLocation(std::size_t location) { location_ = location < text_.size() ? location : text_.size(); }
    bool isAtEnd() const;

    // An optional sign and at least one digit; out of range saturates.
    std::optional<int64_t> scanInteger();
    // An optional sign, digits with at most one point (at least one digit in all) and an
    // optional exponent; read in single precision.
    std::optional<float> scanFloat();

private:
    std::size_t skipped() const;

    std::string text_;
    std::size_t location_ = 0;
    bool skipsWhiteSpace_ = true;
};

}  // namespace ns
