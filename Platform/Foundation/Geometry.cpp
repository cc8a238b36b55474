/*
 * Computes rectangle edges, overlaps and unions in doubles, and converts points, sizes and
 * rectangles to text and back. A Rect may be stored with a negative width or height: the edge
 * accessors resolve the sign, and the other operations build on those edges rather than on the raw
 * fields. The three parsers share one lenient number scanner and pad or cut its result to the
 * count they need, so malformed text yields zeros instead of an error.
 */
#include "Platform/Foundation/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace ns {

// With a negative width the origin is the right-hand edge: origin.x 10 and width -4 give minX 6
// and maxX 10.
double Rect::minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
double Rect::maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
double Rect::minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
double Rect::maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }

Rect Rect::standardized() const { return Rect(minX(), minY(), width(), height()); }

bool Rect::containsPoint(Point p) const {
    // The lower edges belong to the rectangle and the upper ones do not, so of two rectangles that
    // share an edge only one claims a point on it.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::intersects(const Rect& o) const { return !intersection(o).isEmpty(); }

Rect Rect::intersection(const Rect& o) const {
    const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Rectangles that merely touch count as apart: x ranges 0 to 10 and 10 to 20 give x0 = x1 =
    // 10.
    if (x1 <= x0 || y1 <= y0) return Rect();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& o) const {
    // An empty rectangle must not contribute its position, or a default one would stretch the
    // union to the point (0, 0).
    if (isEmpty()) return o.standardized();
    if (o.isEmpty()) return standardized();
    const double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    const double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::insetBy(double dx, double dy) const {
    Rect r = standardized();
    // Negative amounts grow the rectangle. The size is not clamped: width 10 with dx 6 gives width
    // -2, which isEmpty() reports as empty.
    return Rect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

Rect Rect::offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }

Rect Rect::integral() const {
    if (isEmpty()) return Rect();
    const double x0 = std::floor(minX()), y0 = std::floor(minY());
    // The size comes from the rounded edges, not from rounding the width: x 0.6 with width 1
    // covers 0.6 to 1.6 and becomes 0 to 2.
    return Rect(x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0);
}

std::string formatDouble(double v) {
    // Negative zero compares equal too, so it is written without its sign.
    if (v == 0.0) return "0";
    char buf[64];
    // Without a format argument to_chars writes the shortest text that reads back the same,
    // whatever the locale; that fits easily in the buffer.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string stringFromPoint(Point p) { return "{" + formatDouble(p.x) + ", " + formatDouble(p.y) + "}"; }
std::string stringFromSize(Size s) { return "{" + formatDouble(s.width) + ", " + formatDouble(s.height) + "}"; }
std::string stringFromRect(const Rect& r) {
    return "{" + stringFromPoint(r.origin) + ", " + stringFromSize(r.size) + "}";
}

namespace {
// The numbers of the text in order; a text with no digits gives none.
std::vector<double> numbersIn(const std::string& text) {
    std::vector<double> out;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            // from_chars does not accept a leading plus, so it is stepped over first.
            const char* start = *p == '+' ? p + 1 : p;
            double v = 0.0;
            auto r = std::from_chars(start, end, v);
            if (r.ec == std::errc() && r.ptr != start) {
                out.push_back(v);
                // Scanning resumes right behind the number; a sign or dot that starts no number is
                // skipped as one character.
                p = r.ptr;
                continue;
            }
        }
        ++p;
    }
    return out;
}
}  // namespace

Point pointFromString(const std::string& text) {
    auto n = numbersIn(text);
    // Missing numbers become 0 and surplus ones are dropped: "{3}" gives (3, 0).
    n.resize(2, 0.0);
    return Point{n[0], n[1]};
}

Size sizeFromString(const std::string& text) {
    auto n = numbersIn(text);
    n.resize(2, 0.0);
    return Size{n[0], n[1]};
}

Rect rectFromString(const std::string& text) {
    auto n = numbersIn(text);
    n.resize(4, 0.0);
    return Rect(n[0], n[1], n[2], n[3]);
}

}  // namespace ns
