#pragma once

#include <vector>

#include "Platform/Foundation/AffineTransform.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

namespace NSAffineTransformAddition {

// The transform that maps the first three points of `from` onto the first three of `to`.
// Collinear source points give infinite or NaN entries; fewer than three points give identity.
ns::AffineTransform affineTransformForTransformPoints(const std::vector<ns::Point>& from,
                                                      const std::vector<ns::Point>& to);
// Entries "m11" … "tY" as 32-bit floats (a missing key reads 0).
ns::AffineTransform affineTransformFromDictionary(const ns::Dictionary& dictionary);
ns::Dictionary dictionary(const ns::AffineTransform& transform);
// Scale (negative x for a mirror) and rotation when both axes agree on one angle; false, with
// nothing stored, for a shear. Either output may be null.
bool obtainScale(const ns::AffineTransform& transform, ns::Size* scale, double* rotation);

}  // namespace NSAffineTransformAddition
