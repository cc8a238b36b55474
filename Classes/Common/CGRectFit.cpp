/*
 * Finds the scale at which the source just covers the target, then cuts out the centred part.
 */
#include "Classes/Common/CGRectFit.h"

#include <algorithm>
#include <cmath>

ns::Rect CGRectFit(ns::Size s, ns::Size t) {
    if (!(s.width > 0 && s.height > 0 && t.width > 0 && t.height > 0)) return {};
    // Source 400 by 200, target 100 by 100: k is 0.5, giving 200 by 200 at x 100.
    const double k = std::max(t.width / s.width, t.height / s.height);
    const double x = std::min(std::floor(std::max(0.0, s.width / 2 - t.width / (2 * k))), s.width);
    const double y = std::min(std::floor(std::max(0.0, s.height / 2 - t.height / (2 * k))), s.height);
    return {x, y, std::min(std::floor(t.width / k), s.width - x), std::min(std::floor(t.height / k), s.height - y)};
}
