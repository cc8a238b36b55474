#include <vexa/utils/Plist/Plist.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace Plist {
namespace {

constexpr int64_t kAppleEpoch = 978307200;

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date; months outside 1..12 carry into the
// year and days outside the month carry into the next or previous months.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    const int64_t carry = floorDiv(m - 1, 12);
    y += carry;
    m -= carry * 12;
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}


}  // namespace

Date::Date() { setToCurrentTime(); }

Date::Date(int month, int day, int year, int hour, int minute, int second, bool utc) {
    set(month, day, year, hour, minute, second, utc);
}

void Date::setToCurrentTime() { time_ = int64_t(std::time(nullptr)); }

void Date::set(int month, int day, int year, int hour, int minute, int second, bool utc) {
    if (utc) {
        time_ = daysFromCivil(year, month, day) * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
        return;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // the date's own daylight-saving state, not today's
    tm.tm_wday = -1;
    const std::time_t t = std::mktime(&tm);
    if (tm.tm_wday == -1) throw Error("Plist::Date::set() date invalid");  // mktime left it: refused
    time_ = int64_t(t);
}

std::string Date::timeAsXMLConvention() const {
    const int64_t days = floorDiv(time_, 86400);
    const int64_t secs = time_ - days * 86400;
    int64_t y;
    int m, d;
    civilFromDays(days, y, m, d);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", (long long)y, m, d, int(secs / 3600),
                  int(secs / 60 % 60), int(secs % 60));
    return text;
}

void Date::setTimeFromXMLConvention(const std::string& text) {
    // Fields the text does not supply fall back to 1970-01-01T00:00:00.
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &year, &month, &day, &hour, &minute, &second);
    set(month, day, year, hour, minute, second, true);
}

double Date::timeAsAppleEpoch() const { return double(time_) - double(kAppleEpoch); }

void Date::setTimeFromAppleEpoch(double seconds) {
    const double t = std::trunc(seconds + double(kAppleEpoch));
    if (!(t > -9.2e18 && t < 9.2e18)) throw Error("Plist::Date::set() date invalid");
    time_ = int64_t(t);
}

}  // namespace Plist
