/*
 * Offers the focus blur as one call, process(), and as separate steps on buffers owned by the
 * caller. Both ways share the same templates: process() sums in double, while the exported steps
 * sum in the caller's float pixels. Those steps must run as fillRows(), fillBoxSum(),
 * applyFocusBlur(), with the sums rebuilt from the destination before each later pass. The steps
 * check the record and the map first, because the templates index without any checks.
 */
#include <vexa/blur_detail_effects/GradientBlurFunctions.h>

#include <algorithm>
#include <cmath>

#include <vexa/blur_detail_effects/GradientBlur.h>
#include <vexa/blur_detail_effects/GradientBlurSums.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

using namespace gradient_blur_detail;

namespace {

bool consistent(const GradientBlurParameters& p) {
    return p.width > 0 && p.height > 0 && p.radius >= 1 && p.paddedHeight == p.height + 2 * p.radius + 1 &&
           p.paddedWidth == p.width + 2 * p.radius + 1;
}

// The default argument is evaluated where checked() is called, so the diagnostic names the
// exported function that refused the record.
bool checked(const GradientBlurParameters& p, const std::source_location& where = std::source_location::current()) {
    if (consistent(p)) return true;
    writeDiagnosticf(where, "Inconsistent blur record: %d x %d, radius %d, padded %d x %d", p.width, p.height,
                     p.radius, p.paddedWidth, p.paddedHeight);
    return false;
}

// Writes one pass. Columns between x1 and x2 are skipped, which is why the destination must
// already hold the picture.
template <typename S>
void focusPass(const S* sums, PixelRGB<float>* destination, const std::vector<std::vector<int>>& map,
               const GradientBlurParameters& p, float pass) {
    const int w = p.width, R = p.radius;
    const float fullArea = float((2 * R + 1) * (2 * R + 1));
    const float a = p.angle, ca = std::cos(a), ta = std::tan(a);
    const float span = float(p.outerDistance - p.innerDistance);
    auto put = [&](int x, int y, int rho, float area) {
        destination[size_t(y) * size_t(w) + size_t(x)] = boxMean(sums, p.paddedWidth, R, x, y, rho, area);
    };
    auto transition = [&](int x, int y) {
        // Perpendicular distance to the line through the centre, since cos a * tan a is sin a. At
        // angle 0 it is simply |centerY - y|.
        const float d = std::fabs(ca * (float(p.centerY) - float(y) + float(x - p.centerX) * ta));
        const float u = (d - float(p.innerDistance)) * 10.0f / span;
        // u runs from 0 at the inner edge to 10 at the outer one. For R = 20 the first pass gives
        // radius 3 at u = 0, 4 at u = 5 and 19 at u = 10; the third pass gives 1 and 17 at the two
        // ends.
        const double e = std::exp(0.51 * double(u) - 3.0);
        const double rho = std::trunc(double(1.0f - pass) + 0.1 * double(float(R) * float(e + 1.0)));
        // A radius of 0 leaves the pixel as the previous pass made it: with R = 5 at the inner
        // edge, the first pass uses 1 and the second already skips.
        if (!(rho > 0.0)) return;  // also NaN: a zero span
        // Compared as double before the cast, since a zero span can make rho infinite.
        const int r = rho > double(R) ? R : int(rho);
        put(x, y, r, float((2 * r + 1) * (2 * r + 1)));
    };
    forEachRow(p.height, [&](int y) {
        const std::vector<int>& e = map[size_t(y)];
        const int x0 = std::clamp(e[0], 0, w), x1 = std::clamp(e[1], x0, w);
        const int x2 = std::clamp(e[2], x1, w), x3 = std::clamp(e[3], x2, w);
        for (int x = 0; x < x0; ++x) put(x, y, R, fullArea);
        for (int x = x0; x < x1; ++x) transition(x, y);
        for (int x = x2; x < x3; ++x) transition(x, y);
        for (int x = x3; x < w; ++x) put(x, y, R, fullArea);
    });
}

// focusPass() reads four bounds in every row, and a fill function may have resized the vectors it
// was given. Extra rows or bounds do no harm.
bool mapFits(const std::vector<std::vector<int>>& map, const GradientBlurParameters& p) {
    if (map.size() < size_t(p.height)) return false;
    for (int y = 0; y < p.height; ++y)
        if (map[size_t(y)].size() < 4) return false;
    return true;
}

}  // namespace

void process(const PixelRGB<float>* source, PixelRGB<float>* destination, GradientBlurParameters& record,
             GradientBlurFillFunction fill) {
    GradientBlurParameters p = record;
    p.radius = std::max(p.radius, 1);
    p.paddedHeight = p.height + 2 * p.radius + 1;
    p.paddedWidth = p.width + 2 * p.radius + 1;
    if (p.width <= 0 || p.height <= 0) return;
    // With a null fill function these bounds stay, and the whole picture gets the full radius.
    std::vector<std::vector<int>> map(size_t(p.height), std::vector<int>(4, p.width));
    if (fill) fill(map, p);
    // Checked before any pass, so a refused map leaves the destination untouched.
    if (!mapFits(map, p)) {
        writeDiagnostic("The fill function left a blur segments map of the wrong shape");
        return;
    }
    // Double sums, built in place: see BoxSumPixel.
    ManagedBuffer<BoxSumPixel> sums(size_t(p.paddedHeight) * size_t(p.paddedWidth), true);
    for (int pass = 0; pass < 3; ++pass) {
        // The first pass reads the source, the later ones the result so far.
        fillPaddedRows(pass == 0 ? source : destination, sums.data(), p.width, p.height, p.radius, p.paddedWidth);
        fillBoxSums(sums.data(), sums.data(), p.paddedWidth, p.paddedHeight);
        focusPass(sums.data(), destination, map, p, float(pass));
    }
}

// Row 0 and column 0 of the buffer are not set here; the caller must supply them as zeros, or each
// window sum will be off.
void fillRows(const PixelRGB<float>* image, PixelRGB<float>* rows, GradientBlurParameters& p) {
    if (checked(p)) fillPaddedRows(image, rows, p.width, p.height, p.radius, p.paddedWidth);
}

// Adds from row 1 and column 1 on, so a separate sums buffer needs its own zero row and column.
void fillBoxSum(const PixelRGB<float>* rows, PixelRGB<float>* sums, GradientBlurParameters& p) {
    if (checked(p)) fillBoxSums(rows, sums, p.paddedWidth, p.paddedHeight);
}

// pass counts 0, 1, 2 and shifts the transition radius by 1 - pass; the full-blur segments ignore
// it.
void applyFocusBlur(const PixelRGB<float>* sums, PixelRGB<float>* destination, std::vector<std::vector<int>> map,
                    GradientBlurParameters& p, float pass) {
    if (!checked(p)) return;
    if (!mapFits(map, p)) {
        writeDiagnostic("The blur segments map does not cover the rows");
        return;
    }
    focusPass(sums, destination, map, p, pass);
}

PixelRGB<float> sumPixels(const PixelRGB<float>& a, const PixelRGB<float>& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
PixelRGB<float> deductPixels(const PixelRGB<float>& a, const PixelRGB<float>& b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
PixelRGB<float> dividePixel(const PixelRGB<float>& a, float f) { return {a.r / f, a.g / f, a.b / f}; }

}  // namespace vexa
