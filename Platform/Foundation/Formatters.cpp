/*
 * Turns numbers and dates into text and back, each driven by a pattern string. setFormat parses a
 * number pattern once and keeps the affixes in parsed_, but writes the fraction and grouping
 * settings into the same fields the setters use, so whichever call comes last wins. While parsed_
 * is set, it takes the place of the style and the positive prefix. The date methods split their
 * pattern anew on each call and walk the same token list in both directions. Text that does not
 * fit comes back as nullopt.
 */
#include "Platform/Foundation/Formatters.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace ns {

namespace {

// One sub-pattern: literal prefix, the digits, literal suffix.
struct SubPattern {
    std::string prefix, suffix;
    // maxFraction counts every fraction position and minFraction is the position of the last '0',
    // so "0.0#" gives minInteger 1, minFraction 1, maxFraction 2.
    int minInteger = 0, minFraction = 0, maxFraction = 0;
    bool grouping = false, percent = false, hasDigits = false;
};

// A single pass in which `part` only moves forward. "#,##0.00 'kg'" gives grouping, minInteger 1,
// two fixed fraction digits and the suffix " kg".
SubPattern parseSubPattern(const std::string& p) {
    SubPattern out;
    enum { Prefix, Integer, Fraction, Suffix } part = Prefix;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        // ',' and '.' belong to the number only once a '#' or '0' has started it; before that they
        // are prefix text.
        const bool digitChar = c == '#' || c == '0' || ((c == ',' || c == '.') && part != Prefix && part != Suffix);
        if (c == '\'') {
            const std::size_t end = p.find('\'', i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            const std::string literal = end == std::string::npos ? p.substr(i + 1) : p.substr(i + 1, end - i - 1);
            // Two quotes in a row stand for one quote.
            const std::string text = literal.empty() ? std::string("'") : literal;
            if (part == Prefix) out.prefix += text;
            else { part = Suffix; out.suffix += text; }
            i = end == std::string::npos ? p.size() : end;
            continue;
        }
        if (digitChar && part != Suffix) {
            out.hasDigits = true;
            if (part == Prefix) part = Integer;
            if (c == '.') { part = Fraction; continue; }
            if (c == ',') { if (part == Integer) out.grouping = true; continue; }
            if (part == Integer) { if (c == '0') ++out.minInteger; }
            else { ++out.maxFraction; if (c == '0') out.minFraction = out.maxFraction; }
            continue;
        }
        // The sign is noted and still falls through into the prefix or suffix, so it gets printed.
        // A quoted '%' took the branch above and does not scale.
        if (c == '%') out.percent = true;
        if (part == Prefix) out.prefix += c;
        else { part = Suffix; out.suffix += c; }
    }
    return out;
}

}  // namespace

void NumberFormatter::setFormat(const std::string& pattern) {
    pattern_ = pattern;
    // Clearing first means an empty pattern returns to the style, while the digit and grouping
    // settings keep their last values.
    parsed_.reset();
    if (pattern.empty()) return;
    // The sub-patterns split at the first ";" outside quotes.
    std::size_t split = std::string::npos;
    // A doubled quote flips this twice, so it leaves the state as it was.
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\'') quoted = !quoted;
        else if (pattern[i] == ';' && !quoted) { split = i; break; }
    }
    const SubPattern positive = parseSubPattern(pattern.substr(0, split));
    Pattern p;
    p.prefix = positive.prefix;
    p.suffix = positive.suffix;
    // A pattern with no digit characters still prints the number, with one integer digit and no
    // fraction.
    p.minInteger = positive.hasDigits ? positive.minInteger : 1;
    p.percent = positive.percent;
    minFraction_ = positive.minFraction;
    maxFraction_ = positive.hasDigits ? positive.maxFraction : 0;
    grouping_ = positive.grouping;
    if (split != std::string::npos) {
        // Only the affixes of the negative half count; digits come from the positive half.
        // "0.00;(0)" writes -1.5 as "(1.50)". No minus sign is added here, so the half must carry
        // its own.
        const SubPattern negative = parseSubPattern(pattern.substr(split + 1));
        p.negativePrefix = negative.prefix;
        p.negativeSuffix = negative.suffix;
    } else {
        p.negativePrefix = "-" + positive.prefix;
        p.negativeSuffix = positive.suffix;
    }
    parsed_ = p;
}

std::string NumberFormatter::stringFromNumber(double value) const {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+∞" : "-∞";
    double v = value;
    // A multiplier replaces the percent scaling: with multiplier 1, "0%" writes 50 as "50%".
    if (multiplier_) v *= *multiplier_;
    else if (parsed_ ? parsed_->percent : style_ == Style::Percent) v *= 100.0;
    const int maxF = maxFraction_ < minFraction_ ? minFraction_ : maxFraction_;
    // Round half to even at the last kept digit.
    const double scale = std::pow(10.0, maxF);
    // nearbyint follows the current rounding mode, by default half to even: with two digits 0.125
    // becomes 12.5, then 12, then 0.12.
    v = std::nearbyint(v * scale) / scale;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", maxF, std::fabs(v));
    std::string s = buf;
    std::string intPart = s, frac;
    if (auto dot = s.find('.'); dot != std::string::npos) {
        intPart = s.substr(0, dot);
        frac = s.substr(dot + 1);
    }
    while ((int)frac.size() > minFraction_ && !frac.empty() && frac.back() == '0') frac.pop_back();
    if (grouping_) {
        std::string g;
        for (std::size_t i = 0; i < intPart.size(); ++i) {
            // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one
            // before the 2 and one before the 5.
            if (i && (intPart.size() - i) % 3 == 0) g += ',';
            g += intPart[i];
        }
        intPart = g;
    }
    if (parsed_) {
        while (int(intPart.size()) < parsed_->minInteger) intPart.insert(intPart.begin(), '0');
        // A pattern without integer digits ("#.##") writes ".5" for one half.
        if (parsed_->minInteger == 0 && intPart == "0" && !frac.empty()) intPart.clear();
        if (intPart.empty() && frac.empty()) intPart = "0";
        const std::string digits = intPart + (frac.empty() ? "" : "." + frac);
        // The sign is tested after rounding, so -0.001 under "0.00" has become negative zero and
        // prints as "0.00".
        return v < 0 ? parsed_->negativePrefix + digits + parsed_->negativeSuffix : parsed_->prefix + digits + parsed_->suffix;
    }
    std::string out = (v < 0 ? "-" : positivePrefix_) + intPart + (frac.empty() ? "" : "." + frac);
    if (style_ == Style::Percent) out += "%";
    return out;
}

std::optional<double> NumberFormatter::numberFromString(const std::string& text) const {
    std::string body = text;
    bool negative = false;
    // Negative affixes that are both empty would match any text and turn every number negative,
    // hence the length test below.
    if (parsed_) {
        // Changes body only when both ends match. The positive result is ignored, so "$0" also
        // reads a plain "5". The size test stops one character from serving as both prefix and
        // suffix.
        const auto strip = [&](const std::string& prefix, const std::string& suffix) {
            if (body.size() < prefix.size() + suffix.size() || !body.starts_with(prefix) || !body.ends_with(suffix))
                return false;
            body = body.substr(prefix.size(), body.size() - prefix.size() - suffix.size());
            return true;
        };
        // The negative form first: its prefix is usually the longer one.
        if (!(parsed_->negativePrefix.size() + parsed_->negativeSuffix.size() > 0 &&
              (negative = strip(parsed_->negativePrefix, parsed_->negativeSuffix))))
            strip(parsed_->prefix, parsed_->suffix);
    }
    std::string t;
    for (char c : body)
        if (c != ',' && c != ' ' && c != '%' && c != '+') t += c;
    if (t.empty()) return std::nullopt;
    double v = 0.0;
    // from_chars ignores the locale and must consume everything, so "12abc" fails. It accepts a
    // leading '-' but not '+', which was dropped above.
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    if (negative) v = -v;
    // A zero multiplier cannot be divided out, so nothing is returned.
    if (multiplier_) return *multiplier_ != 0 ? std::optional<double>(v / *multiplier_) : std::nullopt;
    const bool percent = parsed_ ? parsed_->percent : style_ == Style::Percent;
    return percent ? v / 100.0 : v;
}

namespace {
struct Token {
    std::string field;  // empty for literal
    std::string literal;
};

// A run of one letter is one field, so "HHmm" gives two fields with no separator. Letters always
// yield a non-empty field, which is how callers tell fields from literals.
std::vector<Token> tokenize(const std::string& p) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\'') {
            std::size_t j = p.find('\'', i + 1);
            if (j == std::string::npos) j = p.size();
            out.push_back({{}, p.substr(i + 1, j - i - 1)});
            i = j + 1;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            std::size_t j = i;
            while (j < p.size() && p[j] == c) ++j;
            out.push_back({p.substr(i, j - i), {}});
            i = j;
        } else {
            out.push_back({{}, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

// The width is a minimum and leaves out the sign: pad(-5, 2) gives "-05".
std::string pad(long v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    while ((int)s.size() < width) s = "0" + s;
    return (v < 0 ? "-" : "") + s;
}
}  // namespace

std::string DateFormatter::stringFromDate(const Date& date) const {
    const double t = date.timeIntervalSince1970();
    // floor, not truncation, keeps the milliseconds positive before 1970: -0.25 becomes second -1
    // and 750 ms.
    const double whole = std::floor(t);
    const time_t secs = time_t(whole);
    const int millis = int(std::floor((t - whole) * 1000.0 + 1e-6)) % 1000;
    std::tm tm{};
    if (utc_)
        gmtime_r(&secs, &tm);
    else
        localtime_r(&secs, &tm);
    std::string out;
    // 'S' keeps the leading digits of the padded milliseconds, so 7 ms under "SS" is "00".
    // Unrecognised letters are copied through.
    for (const auto& tok : tokenize(pattern_)) {
        const std::string& f = tok.field;
        if (f.empty()) out += tok.literal;
        else if (f == "yyyy" || f == "y") out += pad(tm.tm_year + 1900, int(f.size()));
        else if (f == "yy") out += pad((tm.tm_year + 1900) % 100, 2);
        else if (f[0] == 'M') out += pad(tm.tm_mon + 1, int(f.size()));
        else if (f[0] == 'd') out += pad(tm.tm_mday, int(f.size()));
        else if (f[0] == 'H') out += pad(tm.tm_hour, int(f.size()));
        else if (f[0] == 'h') out += pad(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, int(f.size()));
        else if (f[0] == 'm') out += pad(tm.tm_min, int(f.size()));
        else if (f[0] == 's') out += pad(tm.tm_sec, int(f.size()));
        else if (f[0] == 'S') out += pad(millis, 3).substr(0, f.size());
        else if (f[0] == 'a') out += tm.tm_hour < 12 ? "AM" : "PM";
        else out += f;
    }
    return out;
}

std::optional<Date> DateFormatter::dateFromString(const std::string& text) const {
    std::tm tm{};
    // Fields absent from the pattern keep these defaults: "HH:mm" is read as a time on 1 January
    // 1970.
    tm.tm_mday = 1;
    tm.tm_year = 70;
    int millis = 0;
    bool pm = false, hasAmPm = false;
    std::size_t i = 0;
    // Reads at most maxDigits digits at i and moves i past them. The cap lets "HHmm" split "0930"
    // into 9 and 30.
    auto number = [&](std::size_t maxDigits, int& out) {
        std::size_t j = i;
        while (j < text.size() && j - i < maxDigits && text[j] >= '0' && text[j] <= '9') ++j;
        if (j == i) return false;
        out = std::stoi(text.substr(i, j - i));
        i = j;
        return true;
    };
    for (const auto& tok : tokenize(pattern_)) {
        const std::string& f = tok.field;
        int v = 0;
        if (f.empty()) {
            // i never passes the end of text, which compare requires; text that is too short
            // simply differs.
            if (text.compare(i, tok.literal.size(), tok.literal) != 0) return std::nullopt;
            i += tok.literal.size();
            continue;
        }
        if (f[0] == 'a') {
            if (text.compare(i, 2, "AM") == 0) pm = false;
            else if (text.compare(i, 2, "PM") == 0) pm = true;
            else return std::nullopt;
            hasAmPm = true;
            i += 2;
            continue;
        }
        const std::size_t digits = f[0] == 'y' ? (f.size() == 2 ? 2 : 4) : f[0] == 'S' ? f.size() : 2;
        if (!number(digits, v)) return std::nullopt;
        // Two-digit years fall in 2000 to 2099. Further down, fraction digits are scaled to
        // milliseconds: "25" under "SS" is 250.
        if (f[0] == 'y') tm.tm_year = (f.size() == 2 ? 2000 + v : v) - 1900;
        else if (f[0] == 'M') tm.tm_mon = v - 1;
        else if (f[0] == 'd') tm.tm_mday = v;
        else if (f[0] == 'H' || f[0] == 'h') tm.tm_hour = v;
        else if (f[0] == 'm') tm.tm_min = v;
        else if (f[0] == 's') tm.tm_sec = v;
        else if (f[0] == 'S') millis = int(v * std::pow(10, 3 - int(f.size())));
        else return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // Done after the loop because the marker may come before the hour. 12 AM becomes 0, 12 PM
    // stays 12, 1 PM becomes 13.
    if (hasAmPm) tm.tm_hour = tm.tm_hour % 12 + (pm ? 12 : 0);
    // Month "00" arrives here as -1. Second 60 is let through for leap seconds.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60)
        return std::nullopt;
    // -1 makes mktime work out for itself whether daylight saving applies.
    tm.tm_isdst = -1;
    const time_t secs = utc_ ? timegm(&tm) : mktime(&tm);
    if (secs == time_t(-1)) return std::nullopt;
    return Date(double(secs) + millis / 1000.0);
}

}  // namespace ns
