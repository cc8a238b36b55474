/*
 * Builds and combines 4×4 matrices for row vectors, each factory changing only the entries it
 * needs in an identity.
 */
#include "Platform/AppKit/Qt/Transform3D.h"

#include <cmath>

namespace ns {

Transform3D Transform3D::makeScale(double sx, double sy, double sz) {
    Transform3D t;
    t.m[0][0] = sx;
    t.m[1][1] = sy;
    t.m[2][2] = sz;
    return t;
}

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz) {
    Transform3D t;
    t.m[3][0] = tx;
    t.m[3][1] = ty;
    t.m[3][2] = tz;
    return t;
}

Transform3D Transform3D::makeRotation(double radians) {
    Transform3D t;
    const double c = std::cos(radians), s = std::sin(radians);
    t.m[0][0] = c;
    t.m[0][1] = s;
    t.m[1][0] = -s;
    t.m[1][1] = c;
    return t;
}

// Scaling by 2, then translating by 3, takes x = 1 to 5.
Transform3D Transform3D::concat(const Transform3D& a, const Transform3D& b) {
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double v = 0.0;
            for (int k = 0; k < 4; ++k) v += a.m[i][k] * b.m[k][j];
            r.m[i][j] = v;
        }
    return r;
}

// Takes z as 0 and leaves out the fourth column, so there is no perspective divide.
Point Transform3D::applyAffine(Point p) const {
    return {m[0][0] * p.x + m[1][0] * p.y + m[3][0], m[0][1] * p.x + m[1][1] * p.y + m[3][1]};
}

}  // namespace ns
