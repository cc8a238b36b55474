#pragma once

#include <compare>

namespace ns {

// A moment, in seconds since 1970-01-01T00:00:00 UTC with the sub-second part kept (a property
// list's <date> stores whole seconds only).
class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : t_(secondsSince1970) {}
    // Wall-clock time (not ns::clock(), which only measures intervals).
    static Date now();
    static Date dateWithTimeIntervalSinceReferenceDate(double seconds) { return Date(seconds + kReferenceOffset); }

    double timeIntervalSince1970() const { return t_; }
    // Seconds since 2001-01-01T00:00:00 UTC, the platform's reference date.
    double timeIntervalSinceReferenceDate() const { return t_ - kReferenceOffset; }
    double timeIntervalSinceDate(const Date& other) const { return t_ - other.t_; }
    double timeIntervalSinceNow() const { return t_ - now().t_; }
    Date dateByAddingTimeInterval(double seconds) const { return Date(t_ + seconds); }

    auto operator<=>(const Date&) const = default;

    static constexpr double kReferenceOffset = 978307200.0;

private:
    double t_ = 0.0;
};

}  // namespace ns
