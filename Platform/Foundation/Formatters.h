#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Date.h"

namespace ns {

// Decimal and percent numbers in the "C" convention ("." for decimals, "," for groups).
class NumberFormatter {
public:
    enum class Style { Decimal, Percent };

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
