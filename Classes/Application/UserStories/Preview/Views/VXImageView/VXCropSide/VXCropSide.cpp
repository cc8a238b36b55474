/*
 * Sorts a point into bit flags by testing it against grown and shrunk copies of the crop frame,
 * and renames those flags for a picture shown turned or mirrored. The renaming goes through a
 * general bit replacement driven by one table row per orientation.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXCropSide/VXCropSide.h"

#include <algorithm>

namespace {

constexpr double kEdgeZone = 20.0;
constexpr double kReach = 150.0;

// Half-open; an inset that became empty holds nothing.
bool contains(const ns::Rect& r, ns::Point p) {
    if (!(r.size.width > 0 && r.size.height > 0)) return false;
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

ns::Rect outset(const ns::Rect& r, double d) {
    return ns::Rect(r.origin.x - d, r.origin.y - d, r.size.width + 2 * d, r.size.height + 2 * d);
}

}  // namespace

VXCropSideType VXCropSide::sideForPoint(ns::Point p, const ns::Rect& F) {
    // For a frame from 0 to 100 both ways, (50, 50) gives Inside, (10, 50) gives Left alone, (-50,
    // 50) gives Rotate with Left, and (-200, 50) gives Rotate alone.
    VXCropSideType side = 0;
    if (contains(outset(F, -kEdgeZone), p))
        side = VXCropSideInside;
    else if (!contains(outset(F, kEdgeZone), p))
        side = VXCropSideRotate;
    if (contains(outset(F, kReach), p)) {
        if (p.x < F.minX() + kEdgeZone) side |= VXCropSideLeft;
        if (p.x > F.maxX() - kEdgeZone) side |= VXCropSideRight;
        if (p.y < F.minY() + kEdgeZone) side |= VXCropSideBottom;
        if (p.y > F.maxY() - kEdgeZone) side |= VXCropSideTop;
    }
    return side;
}

VXCropSideType VXCropSide::sideByReplacingBits(const std::vector<VXCropSideType>& A,
                                               const std::vector<VXCropSideType>& B, VXCropSideType s) {
    const std::size_t n = std::min(A.size(), B.size());
    VXCropSideType r = s;
    // Old bits are all cleared before new ones are set, and both passes test s, not r; otherwise a
    // swap would erase what it had just written. Orientation 6 turns Top with Right into Right
    // with Bottom. Bits not listed in A stay.
    for (std::size_t i = 0; i < n; ++i)
        if (s & A[i]) r &= ~A[i];
    for (std::size_t i = 0; i < n; ++i)
        if (s & A[i]) r |= B[i];
    return r;
}

VXCropSideType VXCropSide::sideForOrientation(VXCropSideType side, int64_t orientation) {
    // What top, right, bottom and left become.
    static const VXCropSideType T = VXCropSideTop, R = VXCropSideRight, B = VXCropSideBottom, L = VXCropSideLeft;
    static const std::vector<VXCropSideType> table[9] = {
        {}, {}, {T, L, B, R}, {B, L, T, R}, {B, R, T, L}, {L, B, R, T}, {R, B, L, T}, {R, T, L, B}, {L, T, R, B},
    };
    if (orientation < 2 || orientation > 8) return side;
    const VXCropSideType r = sideByReplacingBits({T, R, B, L}, table[orientation], side);
    return r == 0 ? side : r;
}
