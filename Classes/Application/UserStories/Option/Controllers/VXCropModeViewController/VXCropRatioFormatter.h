#pragma once

#include <optional>
#include <string>

// One term of an aspect ratio: a positive decimal number such as 8.5, at most three decimals.
// Committed text is forced into [minimum, maximum]; while typing, anything that is not a
// non-negative number up to the end is refused without a sound.
class VXCropRatioFormatter {
public:
    double minimum() const { return minimum_; }
    void setMinimum(double m) { minimum_ = m; }
    double maximum() const { return maximum_; }
    void setMaximum(double m) { maximum_ = m; }

    // True only when the text held a number already inside the range; the number (a float)
    // may come back all the same, forced into the range. Commas are dropped first.
    bool getObjectValue(std::optional<double>* number, const std::string& text, std::string* errorDescription) const;
    bool isPartialStringValid(const std::string& partial) const;
    // Decimal, up to three fraction digits rounded half up: 8.5 is "8.5", 16 is "16".
    std::string stringForNumber(double value) const;

private:
    double minimum_ = 0.001;
    double maximum_ = 99999;
};
