#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vexa {

// A size whose fields are all 0 is "the empty size": operations read it as "default size"
// or "no change of size".
template <typename T>
struct _Size {
    T width{};
    T height{};

    constexpr _Size() = default;
    constexpr _Size(T w, T h) : width(w), height(h) {}

    constexpr bool operator==(const _Size&) const = default;
    constexpr bool isEmpty() const { return width == T{} && height == T{}; }
    constexpr int64_t area() const { return int64_t(width) * int64_t(height); }
};

template <typename T>
struct _Point {
    T x{};
    T y{};

    constexpr _Point() = default;
    constexpr _Point(T px, T py) : x(px), y(py) {}
    constexpr bool operator==(const _Point&) const = default;
};

// (x, y) is the corner with the smallest coordinates. A rectangle whose four fields are 0 is
// "the empty rectangle": the whole image where a rectangle is optional, nothing pending where
// it records a change. A zero-width rectangle elsewhere is not the empty rectangle.
template <typename T>
struct _Rect {
    T x{};
    T y{};
    T width{};
    T height{};

    constexpr _Rect() = default;
    constexpr _Rect(T px, T py, T w, T h) : x(px), y(py), width(w), height(h) {}
    constexpr _Rect(_Point<T> origin, _Size<T> size) : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    constexpr bool operator==(const _Rect&) const = default;
    constexpr bool isEmpty() const { return x == T{} && y == T{} && width == T{} && height == T{}; }
    constexpr int64_t area() const { return int64_t(width) * int64_t(height); }
    constexpr T right() const { return x + width; }
    constexpr T bottom() const { return y + height; }
    constexpr _Size<T> size() const { return {width, height}; }
    constexpr _Point<T> origin() const { return {x, y}; }

    // Clip to an image of w x h. A clip with nothing left is the empty rectangle.
    constexpr _Rect clipped(T w, T h) const {
        const T left = std::max(x, T{});
        const T top = std::max(y, T{});
        const T r = std::min(T(x + width), w);
        const T b = std::min(T(y + height), h);
        if (!(left < r && top < b)) return {};
        return {left, top, T(r - left), T(b - top)};
    }
    constexpr _Rect clipped(_Size<T> s) const { return clipped(s.width, s.height); }

    // Containment in an image of w x h (a rectangle of zero width inside counts as inside).
    constexpr bool isInside(T w, T h) const { return x >= T{} && y >= T{} && x + width <= w && y + height <= h; }
    constexpr bool isInside(_Size<T> s) const { return isInside(s.width, s.height); }

    // The whole image where a rectangle is optional: the empty rectangle or (0, 0, w, h).
    constexpr bool isWholeImage(T w, T h) const { return isEmpty() || *this == _Rect{T{}, T{}, w, h}; }
    constexpr bool isWholeImage(_Size<T> s) const { return isWholeImage(s.width, s.height); }

    // The smallest rectangle holding both; the empty rectangle joins as nothing.
    constexpr _Rect united(const _Rect& o) const {
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        const T left = std::min(x, o.x), top = std::min(y, o.y);
        const T r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
        return {left, top, T(r - left), T(b - top)};
    }

    // Overlap of two rectangles; the empty rectangle when they do not overlap.
    constexpr _Rect intersected(const _Rect& o) const {
        const T left = std::max(x, o.x), top = std::max(y, o.y);
        const T r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        if (!(left < r && top < b)) return {};
        return {left, top, T(r - left), T(b - top)};
    }
};

using Size = _Size<int>;
using SizeF = _Size<float>;
using Rect = _Rect<int>;
using RectF = _Rect<float>;
using Point = _Point<int>;
using PointF = _Point<float>;

// Whole pixels from a float rectangle: each field to the nearest integer, halves away from zero.
inline Rect roundRect(const RectF& r) {
    return {int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)), int(std::lround(r.height))};
}

inline RectF toRectF(const Rect& r) { return {float(r.x), float(r.y), float(r.width), float(r.height)}; }

}  // namespace vexa
