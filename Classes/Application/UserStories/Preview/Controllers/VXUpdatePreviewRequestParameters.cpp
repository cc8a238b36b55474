/*
 * Decides whether a wanted region and size equal those of an existing request, tolerating small
 * rounding differences; sizeScale takes no part in the comparison.
 */
#include "Classes/Application/UserStories/Preview/Controllers/VXUpdatePreviewRequestParameters.h"

#include <cmath>

namespace {
// Strictly below the limit, and false when either value is NaN.
bool near(double a, double b) { return std::fabs(a - b) < 0.001; }
}  // namespace

bool VXUpdatePreviewRequestParameters::matches(const ns::Rect& rect, ns::Size fitSize) const {
    return near(roi.origin.x, rect.origin.x) && near(roi.origin.y, rect.origin.y) &&
           near(roi.size.width, rect.size.width) && near(roi.size.height, rect.size.height) &&
           near(size.width, fitSize.width) && near(size.height, fitSize.height);
}
