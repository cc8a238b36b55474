/*
 * Finds straight line segments in a grey image and reports each as two end points and a width. The
 * image is optionally resampled, then llAngle gives every pixel a level-line angle and a list of
 * seeds ordered from strong to weak gradient. detect walks that list once: regionGrow gathers
 * neighbours of similar angle, region2rect fits a rectangle, refine enforces point density and
 * rectImprove scores the result. The stages share the angle image, the gradient image, one point
 * buffer and a mark per pixel showing which are taken. Any stage may call fail(), which unwinds
 * through the owner structs to guarded() at the exported functions.
 */
#include <vexa/imaging/LineSegmentDetection.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include <vexa/core/Diagnostics.h>
#include <vexa/core/PixelTypes.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {

// Marks a pixel without a usable angle. Real angles come from atan2 and lie within -pi to pi, so
// this value cannot collide with one and may be compared exactly.
constexpr double kNotDef = -1024.0;
constexpr double kPi = 3.141592653589793;
constexpr double k3HalfPi = 4.71238898038;
constexpr double k2Pi = 6.28318530718;
// 1 / ln(10), which turns a natural logarithm into a decimal one.
constexpr double kLn10Inv = 0.43429448190325176;
constexpr unsigned char kNotUsed = 0, kUsed = 1;
// Size of the 1/i table used by nfaValue; from this index on it divides directly.
constexpr int kReciprocals = 100000;

// Thrown by fail() after the message is printed; caught at every exported entry point, while
// the working data is released by its owners on the way out.
struct LsdFailure {};

// Every report of the detector carries this prefix in place of a function signature.
void report(const char* message) { vexa::writeDiagnosticAs("LSD Error:", message); }

// Must be called only beneath guarded(), since nothing else here catches LsdFailure. Raw
// allocations not yet held by an owner struct have to be freed before the call.
[[noreturn]] void fail(const char* message) {
    report(message);
    throw LsdFailure{};
}

// Returns zeroed memory and never null. A count of 0 still asks for one element, because calloc
// may answer null for an empty request and that would be mistaken for exhaustion.
void* checkedCalloc(size_t count, size_t size, const char* message = "not enough memory.") {
    void* p = std::calloc(count ? count : 1, size);
    if (!p) fail(message);
    return p;
}

// Allocates the header and the pixels separately, both zeroed, so both must be freed. The product
// is taken in 64 bits before the test: 65536 x 65536 is 4294967296, one above UINT32_MAX, and is
// rejected, while 65536 x 65535 passes. Callers rely on the zero fill, for instance for the marks
// in detect, where 0 means kNotUsed.
template <typename Image, typename T>
Image newImage(uint32_t width, uint32_t height, const char* sizeMessage) {
    if (width == 0 || height == 0) fail(sizeMessage);
    // The pixel count is a 32-bit quantity throughout the detector.
    if (uint64_t(width) * uint64_t(height) > UINT32_MAX) fail(sizeMessage);
    auto* image = static_cast<Image>(checkedCalloc(1, sizeof(std::remove_pointer_t<Image>)));
    image->pixels = static_cast<T*>(std::calloc(size_t(width) * size_t(height), sizeof(T)));
    if (!image->pixels) {
        // No owner holds the header yet, so the unwinding started by fail() would leak it.
        std::free(image);
        fail("not enough memory.");
    }
    image->width = width;
    image->height = height;
    return image;
}

template <typename Image>
void freeImage(Image image, const char* message) {
    if (!image || !image->pixels) fail(message);
    std::free(image->pixels);
    std::free(image);
}

// Owners that release working data when a stage fails.
struct DoubleImage {
    image_double p = nullptr;
    ~DoubleImage() { if (p) { std::free(p->pixels); std::free(p); } }
};
struct CharImage {
    image_char p = nullptr;
    ~CharImage() { if (p) { std::free(p->pixels); std::free(p); } }
};
struct TupleList {
    ntuple_list p = nullptr;
    ~TupleList() { if (p) { std::free(p->values); std::free(p); } }
    // Hands the list to the caller and empties the owner, so that its destructor leaves the
    // returned list alone.
    ntuple_list release() { ntuple_list r = p; p = nullptr; return r; }
};
// Releases with free(), so p must come from the malloc family, and no destructors of T are run.
template <typename T>
struct CBuffer {
    T* p = nullptr;
    ~CBuffer() { std::free(p); }
};

// A list starts with room for one tuple and grows by doubling. The values are left uninitialised;
// only the first count tuples may be read.
ntuple_list newTupleList(uint32_t dim) {
    if (dim == 0) fail("new_ntuple_list: 'dim' must be positive.");
    auto* list = static_cast<ntuple_list>(checkedCalloc(1, sizeof(ntuple_list_s)));
    list->count = 0;
    list->capacity = 1;
    list->dim = dim;
    list->values = static_cast<double*>(std::malloc(sizeof(double) * dim));
    if (!list->values) {
        std::free(list);
        fail("not enough memory.");
    }
    return list;
}

void enlargeTupleList(ntuple_list list) {
    if (!list || !list->values || list->capacity == 0) fail("enlarge_ntuple_list: invalid n-tuple.");
    // Beyond this point doubling would wrap the 32-bit capacity.
    if (list->capacity > UINT32_MAX / 2) fail("not enough memory.");
    const uint32_t capacity = list->capacity * 2;
    // The result goes into a local first: when realloc fails the old block is still valid and
    // still belongs to the list, which the caller can go on using or free.
    auto* values = static_cast<double*>(std::realloc(list->values, sizeof(double) * size_t(list->dim) * capacity));
    if (!values) fail("not enough memory.");
    list->values = values;
    list->capacity = capacity;
}

void add5(ntuple_list list, double v1, double v2, double v3, double v4, double v5) {
    if (!list || !list->values || list->dim != 5) fail("add_5tuple: invalid n-tuple input.");
    // Growing has to come before t is computed, because realloc may move the values.
    if (list->count == list->capacity) enlargeTupleList(list);
    double* t = list->values + size_t(list->count) * list->dim;
    t[0] = v1; t[1] = v2; t[2] = v3; t[3] = v4; t[4] = v5;
    ++list->count;
}

// Relative comparison within 100 machine epsilons. The floor of DBL_MIN avoids 0 / 0 and sets what
// equality with zero means: for b = 0 any normal a gives a ratio of 1 and differs, so only zero or
// an extremely small subnormal matches. nfaValue uses this to detect underflow.
bool doubleEqual(double a, double b) {
    if (a == b) return true;
    const double absDiff = std::fabs(a - b);
    const double aa = std::fabs(a), bb = std::fabs(b);
    double absMax = aa > bb ? aa : bb;
    if (absMax < DBL_MIN) absMax = DBL_MIN;
    return absDiff / absMax <= 100.0 * DBL_EPSILON;
}

double dist(double x1, double y1, double x2, double y2) { return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)); }

// ---- Gaussian resampling -------------------------------------------------------------------

void gaussianKernel(ntuple_list kernel, double sigma, double mean) {
    if (!kernel || !kernel->values || kernel->dim < 1) fail("gaussian_kernel: invalid n-tuple 'kernel'.");
    if (!(sigma > 0.0)) fail("gaussian_kernel: 'sigma' must be positive.");
    // The kernel is a single tuple whose dimension is the number of taps, so the same list can be
    // refilled for every output position.
    kernel->count = 1;
    double sum = 0.0;
    for (uint32_t i = 0; i < kernel->dim; ++i) {
        const double v = (double(i) - mean) / sigma;
        kernel->values[i] = std::exp(-0.5 * v * v);
        sum += kernel->values[i];
    }
    if (sum >= 0.0) {
        // Scaling the weights to a sum of 1 keeps flat image areas at their brightness.
        const double inv = 1.0 / sum;
        for (uint32_t i = 0; i < kernel->dim; ++i) kernel->values[i] *= inv;
    }
}

// One separable pass of the sampler, along x into the columns of `out` or along y into its rows;
// source positions outside the image fold back (-1 reads 0, size reads size - 1).
void samplerPass(image_double in, image_double out, ntuple_list kernel, double scale, double sigma, uint32_t h,
                 bool alongX) {
    const uint32_t outer = alongX ? out->width : out->height, inner = alongX ? out->height : out->width;
    const int64_t size = alongX ? in->width : in->height, doubleSize = 2 * size;
    for (uint32_t o = 0; o < outer; ++o) {
        // Output index o maps to source position u, and c is the nearest source pixel. The kernel
        // is centred on the fractional remainder, so it must be rebuilt for each o. With scale
        // 0.8, h = 3 and o = 3, u is 3.75, c is 4 and the mean is 2.75, a quarter pixel left of
        // the middle tap.
        const double u = double(o) * (1.0 / scale);
        const int64_t c = int64_t(std::floor(u + 0.5));
        gaussianKernel(kernel, sigma, double(h) + u - double(c));
        for (uint32_t k = 0; k < inner; ++k) {
            double sum = 0.0;
            for (uint32_t i = 0; i < kernel->dim; ++i) {
                // Mirrors the index with period 2 * size. For size 10, -1 becomes 19 and then 20 -
                // 1 - 19 = 0, while 10 becomes 9. The loops cover kernels wider than the image.
                int64_t j = c - int64_t(h) + int64_t(i);
                while (j < 0) j += doubleSize;
                while (j >= doubleSize) j -= doubleSize;
                if (j >= size) j = doubleSize - 1 - j;
                const size_t src = alongX ? size_t(j) + size_t(k) * in->width : size_t(k) + size_t(j) * in->width;
                sum += in->pixels[src] * kernel->values[i];
            }
            out->pixels[alongX ? size_t(o) + size_t(k) * out->width : size_t(k) + size_t(o) * out->width] = sum;
        }
    }
}

image_double gaussianSampler(image_double in, double scale, double sigmaScale) {
    if (!in || !in->pixels || in->width == 0 || in->height == 0) fail("gaussian_sampler: invalid image.");
    if (!(scale > 0.0)) fail("gaussian_sampler: 'scale' must be positive.");
    if (!(sigmaScale > 0.0)) fail("gaussian_sampler: 'sigma_scale' must be positive.");
    // Checked in double before the casts below, since converting an out-of-range value to uint32_t
    // is undefined.
    if (double(in->width) * scale > double(UINT_MAX) || double(in->height) * scale > double(UINT_MAX))
        fail("gaussian_sampler: the output image size exceeds the handled size.");
    // Sizes round down, so a side that shrinks below one pixel becomes 0 and newImage fails: width
    // 1 at scale 0.8 cannot be resampled.
    const uint32_t N = uint32_t(std::floor(double(in->width) * scale));
    const uint32_t M = uint32_t(std::floor(double(in->height) * scale));
    DoubleImage aux, out;
    aux.p = newImage<image_double, double>(N, in->height, "new_image_double: invalid image size.");
    out.p = newImage<image_double, double>(N, M, "new_image_double: invalid image size.");

    // When shrinking, the blur widens with the reduction to limit aliasing; when enlarging it
    // stays at sigmaScale.
    const double sigma = scale < 1.0 ? sigmaScale / scale : sigmaScale;
    const double prec = 3.0;
    // Half width at which the Gaussian has dropped to 10^-prec of its peak. For scale 0.8 and
    // sigmaScale 0.6, sigma is 0.75, 0.75 * 3.717 = 2.79 rounds up to 3, and the kernel has 7
    // taps.
    const uint32_t h = uint32_t(std::ceil(sigma * std::sqrt(2.0 * prec * std::log(10.0))));
    const uint32_t n = 1 + 2 * h;
    TupleList kernel;
    kernel.p = newTupleList(n);

    // The x pass shrinks only the width, so aux has the output width and the input height; the y
    // pass then reads aux. Both passes reuse the one kernel list.
    samplerPass(in, aux.p, kernel.p, scale, sigma, h, true);
    samplerPass(aux.p, out.p, kernel.p, scale, sigma, h, false);
    image_double result = out.p;
    out.p = nullptr;
    return result;
}

// ---- Gradient and seeds ----------------------------------------------------------------------

struct Coord {
    int32_t x, y;
    Coord* next;
};

struct Point {
    int32_t x, y;
};

// Returns the level-line angle image, stores the gradient magnitude in modgrad and leaves in listP
// the pixels above the threshold, strongest bin first. This is a bucket sort: linear in the pixel
// count, but pixels within one bin keep scan order rather than being sorted. The list points into
// mem, which must outlive it.
image_double llAngle(image_double in, double threshold, Coord** listP, CBuffer<Coord>& mem, DoubleImage& modgrad,
                     uint32_t nBins, double maxGrad) {
    if (!in || !in->pixels || in->width == 0 || in->height == 0) fail("ll_angle: invalid image.");
    if (!(threshold >= 0.0)) fail("ll_angle: 'threshold' must be positive.");
    if (!listP) fail("ll_angle: NULL pointer 'list_p'.");
    if (nBins == 0) fail("ll_angle: 'n_bins' must be positive.");
    if (!(maxGrad > 0.0)) fail("ll_angle: 'max_grad' must be positive.");
    const uint32_t p = in->width, q = in->height;
    DoubleImage angles;
    angles.p = newImage<image_double, double>(p, q, "new_image_double: invalid image size.");
    modgrad.p = newImage<image_double, double>(p, q, "new_image_double: invalid image size.");
    mem.p = static_cast<Coord*>(checkedCalloc(size_t(p) * size_t(q), sizeof(Coord)));
    CBuffer<Coord*> binStart, binEnd;
    binStart.p = static_cast<Coord**>(checkedCalloc(nBins, sizeof(Coord*)));
    binEnd.p = static_cast<Coord**>(checkedCalloc(nBins, sizeof(Coord*)));

    // The gradient uses a 2x2 window reaching right and down, so the last row and column have
    // none. Their modgrad entries stay at the zero given by newImage.
    for (uint32_t x = 0; x < p; ++x) angles.p->pixels[size_t(q - 1) * p + x] = kNotDef;
    for (uint32_t y = 0; y < q; ++y) angles.p->pixels[size_t(y) * p + p - 1] = kNotDef;

    size_t used = 0;
    const double invMaxGrad = 1.0 / maxGrad;
    for (uint32_t x = 0; x + 1 < p; ++x) {
        for (uint32_t y = 0; y + 1 < q; ++y) {
            const size_t adr = size_t(y) * p + x;
            const double a = in->pixels[adr], b = in->pixels[adr + 1];
            const double c = in->pixels[adr + p], d = in->pixels[adr + p + 1];
            // These sums give gx = (b + d) - (a + c) and gy = (c + d) - (a + b) with fewer
            // operations. For a vertical step a = c = 0, b = d = 10, gx is 20 and gy is 0; the
            // 0.25 under the root then yields a magnitude of 10, the height of the step.
            const double com1 = d - a, com2 = b - c;
            const double gx = com1 + com2, gy = com1 - com2;
            const double norm = std::sqrt((gx * gx + gy * gy) * 0.25);
            modgrad.p->pixels[adr] = norm;
            // Written as a negated comparison so that a NaN magnitude is also left undefined and
            // never becomes a seed.
            if (!(norm > threshold)) {
                angles.p->pixels[adr] = kNotDef;
                continue;
            }
            // The angle runs along the edge, at right angles to the gradient. The vertical step
            // above gives atan2(20, -0) = pi / 2.
            angles.p->pixels[adr] = std::atan2(gx, -gy);
            const double fb = norm * double(nBins) * invMaxGrad;
            // With 1024 bins and a maximum of 255, a magnitude of 100 falls into bin 401.
            // Magnitudes at or above maxGrad share the last bin, which keeps the index in range.
            const uint32_t bin = fb >= double(nBins) ? nBins - 1 : uint32_t(fb);
            Coord* e = &mem.p[used++];
            e->x = int32_t(x);
            e->y = int32_t(y);
            e->next = nullptr;
            // Appending through binEnd keeps each insertion constant time.
            if (binEnd.p[bin]) binEnd.p[bin]->next = e;
            else binStart.p[bin] = e;
            binEnd.p[bin] = e;
        }
    }
    Coord* head = nullptr;
    Coord* tail = nullptr;
    // Joins the bins from highest to lowest. The counter is tested before it is decremented, so
    // bin 0 is included without the unsigned index wrapping.
    for (uint32_t k = nBins; k-- > 0;) {
        if (!binStart.p[k]) continue;
        if (tail) tail->next = binStart.p[k];
        else head = binStart.p[k];
        tail = binEnd.p[k];
    }
    *listP = head;
    image_double result = angles.p;
    angles.p = nullptr;
    return result;
}

// Tells whether the pixel's angle lies strictly within prec of theta, ignoring whole turns.
// Undefined pixels are never aligned.
bool isAligned(int x, int y, image_double angles, double theta, double prec) {
    if (!angles || !angles->pixels) fail("isaligned: invalid image 'angles'.");
    if (x < 0 || y < 0 || uint32_t(x) >= angles->width || uint32_t(y) >= angles->height)
        fail("isaligned: (x,y) out of the image.");
    if (!(prec >= 0.0)) fail("isaligned: 'prec' must be positive.");
    const double a = angles->pixels[size_t(x) + size_t(y) * angles->width];
    if (a == kNotDef) return false;
    double d = std::fabs(theta - a);
    // Differences across the +-pi cut come out near 2 * pi and are folded once. For theta 3.1 and
    // a = -3.1, d is 6.2 and becomes about 0.083. One fold also covers a theta that getTheta has
    // raised by pi.
    if (d > k3HalfPi) d = std::fabs(d - k2Pi);
    return d < prec;
}

// Brings a - b into (-pi, pi], keeping the sign: 3 - (-3) = 6 becomes about -0.283.
double angleDiffSigned(double a, double b) {
    double d = a - b;
    while (d <= -kPi) d += k2Pi;
    while (d > kPi) d -= k2Pi;
    return d;
}

// ---- Number of false alarms ---------------------------------------------------------------

double logGammaLanczos(double x) {
    static const double q[7] = {75122.6331530, 80916.6278952, 36308.2951477, 8687.24529705,
                                1168.92649479, 83.8676043424, 2.50662827511};
    double a = (x + 0.5) * std::log(x + 5.5) - (x + 5.5);
    double b = 0.0;
    for (int n = 0; n < 7; ++n) {
        a -= std::log(x + double(n));
        b += q[n] * std::pow(x, double(n));
    }
    return a + std::log(b);
}

double logGammaWindschitl(double x) {
    return 0.918938533204673 + (x - 0.5) * std::log(x) - x +
           0.5 * x * std::log(x * std::sinh(1.0 / x) + 1.0 / (810.0 * std::pow(x, 6.0)));
}

// Natural log of the gamma function. The Windschitl form gains accuracy as x grows, so smaller
// arguments use the Lanczos sum instead.
double logGamma(double x) { return x > 15.0 ? logGammaWindschitl(x) : logGammaLanczos(x); }

// Filled once, before first use, so concurrent detections only read it.
const std::vector<double>& reciprocals() {
    // Initialisation of a function-local static is thread-safe in C++. Entry 0 stays 0 and is
    // never read, because the loop in nfaValue starts at index 2 or higher.
    static const std::vector<double> table = [] {
        std::vector<double> t(kReciprocals, 0.0);
        for (int i = 1; i < kReciprocals; ++i) t[size_t(i)] = 1.0 / double(i);
        return t;
    }();
    return table;
}

// Returns -log10(NT * P), where P is the chance that at least k of n independent points are
// aligned when each is with probability p, and logNT is log10 of the number of tests. Larger means
// less likely to be accidental; 0 stands for one expected false alarm.
double nfaValue(int n, int k, double p, double logNT) {
    if (n < 0 || k < 0 || k > n || !(p > 0.0) || !(p < 1.0)) fail("nfa: wrong n, k or p values.");
    // With nothing required to align the probability is 1, leaving only the number of tests.
    if (n == 0 || k == 0) return -logNT;
    // All points aligned has probability p^n. For n = k = 20, p = 0.125 and logNT = 10 the result
    // is -10 + 18.06 = 8.06.
    if (n == k) return -logNT - double(n) * std::log10(p);
    const double pTerm = p / (1.0 - p);
    // Logarithm of the first tail term, C(n, k) * p^k * (1 - p)^(n - k), with the factorials taken
    // from logGamma because they would overflow as plain numbers.
    const double log1term = logGamma(double(n) + 1.0) - logGamma(double(k) + 1.0) - logGamma(double(n - k) + 1.0) +
                            double(k) * std::log(p) + double(n - k) * std::log(1.0 - p);
    double term = std::exp(log1term);
    // The first term underflowed. If k is above the expected count n * p, the terms only shrink
    // from here, so the first one stands for the tail and its logarithm is still usable. Otherwise
    // the tail is taken as 1.
    if (doubleEqual(term, 0.0)) {
        if (double(k) > double(n) * p) return -log1term * kLn10Inv - logNT;
        return -logNT;
    }
    const std::vector<double>& inv = reciprocals();
    double binTail = term;
    const double tolerance = 0.1;
    for (int i = k + 1; i <= n; ++i) {
        // Each term follows from the previous one by the factor (n - i + 1) / i * p / (1 - p). For
        // n = 4, k = 2, p = 0.5 the terms are 0.375, 0.25 and 0.0625, a tail of 0.6875.
        const double binTerm = double(n - i + 1) * (i < kReciprocals ? inv[size_t(i)] : 1.0 / double(i));
        const double multTerm = binTerm * pTerm;
        term *= multTerm;
        binTail += term;
        if (binTerm < 1.0) {
            // The factor falls as i grows, so a geometric series with the current factor bounds
            // the n - i terms still to come. The sum stops once that bound is within about 10% of
            // the final logarithm's size, which saves most of the work for large n.
            const double err = term * ((1.0 - std::pow(multTerm, double(n - i + 1))) / (1.0 - multTerm) - 1.0);
            if (err < tolerance * std::fabs(-std::log10(binTail) - logNT) * binTail) break;
        }
    }
    return -std::log10(binTail) - logNT;
}

// ---- Rectangles ------------------------------------------------------------------------------

struct Rect {
    // Kept as plain doubles so that trial rectangles can be copied freely in rectImprove.
    double x1, y1, x2, y2, width, x, y, theta, dx, dy, prec, p;
};

// Walks the integer points of a rectangle column by column. Corner 0 is the leftmost and corner 2
// the rightmost; the path over corner 3 bounds y from below (ys) and the path over corner 1 from
// above (ye).
struct RectIter {
    double vx[4], vy[4];
    double ys, ye;
    int64_t x, y;
};

// y on the edge (x1, y1)-(x2, y2) at x; a vertical edge gives its lower (low) or upper end.
double interY(double x, double x1, double y1, double x2, double y2, bool low) {
    if (x < x1 || x > x2) {
        char line[160];
        std::snprintf(line, sizeof line, "%s: x %g x1 %g x2 %g.", low ? "inter_low" : "inter_hi", x, x1, x2);
        vexa::writeDiagnosticAs("", line);
        fail("impossible situation.");
    }
    // On a vertical edge interpolation would divide by nearly zero, so the end that keeps the
    // column's full range is chosen.
    if (doubleEqual(x1, x2) && y1 != y2) return (y1 < y2) == low ? y1 : y2;
    return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}
double interLow(double x, double x1, double y1, double x2, double y2) { return interY(x, x1, y1, x2, y2, true); }
double interHi(double x, double x1, double y1, double x2, double y2) { return interY(x, x1, y1, x2, y2, false); }

bool riEnd(const RectIter& i) { return double(i.x) > i.vx[2]; }

// Moves to the next y, or to the next column once y passes ye. The loop repeats because a narrow
// slanted rectangle may have columns without any integer y between ys and ye.
void riInc(RectIter& i) {
    if (!riEnd(i)) ++i.y;
    while (double(i.y) > i.ye && !riEnd(i)) {
        ++i.x;
        if (riEnd(i)) return;
        const double x = double(i.x);
        // The lower bound follows edge 0-3 until corner 3 and then edge 3-2; the upper bound below
        // does the same through corner 1. Choosing by x keeps interY within the ends of its edge.
        i.ys = x < i.vx[3] ? interLow(x, i.vx[0], i.vy[0], i.vx[3], i.vy[3])
                           : interLow(x, i.vx[3], i.vy[3], i.vx[2], i.vy[2]);
        i.ye = x < i.vx[1] ? interHi(x, i.vx[0], i.vy[0], i.vx[1], i.vy[1])
                           : interHi(x, i.vx[1], i.vy[1], i.vx[2], i.vy[2]);
        i.y = int64_t(std::ceil(i.ys));
    }
}

RectIter riIni(const Rect& r) {
    // The coordinates are converted to int64_t below, which is undefined for NaN or infinity.
    if (!std::isfinite(r.x1) || !std::isfinite(r.y1) || !std::isfinite(r.x2) || !std::isfinite(r.y2) ||
        !std::isfinite(r.width))
        fail("rect_nfa: invalid rectangle.");
    const double h = r.width / 2.0;
    // The corners lie half a width to either side of the centre line. For (0, 0)-(10, 0) with
    // width 2 they are (0, 1), (10, 1), (10, -1) and (0, -1).
    const double vx[4] = {r.x1 - r.dy * h, r.x2 - r.dy * h, r.x2 + r.dy * h, r.x1 + r.dy * h};
    const double vy[4] = {r.y1 + r.dx * h, r.y2 + r.dx * h, r.y2 - r.dx * h, r.y1 - r.dx * h};
    // Picks the starting corner from the direction of the line, so that after rotation index 0 is
    // the leftmost corner and the circular order is kept. riInc depends on this order.
    int offset;
    if (r.x1 < r.x2 && r.y1 <= r.y2) offset = 0;
    else if (r.x1 >= r.x2 && r.y1 < r.y2) offset = 1;
    else if (r.x1 > r.x2 && r.y1 >= r.y2) offset = 2;
    else offset = 3;
    RectIter it{};
    for (int n = 0; n < 4; ++n) {
        it.vx[n] = vx[(offset + n) % 4];
        it.vy[n] = vy[(offset + n) % 4];
    }
    // Starts one column early with an empty y range, so that the first riInc steps into the first
    // real column and computes its bounds. The rectangle in the example above then visits x from 0
    // to 10 and y from -1 to 1, 33 points.
    it.x = int64_t(std::ceil(it.vx[0])) - 1;
    it.y = int64_t(std::ceil(it.vy[0]));
    it.ys = it.ye = -DBL_MAX;
    riInc(it);
    return it;
}

double rectNfa(const Rect& rec, image_double angles, double logNT) {
    if (!angles) fail("rect_nfa: invalid 'angles'.");
    int pts = 0, alg = 0;
    for (RectIter i = riIni(rec); !riEnd(i); riInc(i)) {
        // Points beyond the image count neither as tested nor as aligned. The check also meets the
        // precondition of isAligned, which would otherwise abort the detection.
        if (i.x >= 0 && i.y >= 0 && i.x < int64_t(angles->width) && i.y < int64_t(angles->height)) {
            ++pts;
            if (isAligned(int(i.x), int(i.y), angles, rec.theta, rec.prec)) ++alg;
        }
    }
    return nfaValue(pts, alg, rec.p, logNT);
}

// Finds the main axis of the region from its second moments about (x, y), weighted by gradient
// magnitude. The axis is the eigenvector of the smaller eigenvalue, the direction across which the
// points spread least.
double getTheta(const Point* reg, int size, double x, double y, image_double modgrad, double regAngle, double prec) {
    if (!(prec >= 0.0)) fail("get_theta: 'prec' must be positive.");
    double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const double w = modgrad->pixels[size_t(reg[i].x) + size_t(reg[i].y) * modgrad->width];
        Ixx += (double(reg[i].y) - y) * (double(reg[i].y) - y) * w;
        Iyy += (double(reg[i].x) - x) * (double(reg[i].x) - x) * w;
        Ixy -= (double(reg[i].x) - x) * (double(reg[i].y) - y) * w;
        sum += w;
    }
    if (!(sum > 0.0)) fail("get_theta: weights sum less or equal to zero.");
    Ixx /= sum;
    Iyy /= sum;
    Ixy /= sum;
    const double root = std::sqrt((Ixx - Iyy) * (Ixx - Iyy) + 4.0 * Ixy * Ixy);
    const double lambda1 = 0.5 * (Ixx + Iyy + root);
    double lambda2 = 0.5 * (Ixx + Iyy - root);
    if (std::fabs(lambda1) < std::fabs(lambda2)) {
        char line[200];
        std::snprintf(line, sizeof line, "Ixx %g Iyy %g Ixy %g lamb1 %g lamb2 %g - lamb1 < lamb2", Ixx, Iyy, Ixy,
                      lambda1, lambda2);
        vexa::writeDiagnosticAs("", line);
        lambda2 = lambda1;
    }
    // Both rows of the matrix give the same eigenvector; using the one with the larger diagonal
    // entry avoids an atan2 of two values near zero.
    double theta = std::fabs(Ixx) > std::fabs(Iyy) ? std::atan2(lambda2 - Ixx, Ixy) : std::atan2(Ixy, lambda2 - Iyy);
    // An eigenvector has no sign, so the axis is turned by pi when it opposes the region's angle.
    // A horizontal row of points gives pi; with a region angle of 0 it becomes 2 * pi, the same
    // direction. The result is therefore not limited to pi.
    if (std::fabs(angleDiffSigned(theta, regAngle)) > prec) theta += kPi;
    return theta;
}

void region2rect(const Point* reg, int size, image_double modgrad, double regAngle, double prec, double p, Rect& rec) {
    if (!reg) fail("region2rect: invalid region.");
    // This aborts the whole detection, not just the region, which is why refine and
    // reduceRegionRadius return false for fewer than two points before calling here.
    if (size <= 1) fail("region2rect: region size <= 1.");
    if (!modgrad || !modgrad->pixels) fail("region2rect: invalid image 'modgrad'.");
    double x = 0.0, y = 0.0, sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const double w = modgrad->pixels[size_t(reg[i].x) + size_t(reg[i].y) * modgrad->width];
        x += double(reg[i].x) * w;
        y += double(reg[i].y) * w;
        sum += w;
    }
    if (!(sum > 0.0)) fail("region2rect: weights sum equal to zero.");
    x *= 1.0 / sum;
    y *= 1.0 / sum;
    const double theta = getTheta(reg, size, x, y, modgrad, regAngle, prec);
    const double dx = std::cos(theta), dy = std::sin(theta);
    // Extents relative to the centre, l along the axis and w across it. Starting from 0 is enough
    // because the weighted centre lies within the points, so the minima are at most 0 and the
    // maxima at least 0.
    double lMin = 0.0, lMax = 0.0, wMin = 0.0, wMax = 0.0;
    for (int i = 0; i < size; ++i) {
        const double l = (double(reg[i].x) - x) * dx + (double(reg[i].y) - y) * dy;
        const double w = -(double(reg[i].x) - x) * dy + (double(reg[i].y) - y) * dx;
        if (l > lMax) lMax = l;
        if (l < lMin) lMin = l;
        if (w > wMax) wMax = w;
        if (w < wMin) wMin = w;
    }
    rec.x1 = x + lMin * dx;
    rec.y1 = y + lMin * dy;
    rec.x2 = x + lMax * dx;
    rec.y2 = y + lMax * dy;
    rec.width = wMax - wMin;
    rec.x = x;
    rec.y = y;
    rec.theta = theta;
    rec.dx = dx;
    rec.dy = dy;
    rec.prec = prec;
    rec.p = p;
    // Points in a perfect line have no spread across the axis. The minimum of one pixel keeps the
    // area used by density() from vanishing through the width.
    if (rec.width < 1.0) rec.width = 1.0;
}

// ---- Regions ---------------------------------------------------------------------------------

void regionGrow(int x, int y, image_double angles, Point* reg, int& size, double& regAngle, image_char used,
                double prec) {
    if (!angles || !angles->pixels) fail("region_grow: invalid image 'angles'.");
    if (x < 0 || y < 0 || uint32_t(x) >= angles->width || uint32_t(y) >= angles->height)
        fail("region_grow: (x,y) out of the image.");
    if (!reg) fail("region_grow: invalid 'reg'.");
    if (!used || !used->pixels) fail("region_grow: invalid image 'used'.");
    const uint32_t w = angles->width, h = angles->height;
    // The seed must have a defined angle, which detect checks, and is marked before growing so
    // that it is not added twice.
    size = 1;
    reg[0] = {x, y};
    regAngle = angles->pixels[size_t(x) + size_t(y) * w];
    double sumdx = std::cos(regAngle), sumdy = std::sin(regAngle);
    used->pixels[size_t(x) + size_t(y) * w] = kUsed;
    // reg is both the result and the work queue: size rises inside the loop, and the loop ends
    // when no point adds a neighbour. A pixel is marked as it is added, so the buffer needs at
    // most one entry per pixel.
    for (int i = 0; i < size; ++i) {
        for (int xx = reg[i].x - 1; xx <= reg[i].x + 1; ++xx) {
            for (int yy = reg[i].y - 1; yy <= reg[i].y + 1; ++yy) {
                if (xx < 0 || yy < 0 || uint32_t(xx) >= w || uint32_t(yy) >= h) continue;
                unsigned char& mark = used->pixels[size_t(xx) + size_t(yy) * w];
                if (mark == kUsed || !isAligned(xx, yy, angles, regAngle, prec)) continue;
                mark = kUsed;
                reg[size++] = {xx, yy};
                const double a = angles->pixels[size_t(xx) + size_t(yy) * w];
                sumdx += std::cos(a);
                sumdy += std::sin(a);
                // The region angle is the direction of the summed unit vectors, which averages
                // correctly across the +-pi cut where a mean of the angles would not. It is
                // updated at once, so the next neighbour is tested against the new angle.
                regAngle = std::atan2(sumdy, sumdx);
            }
        }
    }
}

// Tries variations of the rectangle, keeps the best in rec and returns its score. Each stage
// starts from the best so far, and the search ends as soon as a stage has exceeded logEps.
double rectImprove(Rect& rec, image_double angles, double logNT, double logEps) {
    const double delta = 0.5, delta2 = 0.25;
    double logNfa = rectNfa(rec, angles, logNT);
    if (logNfa > logEps) return logNfa;
    auto tryRect = [&](const Rect& r) {
        const double v = rectNfa(r, angles, logNT);
        if (v > logNfa) {
            logNfa = v;
            rec = r;
        }
    };
    // Halves the tolerance five times, for example p from 0.125 down to 0.0039. Steps build on
    // each other even when one brings no gain, since a later one still may.
    auto finerPrecision = [&] {
        Rect r = rec;
        for (int n = 0; n < 5; ++n) {
            r.p /= 2.0;
            r.prec = r.p * kPi;
            tryRect(r);
        }
    };
    finerPrecision();
    if (logNfa > logEps) return logNfa;
    Rect r = rec;
    for (int n = 0; n < 5; ++n)
        if (r.width - delta >= 0.5) {
            // Narrows both sides evenly, half a pixel in total per step, and never below a width
            // of 0.5.
            r.width -= delta;
            tryRect(r);
        }
    if (logNfa > logEps) return logNfa;
    for (const double side : {1.0, -1.0}) {
        r = rec;
        for (int n = 0; n < 5; ++n)
            if (r.width - delta >= 0.5) {
                // Shifting the centre line by a quarter pixel while narrowing by half a pixel
                // holds one long edge in place and draws the other in. side selects which edge
                // stays.
                r.x1 += -r.dy * delta2 * side;
                r.y1 += r.dx * delta2 * side;
                r.x2 += -r.dy * delta2 * side;
                r.y2 += r.dx * delta2 * side;
                r.width -= delta;
                tryRect(r);
            }
        if (logNfa > logEps) return logNfa;
    }
    finerPrecision();
    return logNfa;
}

// Region points per unit of rectangle area: 14 points in a 10 by 2 rectangle give 0.7.
double density(int size, const Rect& rec) { return double(size) / (dist(rec.x1, rec.y1, rec.x2, rec.y2) * rec.width); }

// Drops the points farthest from the seed until the rectangle is dense enough. Returns false when
// fewer than two points remain; rec is then out of date and must not be used.
bool reduceRegionRadius(Point* reg, int& size, image_double modgrad, double regAngle, double prec, double p, Rect& rec,
                        image_char used, image_double angles, double densityTh) {
    if (!used || !used->pixels) fail("reduce_region_radius: invalid image 'used'.");
    if (!angles || !angles->pixels) fail("reduce_region_radius: invalid image 'angles'.");
    double d = density(size, rec);
    if (d >= densityTh) return true;
    // reg[0] is the seed. Its distance to itself is 0, so it is never removed and stays the centre
    // throughout.
    const double xc = reg[0].x, yc = reg[0].y;
    const double rad1 = dist(xc, yc, rec.x1, rec.y1), rad2 = dist(xc, yc, rec.x2, rec.y2);
    double rad = rad1 > rad2 ? rad1 : rad2;
    while (d < densityTh) {
        rad *= 0.75;
        for (int i = 0; i < size; ++i)
            if (dist(xc, yc, reg[i].x, reg[i].y) > rad) {
                // The released pixel can join a region grown from a later seed.
                used->pixels[size_t(reg[i].x) + size_t(reg[i].y) * used->width] = kNotUsed;
                // Fills the gap with the last point, and --i makes the loop test that moved point
                // too. The order of reg changes, except for the seed.
                reg[i] = reg[size - 1];
                --size;
                --i;
            }
        if (size < 2) return false;
        region2rect(reg, size, modgrad, regAngle, prec, p, rec);
        d = density(size, rec);
    }
    return true;
}

// Gives a sparse region a second chance: it is grown again from the same seed with a tolerance
// drawn from the angles near the seed, and cut by radius if that is not enough. reg, size and rec
// are replaced, and a false result tells detect to drop the region.
bool refine(Point* reg, int& size, image_double modgrad, double regAngle, double prec, double p, Rect& rec,
            image_char used, image_double angles, double densityTh) {
    if (!(prec >= 0.0)) fail("refine: 'prec' must be positive.");
    if (!used || !used->pixels) fail("refine: invalid image 'used'.");
    if (!angles || !angles->pixels) fail("refine: invalid image 'angles'.");
    if (density(size, rec) >= densityTh) return true;
    const double xc = reg[0].x, yc = reg[0].y;
    const double angC = angles->pixels[size_t(reg[0].x) + size_t(reg[0].y) * angles->width];
    double sum = 0.0, sSum = 0.0;
    int n = 0;
    for (int i = 0; i < size; ++i) {
        // The whole region is released first, since regionGrow skips marked pixels and could not
        // take them again.
        used->pixels[size_t(reg[i].x) + size_t(reg[i].y) * used->width] = kNotUsed;
        // Only points within one rectangle width of the seed shape the tolerance. The seed itself
        // always qualifies, as region2rect keeps the width at 1 or more, so n is never 0.
        if (dist(xc, yc, reg[i].x, reg[i].y) < rec.width) {
            const double angD = angleDiffSigned(angles->pixels[size_t(reg[i].x) + size_t(reg[i].y) * angles->width], angC);
            sum += angD;
            sSum += angD * angD;
            ++n;
        }
    }
    const double mean = sum / double(n);
    // Twice the standard deviation of the angle differences. Differences of -0.1, 0 and 0.1 give 2
    // * sqrt(0.02 / 3), about 0.163.
    const double tau = 2.0 * std::sqrt((sSum - 2.0 * mean * sum) / double(n) + mean * mean);
    // This overwrites reg from the start and updates the local regAngle, which the steps below use
    // in place of the caller's. The seed coordinates are passed by value, so reusing the buffer is
    // harmless.
    regionGrow(reg[0].x, reg[0].y, angles, reg, size, regAngle, used, tau);
    if (size < 2) return false;
    region2rect(reg, size, modgrad, regAngle, prec, p, rec);
    if (density(size, rec) >= densityTh) return true;
    return reduceRegionRadius(reg, size, modgrad, regAngle, prec, p, rec, used, angles, densityTh);
}

// ---- Detection -------------------------------------------------------------------------------

ntuple_list detect(image_double image, double scale, double sigmaScale, double quant, double angTh, double logEps,
                   double densityTh, int32_t nBins, double maxGrad, image_int* region) {
    TupleList out;
    out.p = newTupleList(5);
    if (!image || !image->pixels || image->width == 0 || image->height == 0) fail("invalid image input.");
    if (!(scale > 0.0)) fail("'scale' value must be positive.");
    if (!(sigmaScale > 0.0)) fail("'sigma_scale' value must be positive.");
    if (!(quant >= 0.0)) fail("'quant' value must be positive.");
    if (!(angTh > 0.0 && angTh < 180.0)) fail("'ang_th' value must be in the range (0,180).");
    if (!(densityTh >= 0.0 && densityTh <= 1.0)) fail("'density_th' value must be in the range [0,1].");
    if (nBins < 1) fail("'n_bins' value must be positive.");
    if (!(maxGrad > 0.0)) fail("'max_grad' value must be positive.");

    const double prec = angTh * 0.017453292519943295;
    const double p = angTh * 0.005555555555555556;
    // Smallest gradient whose angle can be relied on: an error of quant in the gradient may turn
    // it by up to prec. For quant 2 and 22.5 degrees this is 2 / 0.3827 = 5.23.
    const double rho = quant / std::sin(prec);

    DoubleImage scaled;
    image_double working = image;
    if (scale != 1.0) working = scaled.p = gaussianSampler(image, scale, sigmaScale);

    Coord* listP = nullptr;
    CBuffer<Coord> mem;
    DoubleImage modgrad, angles;
    angles.p = llAngle(working, rho, &listP, mem, modgrad, uint32_t(nBins), maxGrad);
    const uint32_t xsize = angles.p->width, ysize = angles.p->height;
    {
        DoubleImage done;
        // working still points at this image when it was resampled, so it must not be read below.
        // At scale 1 there is nothing to free and the caller's image is untouched.
        done.p = scaled.p;  // the resampled image is no longer needed
        scaled.p = nullptr;
    }

    // log10 of the number of tests, (xsize * ysize)^(5/2), counting the possible rectangles in the
    // image.
    const double logNT = 5.0 * (std::log10(double(xsize)) + std::log10(double(ysize))) / 2.0;
    // Below this size even a fully aligned region could not reach a score of 0. For 100 x 100
    // pixels and p = 0.125, logNT is 10 and 10 / 0.903 truncates to 11.
    const int minRegSize = int(-logNT / std::log10(p));

    // Frees the caller's region image and resets the pointer if a later stage fails, so that the
    // caller never receives a half-filled or dangling image.
    struct RegionImage {
        image_int* where = nullptr;
        ~RegionImage() {
            if (where && *where) {
                std::free((*where)->pixels);
                std::free(*where);
                *where = nullptr;
            }
        }
    } regionGuard;
    if (region) {
        *region = newImage<image_int, int32_t>(xsize, ysize, "new_image_int: invalid image size.");
        regionGuard.where = region;
    }
    CharImage used;
    used.p = newImage<image_char, unsigned char>(xsize, ysize, "new_image_char: invalid image size.");
    CBuffer<Point> reg;
    reg.p = static_cast<Point*>(checkedCalloc(size_t(xsize) * size_t(ysize), sizeof(Point), "not enough memory!"));

    // Strong gradients come first, so the clearest edges claim their pixels before weaker ones.
    // Pixels taken by an earlier region are skipped.
    for (; listP; listP = listP->next) {
        const size_t adr = size_t(listP->x) + size_t(listP->y) * xsize;
        if (used.p->pixels[adr] != kNotUsed || angles.p->pixels[adr] == kNotDef) continue;
        int regSize = 0;
        double regAngle = 0.0;
        regionGrow(listP->x, listP->y, angles.p, reg.p, regSize, regAngle, used.p, prec);
        // The pixels of a rejected region stay marked, so they are not grown again from each of
        // their own points.
        if (regSize < minRegSize) continue;
        Rect rec{};
        region2rect(reg.p, regSize, modgrad.p, regAngle, prec, p, rec);
        if (!refine(reg.p, regSize, modgrad.p, regAngle, prec, p, rec, used.p, angles.p, densityTh)) continue;
        const double logNfa = rectImprove(rec, angles.p, logNT, logEps);
        if (!(logNfa > logEps)) continue;
        // A gradient belongs to the centre of its 2x2 window, half a pixel from the index. This
        // shift must precede the division by scale: at 0.8 an x of 8 becomes 8.5 and then 10.625.
        rec.x1 += 0.5;
        rec.y1 += 0.5;
        rec.x2 += 0.5;
        rec.y2 += 0.5;
        if (scale != 1.0) {
            const double inv = 1.0 / scale;
            rec.x1 *= inv;
            rec.y1 *= inv;
            rec.x2 *= inv;
            rec.y2 *= inv;
            rec.width *= inv;
        }
        add5(out.p, rec.x1, rec.y1, rec.x2, rec.y2, rec.width);
        if (region)
            for (int i = 0; i < regSize; ++i)
                (*region)->pixels[size_t(reg.p[i].x) + size_t(reg.p[i].y) * xsize] = int32_t(out.p->count);
    }
    // Disarms the guard, passing ownership of the region image to the caller.
    regionGuard.where = nullptr;
    return out.release();
}

// Runs an exported entry point: a failed test or exhausted memory gives `failed`.
template <typename F, typename R>
R guarded(F&& f, R failed) {
    // Owners inside f release their data while the exception unwinds. Only these two exception
    // types are handled; bad_alloc can come from the vector behind reciprocals().
    try {
        return f();
    } catch (const LsdFailure&) {
        return failed;
    } catch (const std::bad_alloc&) {
        report("not enough memory.");
        return failed;
    }
}

template <typename Image, typename T>
Image newImageEntry(uint32_t width, uint32_t height, const char* sizeMessage, T fill = T()) {
    Image image = guarded([&] { return newImage<Image, T>(width, height, sizeMessage); }, Image(nullptr));
    // The pixels are already zero from calloc, so a zero fill needs no second pass.
    if (image && fill != T()) std::fill_n(image->pixels, size_t(width) * size_t(height), fill);
    return image;
}

template <typename Image>
void freeImageEntry(Image image, const char* message) {
    guarded([&] { freeImage(image, message); return 0; }, 0);
}

// Shared body of the float entry points. channels is the stride between pixels and first the
// offset of the first colour value, so <4, 1> steps over a leading alpha.
template <int channels, int first>
int32_t detectFloat(const float* pixels, int32_t width, int32_t height, float** segments, float factor) {
    // Cleared before any test, so that the caller sees null after a failure. The count of 0
    // returned then is the same as for an image without segments.
    if (segments) *segments = nullptr;
    return guarded(
        [&]() -> int32_t {
            if (width < 1 || height < 1 || !pixels) fail("new_image_double: invalid image size.");
            DoubleImage gray;
            gray.p = newImage<image_double, double>(uint32_t(width), uint32_t(height),
                                                    "new_image_double: invalid image size.");
            const size_t n = size_t(width) * size_t(height);
            for (size_t i = 0; i < n; ++i) {
                const float* px = pixels + i * channels + first;
                float v;
                // Scales values from 0..1 to 0..255, the range that the quant of 2 and the maxGrad
                // of 255 passed to detect are expressed in.
                if constexpr (channels == 1) v = px[0] * 255.0f;
                else v = vexa::luma(px[0], px[1], px[2]) * 255.0f;
                gray.p->pixels[i] = double(v);
            }
            TupleList list;
            // factor sets the angle tolerance: 2 gives 22.5 degrees, the value lsd_scale uses. It
            // must lie strictly between 0 and 16, because 16 * 11.25 reaches 180 and detect
            // refuses it.
            list.p = detect(gray.p, 0.8, 0.6, 2.0, double(factor) * 11.25, 0.0, 0.7, 1024, 255.0, nullptr);
            const int32_t count = int32_t(list.p->count);
            if (segments) {
                // Five floats per segment: x1, y1, x2, y2 and width, in input pixels. The block
                // comes from vexa::MemoryManager rather than malloc, unlike the lists and images
                // of the C functions below.
                auto* out = reinterpret_cast<float*>(
                    vexa::MemoryManager::instance()->allocate(size_t(list.p->count) * 5 * sizeof(float), false));
                for (size_t i = 0; i < size_t(list.p->count) * 5; ++i) out[i] = float(list.p->values[i]);
                *segments = out;
            }
            return count;
        },
        int32_t(0));
}

}  // namespace

extern "C" {

ntuple_list new_ntuple_list(uint32_t dim) { return guarded([&] { return newTupleList(dim); }, ntuple_list(nullptr)); }

void free_ntuple_list(ntuple_list list) {
    guarded(
        [&] {
            if (!list || !list->values) fail("free_ntuple_list: invalid n-tuple input.");
            std::free(list->values);
            std::free(list);
            return 0;
        },
        0);
}

// Failure is only reported as a diagnostic; the list keeps its old capacity and contents.
void enlarge_ntuple_list(ntuple_list list) { guarded([&] { enlargeTupleList(list); return 0; }, 0); }

void add_5tuple(ntuple_list list, double v1, double v2, double v3, double v4, double v5) {
    guarded([&] { add5(list, v1, v2, v3, v4, v5); return 0; }, 0);
}

image_char new_image_char(uint32_t width, uint32_t height) {
    return newImageEntry<image_char, unsigned char>(width, height, "new_image_char: invalid image size.");
}
image_char new_image_char_ini(uint32_t width, uint32_t height, uint32_t value) {
    // Only the low byte of value is used, so 256 fills with 0.
    return newImageEntry<image_char, unsigned char>(width, height, "new_image_char: invalid image size.",
                                                    static_cast<unsigned char>(value & 0xffu));
}
void free_image_char(image_char image) { freeImageEntry(image, "free_image_char: invalid input image."); }

image_int new_image_int(uint32_t width, uint32_t height) {
    return newImageEntry<image_int, int32_t>(width, height, "new_image_int: invalid image size.");
}
image_int new_image_int_ini(uint32_t width, uint32_t height, int32_t value) {
    return newImageEntry<image_int, int32_t>(width, height, "new_image_int: invalid image size.", value);
}
void free_image_int(image_int image) { freeImageEntry(image, "free_image_int: invalid input image."); }

image_double new_image_double(uint32_t width, uint32_t height) {
    return newImageEntry<image_double, double>(width, height, "new_image_double: invalid image size.");
}
image_double new_image_double_ini(uint32_t width, uint32_t height, double value) {
    return newImageEntry<image_double, double>(width, height, "new_image_double: invalid image size.", value);
}
void free_image_double(image_double image) { freeImageEntry(image, "free_image_double: invalid input image."); }

ntuple_list LineSegmentDetection(image_double image, double scale, double sigma_scale, double quant, double ang_th,
                                 double log_nfa_th, double density_th, int32_t n_bins, double max_grad,
                                 image_int* region) {
    // The old pointer is overwritten without being freed, so an image the caller already holds
    // there must be released beforehand.
    if (region) *region = nullptr;
    return guarded(
        [&] { return detect(image, scale, sigma_scale, quant, ang_th, log_nfa_th, density_th, n_bins, max_grad, region); },
        ntuple_list(nullptr));
}

ntuple_list lsd_scale(image_double image, double scale) {
    // A threshold of 0 accepts segments with less than one expected false alarm over the whole
    // image.
    return LineSegmentDetection(image, scale, 0.6, 2.0, 22.5, 0.0, 0.7, 1024, 255.0, nullptr);
}

ntuple_list lsd(image_double image) { return lsd_scale(image, 0.8); }

int32_t zaze_line_segment_detection_gray(const float* pixels, int32_t width, int32_t height, float** segments,
                                         float factor) {
    return detectFloat<1, 0>(pixels, width, height, segments, factor);
}
int32_t zaze_line_segment_detection_rgb(const float* pixels, int32_t width, int32_t height, float** segments,
                                        float factor) {
    return detectFloat<3, 0>(pixels, width, height, segments, factor);
}
int32_t zaze_line_segment_detection_argb(const float* pixels, int32_t width, int32_t height, float** segments,
                                         float factor) {
    return detectFloat<4, 1>(pixels, width, height, segments, factor);
}

double nfa(int n, int k, double p, double logNT) {
    // Invalid arguments give NaN, which cannot be confused with a score because any real number is
    // a possible result.
    return guarded([&] { return nfaValue(n, k, p, logNT); }, std::nan(""));
}

}  // extern "C"
