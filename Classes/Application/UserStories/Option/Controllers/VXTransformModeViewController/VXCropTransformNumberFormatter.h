#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A whole size in pixels for the crop and free-transform fields. Committed text is forced into
// [minimum, maximum]; while typing, anything but a non-negative integer beeps
// (VXKeystrokeBeep) and is refused.
class VXCropTransformNumberFormatter {
public:
    double minimum() const { return minimum_; }
    void setMinimum(double m) { minimum_ = m; }
    double maximum() const { return maximum_; }
    void setMaximum(double m) { maximum_ = m; }

    // True only when the text was a whole number already inside the range. A number with a
    // fraction comes back truncated and forced into the range, always with false.
    bool getObjectValue(std::optional<uint64_t>* number, const std::string& text, std::string* errorDescription) const;
    bool isPartialStringValid(const std::string& partial) const;

private:
    double minimum_ = 1;
    double maximum_ = 99999;
};
