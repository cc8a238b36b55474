#pragma once

#include <optional>
#include <string>

namespace ns {

// The platform's double geometry (y up).
struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;
    double midX() const { return (minX() + maxX()) * 0.5; }
    double midY() const { return (minY() + maxY()) * 0.5; }
    double width() const;
    double height() const;
    bool isEmpty() const { return !(size.width > 0.0 && size.height > 0.0); }
    // With negative sizes made positive.
    Rect standardized() const;
    bool containsPoint(Point p) const;
    bool intersects(const Rect& other) const;
    Rect intersection(const Rect& other) const;  // empty (zero) when apart
    Rect unionWith(const Rect& other) const;
    Rect insetBy(double dx, double dy) const;
    Rect offsetBy(double dx, double dy) const;
    Rect integral() const;

    bool operator==(const Rect&) const = default;
};

// Texts of the platform: "{x, y}", "{w, h}", "{{x, y}, {w, h}}"; numbers in their shortest form
// that reads back the same.
std::string stringFromPoint(Point p);
std::string stringFromSize(Size s);
std::string stringFromRect(const Rect& r);
// Missing or unreadable numbers read as 0, as the platform does; nothing at all gives zero.
Point pointFromString(const std::string& text);
Size sizeFromString(const std::string& text);
Rect rectFromString(const std::string& text);

std::string formatDouble(double v);

}  // namespace ns
