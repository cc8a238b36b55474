/*
 * Converts between xy chromaticity and a temperature with tint, and from xy to XYZ. Both
 * temperature directions work in CIE 1960 uv on the same table of isotemperature lines: they find
 * two neighbouring lines, interpolate the locus point and line direction between them, and treat
 * tint as the signed distance along that direction. The two share the tint scale and its sign, so
 * these must change together.
 */
#include <Platform/DNG/DngTemperature.h>

#include <algorithm>
#include <cmath>

namespace dng {
namespace {

// Wyszecki & Stiles, Color Science (2nd ed.), table 1(3.11): reciprocal temperature in mired,
// u and v of the Planckian locus in CIE 1960 UCS, slope t of the isotemperature line.
struct Isotemperature {
    double mired, u, v, t;
};
// Both searches rely on the mired values ascending.
constexpr Isotemperature kLines[] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24792, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45}};
constexpr int kLast = int(sizeof(kLines) / sizeof(kLines[0])) - 1;
// Negative because the line directions point toward lower v: a point above the locus gets a
// positive tint. An offset of 0.01 against the direction gives 30.
constexpr double kTintScale = -3000.0;
// Keeps the division finite at the table's 0 mired line; the highest temperature returned is
// 1,000,000.
constexpr double kMinMired = 1.0;

// Unit direction (1, t) / |(1, t)| of a line.
void direction(double t, double& du, double& dv) {
    const double n = std::sqrt(1.0 + t * t);
    du = 1.0 / n;
    dv = t / n;
}

}  // namespace

// Walks the lines until the point is no longer on the higher-mired side, then interpolates by the
// distances to the last two lines. Distances of 0.003 and -0.001 give f = 0.75. Past the last line
// the result stays at 600 mired, about 1667 K.
void temperatureTintFromXY(double x, double y, double& temperature, double& tint) {
    const double d = 1.5 - x + 6.0 * y;
    const double u = 2.0 * x / d, v = 3.0 * y / d;
    double prevDist = 0.0, prevDu = 0.0, prevDv = 0.0;
    for (int i = 0; i <= kLast; ++i) {
        const Isotemperature& L = kLines[i];
        double du, dv;
        direction(L.t, du, dv);
        // Side of the line: positive toward higher mired (along the locus).
        const double dist = (v - L.v) * du - (u - L.u) * dv;
        if (i > 0 && (dist <= 0.0 || i == kLast)) {
            // 0 at line i-1, 1 at line i; held within the table at its ends rather than extrapolated
            const double f = dist == prevDist ? 0.0 : std::clamp(prevDist / (prevDist - dist), 0.0, 1.0);
            const Isotemperature& P = kLines[i - 1];
            const double mired = std::max(P.mired + f * (L.mired - P.mired), kMinMired);
            temperature = 1.0e6 / mired;
            const double lu = P.u + f * (L.u - P.u), lv = P.v + f * (L.v - P.v);
            double iu = prevDu + f * (du - prevDu), iv = prevDv + f * (dv - prevDv);
            // A blend of two unit vectors is shorter than 1, so it is normalised again before the
            // offset is projected on it.
            const double n = std::sqrt(iu * iu + iv * iv);
            iu /= n;
            iv /= n;
            tint = ((u - lu) * iu + (v - lv) * iv) * kTintScale;
            return;
        }
        prevDist = dist;
        prevDu = du;
        prevDv = dv;
    }
}

void xyFromTemperatureTint(double temperature, double tint, double& x, double& y) {
    // The floor of 1 K keeps zero and negative temperatures from dividing by zero or turning the
    // mired value negative.
    const double mired = 1.0e6 / std::max(temperature, 1.0);
    int i = 1;
    while (i < kLast && mired >= kLines[i].mired) ++i;
    const Isotemperature& P = kLines[i - 1];
    const Isotemperature& L = kLines[i];
    const double f = std::clamp((mired - P.mired) / (L.mired - P.mired), 0.0, 1.0);
    double u = P.u + f * (L.u - P.u), v = P.v + f * (L.v - P.v);
    double pu, pv, lu, lv;
    direction(P.t, pu, pv);
    direction(L.t, lu, lv);
    double iu = pu + f * (lu - pu), iv = pv + f * (lv - pv);
    const double n = std::sqrt(iu * iu + iv * iv);
    const double offset = tint / kTintScale;
    u += iu / n * offset;
    v += iv / n * offset;
    const double d = u - 4.0 * v + 2.0;
    x = 1.5 * u / d;
    y = v / d;
}

void xyToXYZ(double x, double y, double& X, double& Y, double& Z) {
    // Keeps y above zero for the divisions below.
    x = std::clamp(x, 0.000001, 0.999999);
    y = std::clamp(y, 0.000001, 0.999999);
    // Scaling both by one factor keeps x / y and leaves Z positive: (0.8, 0.4) becomes about
    // (0.667, 0.333), so X = 2 and Z is about 0.000003.
    if (x + y > 0.999999) {
        const double s = 0.999999 / (x + y);
        x *= s;
        y *= s;
    }
    X = x / y;
    Y = 1.0;
    Z = (1.0 - x - y) / y;
}

}  // namespace dng
