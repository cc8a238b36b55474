#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Date.h"

namespace ns {

// Decimal and percent numbers in the "C" convention ("." for decimals, "," for groups).
// A format pattern in the platform's number-pattern syntax sets digits, grouping, prefix and
// suffix at once: "0", "#,##0.00", "0.0#", "+0;-0" (a second, negative sub-pattern after ";"),
// literal text around the digits, in single quotes where it would read as a pattern character;
// a "%" in the pattern is shown and multiplies by 100 unless a multiplier is set. The multiplier
// scales the number before it is written (and divides it out when read).
class NumberFormatter {
public:
    enum class Style { Decimal, Percent };

    // Empty: no pattern (the style and digit settings stand).
    void setFormat(const std::string& pattern);
    const std::string& format() const { return pattern_; }
    void setMultiplier(std::optional<double> m) { multiplier_ = m; }
    std::optional<double> multiplier() const { return multiplier_; }

    void setNumberStyle(Style s) { style_ = s; }
    void setMinimumFractionDigits(int n) { minFraction_ = n < 0 ? 0 : n; }
    void setMaximumFractionDigits(int n) { maxFraction_ = n < 0 ? 0 : n; }
    void setUsesGroupingSeparator(bool b) { grouping_ = b; }
    void setPositivePrefix(std::string p) { positivePrefix_ = std::move(p); }

    // Rounded half to even at the last fraction digit kept, as the platform rounds.
    std::string stringFromNumber(double value) const;
    std::optional<double> numberFromString(const std::string& text) const;

private:
    Style style_ = Style::Decimal;
    int minFraction_ = 0;
    int maxFraction_ = 3;
    bool grouping_ = false;
    std::string positivePrefix_;
    std::string pattern_;
    std::optional<double> multiplier_;
    struct Pattern {
        std::string prefix, suffix, negativePrefix = "-", negativeSuffix;
        int minInteger = 1;
        bool percent = false;
    };
    std::optional<Pattern> parsed_;
};

// Dates written and read with a pattern of the platform's fields: yyyy, yy, MM, M, dd, d, HH, H,
// hh, h, mm, ss, SSS, a; text in single quotes is literal. Local time unless set to UTC.
class DateFormatter {
public:
    void setDateFormat(std::string pattern) { pattern_ = std::move(pattern); }
    void setUTC(bool utc) { utc_ = utc; }
    std::string stringFromDate(const Date& date) const;
    std::optional<Date> dateFromString(const std::string& text) const;

private:
    std::string pattern_ = "yyyy-MM-dd HH:mm:ss";
    bool utc_ = false;
};

}  // namespace ns
