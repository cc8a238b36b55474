/*
 * Fills masked pixels by patch matching from coarse to fine. Inpaint::inpaint() shrinks the
 * picture into a pyramid, and an NNF links each target pixel to a source pixel whose surrounding
 * patch looks alike. At each level OptimizeLevel() alternates NNF::minimize(), which improves the
 * links, with VoteForPixels(), which repaints the target from them; the result seeds the next
 * finer level and finally the full picture. The gradient switch, the similarity table, both random
 * generators and the progress reports are shared by the process. A field has to be filled by
 * randomize() or an initializer before it is minimized, and the source needs markNearHole() first.
 */
#include <vexa/inpainting/Inpaint.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <numeric>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vexa/inpainting/InpaintLog.h>
#include <vexa/inpainting/Timer.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/imaging/PixelLoops.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace {

// Distances run from 0 to this value, which also stands for pairs that cannot be compared. The
// similarity table has one entry for each of these 65536 values, so the two must change together.
constexpr int kFarDistance = 65535;
// randomize() picks a run first and a pixel inside it second, so long clear rows are cut up to get
// more draws. A row of 250 clear pixels gives runs of 100, 100 and 50.
constexpr uint32_t kMaxRunLength = 100;
// Rows handed to the task pool at once where a sequential pass reports progress per row: the
// report and the cancel test stay on the calling thread, in row order.
constexpr int kRowBand = 64;

// The rows of a band run concurrently, so `work` may write only to its own row and must not read
// what other rows write. A height of 150 gives the bands 0..63, 64..127 and 128..149.
template <typename RowWork>
void rowsInBandsWithProgress(int height, uint64_t unitsPerRow, RowWork&& work) {
    for (int y0 = 0; y0 < height; y0 += kRowBand) {
        const int y1 = std::min(height, y0 + kRowBand);
        loops::parallelFor(tbb::blocked_range<int>(y0, y1, 1), [&](const tbb::blocked_range<int>& r) {
            for (int y = r.begin(); y != r.end(); ++y) work(y);
        });
        for (int y = y0; y < y1; ++y) on_inpaint_progress_step(unitsPerRow);
    }
}

// Takes over the pixels alone; clear runs and Walsh features have to be built again on the copy.
// An empty picture skips the copy because its data pointer may be null.
std::shared_ptr<MaskedImageExt> toExt(const MaskedImage& image) {
    auto ext = std::make_shared<MaskedImageExt>(image.width, image.height);
    if (image.pixelCount() > 0) std::memcpy(ext->data(), image.data(), image.pixelCount() * sizeof(MaskedPixel));
    return ext;
}

// Levels 0, 1, 2 and 3 get 1, 4, 7 and 10 rounds, and 1, 3, 5 and 7 field passes; coarser levels
// stay at the last value. The heavy work thus falls on the small pictures. The progress total uses
// the same two functions, so it follows any change here.
int emIterations(int level) { return std::min(3 * level + 1, 10); }
int fieldPasses(int level) { return std::min(2 * level + 1, 7); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// MaskedImageExt

bool MaskedImageExt::use_gradients = true;
// Voting weight for each patch distance, read by VoteForPixels().
float MaskedImageExt::similarity[65536];

// Interpolates linearly between anchors set one percent of the distance range apart. Distance 1000
// gives t = 1.526, so the weight lies between 0.99 and 0.96, at about 0.974. From distance 6554 on
// it stays at 0.0001: above zero, so a pixel with nothing but poor matches still gets a colour.
void MaskedImageExt::init_similarity() {
    static const double anchors[11] = {1.0, 0.99, 0.96, 0.83, 0.38, 0.11, 0.02, 0.005, 0.0006, 0.0001, 0.0001};
    for (int i = 0; i < 65536; ++i) {
        const double t = double(i) * 100.0 / 65536.0;
        const int k = int(t);
        similarity[i] = k < 10 ? float(anchors[k] + (anchors[k + 1] - anchors[k]) * (t - k)) : 0.0001f;
    }
}

// The table is shared by all pictures, so the first construction builds it, and constructors
// running at the same time wait until it is complete.
MaskedImageExt::MaskedImageExt(int w, int h) : MaskedImage(w, h) {
    static std::once_flag built;
    std::call_once(built, init_similarity);
}

// Lists the CLEAR pixels as horizontal runs, replacing any earlier list. It has to be called again
// after states change, or randomize() would draw from outdated positions.
void MaskedImageExt::init_points() {
    clear_runs.clear();
    for (int y = 0; y < height; ++y) {
        const MaskedPixel* row = &at(0, y);
        int x = 0;
        while (x < width) {
            if (row[x].state != CLEAR) {
                ++x;
                continue;
            }
            // The pixel at `start` is CLEAR, so a run has at least one pixel and randomize() can
            // take a remainder by its length. A run stopped by the length limit is continued by a
            // new one at the same x.
            const int start = x;
            while (x < width && row[x].state == CLEAR && uint32_t(x - start) < kMaxRunLength) ++x;
            clear_runs.push_back({start, y, uint32_t(x - start)});
        }
    }
}

// The bound lies one above the largest regular result, so the patches are compared to the end
// instead of being given up early.
int MaskedImageExt::_distance(const MaskedImageExt& a, int x, int y, const MaskedImageExt& b, int xp, int yp, int r) {
    return _distanceBelow(a, x, y, b, xp, yp, r, kFarDistance + 1);
}

// Compares two square patches of radius r and scales the summed squared differences to 0..65535. A
// result below `bound` is exact; otherwise the caller learns only that the pair is no better than
// the bound. That is enough for minimizeLink(), which passes the distance of the current link and
// accepts only smaller ones.
int MaskedImageExt::_distanceBelow(const MaskedImageExt& a, int x, int y, const MaskedImageExt& b, int xp, int yp,
                                   int r, int bound) {
    if (!a.contains(x, y) || !b.contains(xp, yp)) return kFarDistance;
    // The cost of a square pixel that cannot be compared, and also the scale of those that can: a
    // patch differing by k at each pixel scores 65535.
    const double k = use_gradients ? 325125.0 : 260100.0;
    // The square is clipped by whichever picture ends first, so both patches keep the same shape.
    // With r = 3, x = 1 and xp = 10 only one column to the left is compared.
    const int left = std::min({r, x, xp});
    const int right = std::min({r, a.width - 1 - x, b.width - 1 - xp});
    const int top = std::min({r, y, yp});
    const int bottom = std::min({r, a.height - 1 - y, b.height - 1 - yp});
    const double side = 2.0 * r + 1.0;
    // Pixels cut off by a border are charged at the full cost, otherwise small overlaps at the
    // edge would look like good matches. With r = 3 and two columns lost, 35 of 49 pixels remain
    // and the distance starts at 14/49 of the range, 18724.
    const double missing = side * side - double(left + 1 + right) * double(top + 1 + bottom);
    double sum = missing * k;
    double wsum = sum;
    const bool gradients = use_gradients;
    // Every square pixel adds k to the divisor, compared or missing, so the divisor is known
    // up front and the partial sum bounds the result from below.
    const double divisor = side * side * k;
    const double stopAt = double(bound) * divisor / 65535.0;
    for (int dy = -top; dy <= bottom; ++dy) {
        // The sum can only grow, so a row may end the comparison once the bound is reached. The
        // cheap test comes first; the second repeats the rounding of the final result, so that a
        // rounding error in stopAt cannot reject a pair that would end below the bound.
        if (sum >= stopAt && std::trunc(sum * 65535.0 / divisor) >= double(bound)) return std::max(bound, 0);
        const MaskedPixel* pa = &a.at(x, y + dy);
        const MaskedPixel* pb = &b.at(xp, yp + dy);
        for (int dx = -left; dx <= right; ++dx) {
            const MaskedPixel& p = pa[dx];
            const MaskedPixel& q = pb[dx];
            // A single masked or forbidden pixel on either side rules out the whole pair, so hole
            // content does not enter a comparison.
            if (p.state != CLEAR || q.state != CLEAR) return kFarDistance;
            const double dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
            double d = dr * dr + dg * dg + db * db;
            if (gradients) {
                const double dgx = p.gx - q.gx, dgy = p.gy - q.gy;
                d += dgx * dgx + dgy * dgy;
            }
            sum += d;
            wsum += k;
        }
    }
    const double dist = std::trunc(sum * 65535.0 / wsum);
    // NaN colours must not reach the integer conversion.
    return dist >= 0.0 ? int(std::min(dist, 65535.0)) : (dist < 0.0 ? 0 : kFarDistance);
}

// Sets near_hole on the pixels with a MASKED pixel in the square of radius r around them;
// FORBIDDEN pixels do not count. The square is split into a row pass and a column pass, and the
// separate rowHit buffer lets the rows of each pass run in parallel.
void MaskedImageExt::markNearHole(int radius) {
    if (pixelCount() == 0) return;
    const int r = std::max(radius, 0);
    vexa::ManagedBuffer<uint8_t> rowHit(pixelCount());
    // Horizontal: whether a MASKED pixel lies within r along the row, from running counts.
    vexa::forEachRow(height, [&](int y) {
        const MaskedPixel* row = &at(0, y);
        uint8_t* hit = &rowHit[size_t(y) * size_t(width)];
        // The count covers x - r to x + r, clipped to the row. With r = 2 it covers 3..7 at x = 5;
        // moving to x = 6 adds column 8 and drops column 3, so the cost per pixel does not depend
        // on r.
        int count = 0;
        for (int x = 0; x <= std::min(r, width - 1); ++x) count += row[x].state == MASKED;
        for (int x = 0; x < width; ++x) {
            hit[x] = count > 0;
            const int in = x + r + 1, out = x - r;
            if (in < width) count += row[in].state == MASKED;
            if (out >= 0) count -= row[out].state == MASKED;
        }
    });
    vexa::forEachRow(height, [&](int y) {
        MaskedPixel* row = &at(0, y);
        const int y0 = std::max(y - r, 0), y1 = std::min(y + r, height - 1);
        // Old marks are cleared first, because the same picture may be marked again with another
        // radius.
        for (int x = 0; x < width; ++x) row[x].near_hole = 0;
        for (int yy = y0; yy <= y1; ++yy) {
            const uint8_t* hit = &rowHit[size_t(yy) * size_t(width)];
            for (int x = 0; x < width; ++x) row[x].near_hole |= hit[x];
        }
    });
}

namespace {

// Orthonormal 8-point Walsh-Hadamard transform, in place.
void walsh8(float* v, int stride) {
    // Three rounds of sums and differences over distances 1, 2 and 4. The stride lets the same
    // code run along a row (1) or down a column (8) of the block.
    for (int len = 1; len < 8; len <<= 1)
        for (int i = 0; i < 8; i += len << 1)
            for (int j = i; j < i + len; ++j) {
                const float a = v[j * stride], b = v[(j + len) * stride];
                v[j * stride] = a + b;
                v[(j + len) * stride] = a - b;
            }
    // Applied once for rows and once for columns, this divides by 8 in total: a flat block of
    // value v gives 64v / 8 = 8v as its first coefficient and zeros elsewhere.
    const float scale = 1.0f / std::sqrt(8.0f);
    for (int i = 0; i < 8; ++i) v[i * stride] *= scale;
}

// (column, row) of the first eight coefficients, zig-zag.
constexpr int kZigZag[8][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {3, 0}, {2, 1}};

}  // namespace

// Describes the 8x8 block around each pixel by 32 numbers: eight low-frequency coefficients for
// each of red, green, blue and gradient strength. Blocks that touch a pixel that is not CLEAR are
// flagged invalid and not transformed.
void MaskedImageExt::init_walsh() {
    walsh_features.assign(pixelCount(), WalshFeature{});
    vexa::forEachRow(height, [&](int y) {
        float block[5][8][8];  // this row's scratch block
        for (int x = 0; x < width; ++x) {
            WalshFeature& f = walsh_features[size_t(y) * size_t(width) + size_t(x)];
            f.x = x;
            f.y = y;
            f.leaf = -1;
            f.invalid = false;
            for (int by = 0; by < 8 && !f.invalid; ++by)
                for (int bx = 0; bx < 8; ++bx) {
                    // The block spans x - 4 to x + 3, and likewise in y. Beyond the border the
                    // edge pixel is repeated, so border pixels get a feature too.
                    const MaskedPixel& p = at(std::clamp(x - 4 + bx, 0, width - 1), std::clamp(y - 4 + by, 0, height - 1));
                    if (p.state != CLEAR) {
                        f.invalid = true;
                        break;
                    }
                    block[0][by][bx] = p.r;
                    block[1][by][bx] = p.g;
                    block[2][by][bx] = p.b;
                    block[3][by][bx] = p.gx;
                    block[4][by][bx] = p.gy;
                }
            if (f.invalid) continue;
            for (auto& channel : block) {
                for (int row = 0; row < 8; ++row) walsh8(&channel[row][0], 1);
                for (int col = 0; col < 8; ++col) walsh8(&channel[0][col], 8);
            }
            for (int k = 0; k < 8; ++k) {
                const int u = kZigZag[k][0], v = kZigZag[k][1];
                f.coeffs[4 * k] = block[0][v][u];
                f.coeffs[4 * k + 1] = block[1][v][u];
                f.coeffs[4 * k + 2] = block[2][v][u];
                // The two gradient directions are merged into one magnitude, which drops the sign
                // and leaves four values per coefficient.
                f.coeffs[4 * k + 3] = std::sqrt(block[3][v][u] * block[3][v][u] + block[4][v][u] * block[4][v][u]);
            }
        }
    });
}

// Compares precomputed features instead of pixels. Both pictures need init_walsh() first; one
// whose feature list does not match its size counts as far away, as do invalid blocks and
// positions outside.
int MaskedImageExt::_distanceWalsh(const MaskedImageExt& a, int x, int y, const MaskedImageExt& b, int xp, int yp) {
    if (!a.contains(x, y) || !b.contains(xp, yp)) return kFarDistance;
    if (a.walsh_features.size() != a.pixelCount() || b.walsh_features.size() != b.pixelCount()) return kFarDistance;
    const WalshFeature& fa = a.walsh_features[size_t(y) * size_t(a.width) + size_t(x)];
    const WalshFeature& fb = b.walsh_features[size_t(yp) * size_t(b.width) + size_t(xp)];
    if (fa.invalid || fb.invalid) return kFarDistance;
    double sum = 0;
    for (int i = 0; i < 32; ++i) {
        const double d = double(fa.coeffs[i]) - fb.coeffs[i];
        sum += d * d;
    }
    const double dist = std::trunc(0.0004921109 * sum);
    return dist >= 0.0 ? int(std::min(dist, 65535.0)) : kFarDistance;
}

// ---------------------------------------------------------------------------------------------
// NNF

std::atomic<int> NNF::instances{0};

// The field is sized from the member `target`, as the parameter has been moved from by then;
// `target` therefore has to be declared before `field`. The 0xFF bytes make signed integers read
// as -1, which marks the links as not yet set.
NNF::NNF(std::shared_ptr<MaskedImageExt> target_, std::shared_ptr<MaskedImageExt> source_, int radius_)
    : target(std::move(target_)), source(std::move(source_)), radius(radius_), field(target->pixelCount()) {
    if (!field.empty()) std::memset(static_cast<void*>(field.data()), 0xFF, field.size() * sizeof(NNFEntry));
    ++instances;
}

NNF::~NNF() { --instances; }

// Links each target pixel to a random CLEAR source pixel and scores the link. The loop is
// sequential because the order of the rand() calls decides the result. A source without any CLEAR
// pixel ends in an exception, since there is nothing to copy from.
void NNF::randomize() {
    source->init_points();
    const std::vector<ClearRun>& runs = source->clear_runs;
    if (runs.empty()) throw CImageInpainterBase::ExceptionCannotInpaint();
    const uint64_t n = runs.size();
    const int w = width(), h = height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The product is formed in 64 bits: two 31-bit draws need at most 62, so it does not
            // overflow.
            const uint64_t a = uint64_t(std::rand()), b = uint64_t(std::rand());
            const ClearRun& run = runs[(a * b) % n];
            const int xp = run.x + int(uint32_t(std::rand()) % run.length);
            at(x, y) = {xp, run.y, distance(x, y, xp, run.y)};
        }
        on_inpaint_progress_step(uint64_t(w));
    }
}

// Takes over the links of a coarser field, scaled by the size ratio. From 50 to 101 columns the
// factor is 2.02, so x = 99 and x = 100 both read coarse column 49, and a link to 30 there becomes
// 60. Neighbours start with the same link, which minimize() then refines. Distances are computed
// anew, as pictures and radius differ between levels.
void NNF::initialize(const NNF& coarse) {
    const int w = width(), h = height();
    const int cw = coarse.width(), ch = coarse.height();
    const float fx = float(w) / float(cw), fy = float(h) / float(ch);
    rowsInBandsWithProgress(h, uint64_t(w), [&](int y) {
        // Float rounding could otherwise yield an index one past the last coarse row.
        const int cy = std::min(int(float(y) / fy), ch - 1);
        for (int x = 0; x < w; ++x) {
            const int cx = std::min(int(float(x) / fx), cw - 1);
            const NNFEntry& c = coarse.at(cx, cy);
            const int xp = int(float(c.x) * fx), yp = int(float(c.y) * fy);
            at(x, y) = {xp, yp, distance(x, y, xp, yp)};
        }
    });
}

// Turns each coarse link into a block of links that keep their offset within the block, so a block
// copies a connected piece of the picture. Distances are carried over without comparing pixels at
// the new size.
void NNF::initializeUpscaled(const NNF& coarse) {
    const int64_t W = width(), H = height(), cw = coarse.width(), ch = coarse.height();
    vexa::forEachRow(int(ch), [&](int cy) {
        // The end of one block is the start of the next, so blocks neither overlap nor leave gaps
        // and coarse rows can run in parallel. From 1500 to 2000 columns, coarse column 2 covers
        // 2..3; a link to 7 starts at 9, giving 9 and 10.
        const int64_t y0 = cy * H / ch, y1 = (cy + 1) * H / ch;
        for (int64_t cx = 0; cx < cw; ++cx) {
            const NNFEntry& c = coarse.at(int(cx), cy);
            const int64_t x0 = cx * W / cw, x1 = (cx + 1) * W / cw;
            const int64_t bx = int64_t(c.x) * W / cw, by = int64_t(c.y) * H / ch;
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x)
                    at(int(x), int(y)) = {int32_t(std::min(bx + (x - x0), W - 1)), int32_t(std::min(by + (y - y0), H - 1)),
                                          c.distance};
        }
    });
}

// Keeps the links and scores them again against the current pixels.
void NNF::initialize() {
    const int w = width();
    rowsInBandsWithProgress(height(), uint64_t(w), [&](int y) {
        for (int x = 0; x < w; ++x) {
            NNFEntry& e = at(x, y);
            e.distance = distance(x, y, e.x, e.y);
        }
    });
}

// Rejects matches close by, which resemble a pixel merely because the blocks overlap. An offset of
// (31, 31) is refused, (32, 0) is allowed.
int NNF::distanceWalsh(int x, int y, int xp, int yp) const {
    if (std::abs(x - xp) < 32 && std::abs(y - yp) < 32) return kFarDistance;
    return MaskedImageExt::_distanceWalsh(*target, x, y, *source, xp, yp);
}

// Finds which displacements are frequent between similar blocks: the tree groups pixels with
// similar features, and each pair within a group adds its offset to a histogram, written as 8-bit
// grey values.
std::vector<std::pair<int, int>> NNF::mainOffsets(const std::string& folder) {
    MaskedImageExt& img = *target;
    if (img.walsh_features.size() != img.pixelCount()) img.init_walsh();
    std::vector<WalshFeature>& features = img.walsh_features;
    constexpr size_t kLeafSize = 128;

    // kd-tree over the 32 feature dimensions, built with an explicit stack of index ranges.
    std::vector<uint32_t> order(features.size());
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::pair<size_t, size_t>> leaves;  // begin, count
    std::vector<std::pair<size_t, size_t>> work{{0, order.size()}};
    while (!work.empty()) {
        const auto [begin, end] = work.back();
        work.pop_back();
        const size_t count = end - begin;
        if (count <= kLeafSize) {
            if (count > 0) leaves.push_back({begin, count});
            continue;
        }
        float lo[32], hi[32];
        std::fill(lo, lo + 32, std::numeric_limits<float>::infinity());
        std::fill(hi, hi + 32, -std::numeric_limits<float>::infinity());
        for (size_t i = begin; i < end; ++i)
            for (int d = 0; d < 32; ++d) {
                lo[d] = std::min(lo[d], features[order[i]].coeffs[d]);
                hi[d] = std::max(hi[d], features[order[i]].coeffs[d]);
            }
        int dim = 0;
        for (int d = 1; d < 32; ++d)
            if (hi[d] - lo[d] > hi[dim] - lo[dim]) dim = d;
        // Splits the dimension with the widest spread at the middle of its range rather than at
        // the median, so the two halves can differ much in size.
        const float mid = lo[dim] + (hi[dim] - lo[dim]) * 0.5f;
        const auto split = std::stable_partition(order.begin() + long(begin), order.begin() + long(end),
                                                 [&](uint32_t i) { return features[i].coeffs[dim] < mid; });
        const size_t left = size_t(split - order.begin()) - begin;
        // Values that cannot be separated, as in a large flat area, would be pushed again without
        // end. One leaf of them is kept and the rest left out: of 1000 identical pixels 128 stay
        // and 872 are dropped. This also limits the pair loop below, which grows with the square
        // of the leaf size.
        if (left == 0 || left == count) {
            inpaint_log("%zd dropped\n", count - kLeafSize);
            leaves.push_back({begin, kLeafSize});
            continue;
        }
        work.push_back({begin + left, end});
        work.push_back({begin, begin + left});
    }
    for (size_t l = 0; l < leaves.size(); ++l)
        for (size_t i = 0; i < leaves[l].second; ++i) features[order[leaves[l].first + i]].leaf = int32_t(l);
    zaze::cout << "kdTree leaves: " << leaves.size() << "\n";

    // Offsets run from -(width - 1) to width - 1, so a table twice as wide and high, with zero
    // offset at (width, height), holds all of them without a range test.
    const int64_t hw = 2 * int64_t(img.width), hh = 2 * int64_t(img.height);
    std::vector<float> histogram(size_t(hw * hh), 0.0f);
    for (const auto& [begin, count] : leaves)
        for (size_t i = 0; i < count; ++i) {
            const WalshFeature& a = features[order[begin + i]];
            for (size_t j = 0; j < count; ++j) {
                if (i == j) continue;
                const WalshFeature& b = features[order[begin + j]];
                const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
                // Short offsets count less, because adjacent blocks are alike anyway. The weight
                // rises smoothly: 0.5 at 16 pixels and 1 from 32 pixels on.
                const float m = std::min(std::sqrt(float(dx * dx + dy * dy)) / 32.0f, 1.0f);
                histogram[size_t((dy + img.height) * hw + (dx + img.width))] += m * m * (3.0f - 2.0f * m);
            }
        }
    const float peak = histogram.empty() ? 0.0f : *std::max_element(histogram.begin(), histogram.end());
    std::vector<uint8_t> bytes(histogram.size());
    for (size_t i = 0; i < histogram.size(); ++i)
        bytes[i] = uint8_t(std::clamp(peak > 0 ? histogram[i] / peak : 0.0f, 0.0f, 1.0f) * 255.0f);
    char name[64];
    // The raw file has no header, so the name carries its dimensions: a 200x100 picture gives
    // off_400_200.raw.
    std::snprintf(name, sizeof name, "off_%u_%u.raw", unsigned(hw), unsigned(hh));
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) vexa::writeDiagnosticf(std::source_location::current(), "cannot write %s", path.c_str());
    return {};
}

// Each pass scans forward and then backward, so a good link can spread in both directions. Pixels
// away from the hole are linked to themselves at distance 0. The mark is read from the source at
// target coordinates, so both pictures must have the same size. The scans stay sequential, as each
// link builds on those just improved and on the shared random sequence.
void NNF::minimize(int passes) {
    const int w = width(), h = height();
    for (int pass = 0; pass < passes; ++pass) {
        improvements = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (source->at(x, y).near_hole) {
                    if (at(x, y).distance > 0) minimizeLink(x, y, 1);
                } else {
                    at(x, y) = {x, y, 0};
                }
            }
            on_inpaint_progress_step(uint64_t(w));
        }
        for (int y = h - 1; y >= 0; --y) {
            for (int x = w - 1; x >= 0; --x) {
                if (source->at(x, y).near_hole) {
                    if (at(x, y).distance > 0) minimizeLink(x, y, -1);
                } else {
                    at(x, y) = {x, y, 0};
                }
            }
            on_inpaint_progress_step(uint64_t(w));
        }
        if (improvements == 0) {
            // Reports the scans that are skipped, so the progress still reaches its total.
            // Stopping in pass 2 of 7 leaves passes 3 to 6, and 2 * 5 - 2 = 8 scans.
            on_inpaint_progress_step(uint64_t(w) * uint64_t(h) * uint64_t(2 * (passes - pass) - 2));
            break;
        }
    }
}

// Tries to improve one link, first from its neighbours and then at random. `d` is 1 in the forward
// scan and -1 in the backward one, which picks the two neighbours the scan has already visited.
void NNF::minimizeLink(int x, int y, int d) {
    NNFEntry& e = at(x, y);
    const int w = width(), h = height();
    if (x - d >= 0 && x - d < w) {
        const NNFEntry& n = at(x - d, y);
        // If the left neighbour links to (40, 7), this pixel tries (41, 7), continuing the same
        // piece. The candidate may lie outside the source; it then counts as far away and cannot
        // replace the link.
        const int cx = n.x + d, cy = n.y;
        if (cx != e.x || cy != e.y) {
            const int dist = distanceBelow(x, y, cx, cy, e.distance);
            if (dist < e.distance) e = {cx, cy, dist};
        }
    }
    if (y - d >= 0 && y - d < h) {
        const NNFEntry& n = at(x, y - d);
        const int cx = n.x, cy = n.y + d;
        if (cx != e.x || cy != e.y) {
            const int dist = distanceBelow(x, y, cx, cy, e.distance);
            if (dist < e.distance) e = {cx, cy, dist};
        }
    }
    const int64_t sw = source->width, sh = source->height;
    if (sw + sh < 2) return;
    const int64_t cx = e.x, cy = e.y;
    // Searches around the link found so far, halving the reach each time: for a 640x480 source it
    // is 560, 280, 140 and so on down to 1. The centre stays fixed while `e` moves. Offsets run
    // from -o to o - 1 and are clamped into the picture.
    for (int64_t o = (sw + sh) / 2; o >= 1; o /= 2) {
        const uint64_t u = xorshf96(), v = xorshf96();
        const int px = int(std::clamp<int64_t>(cx + int64_t(u % uint64_t(2 * o)) - o, 0, sw - 1));
        const int py = int(std::clamp<int64_t>(cy + int64_t(v % uint64_t(2 * o)) - o, 0, sh - 1));
        if (px == e.x && py == e.y) continue;
        const int dist = distanceBelow(x, y, px, py, e.distance);
        if (dist < e.distance) {
            e = {px, py, dist};
            // Only gains of the random search are counted; links taken from neighbours do not keep
            // minimize() going.
            ++improvements;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pyramid

std::shared_ptr<MaskedImageExt> downsample(const MaskedImageExt& image, int w, int h, float f) {
    // `f` is half the averaging window in output pixels. Going from 100 to 50 columns, x = 10
    // averages columns 19..22 with f = 1, but only 20..21 with f = 0.5. Null means an empty size
    // or no CLEAR pixel in the result, which ends the pyramid.
    if (w <= 0 || h <= 0 || image.width <= 0 || image.height <= 0) return nullptr;
    auto out = std::make_shared<MaskedImageExt>(w, h);
    const double sx = double(image.width) / w, sy = double(image.height) / h;
    std::atomic<bool> anyClear{false};
    vexa::forEachRow(h, [&](int y) {
        const int y0 = std::max(int(std::floor((y + 0.5 - f) * sy)), 0);
        const int y1 = std::min(int(std::ceil((y + 0.5 + f) * sy)), image.height);
        bool rowClear = false;
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(int(std::floor((x + 0.5 - f) * sx)), 0);
            const int x1 = std::min(int(std::ceil((x + 0.5 + f) * sx)), image.width);
            double acc[5] = {0, 0, 0, 0, 0};
            int clear = 0;
            bool forbidden = false;
            for (int yy = y0; yy < y1; ++yy) {
                const MaskedPixel* row = &image.at(0, yy);
                for (int xx = x0; xx < x1; ++xx) {
                    const MaskedPixel& p = row[xx];
                    // Only CLEAR pixels enter the mean, and one of them is enough to make the
                    // output CLEAR. Holes therefore shrink from level to level and their content
                    // does not leak into the colours.
                    if (p.state == MaskedImage::CLEAR) {
                        acc[0] += p.r;
                        acc[1] += p.g;
                        acc[2] += p.b;
                        acc[3] += p.gx;
                        acc[4] += p.gy;
                        ++clear;
                    } else if (p.state == MaskedImage::FORBIDDEN) {
                        forbidden = true;
                    }
                }
            }
            MaskedPixel& o = out->at(x, y);
            if (clear > 0) {
                o.r = float(acc[0] / clear);
                o.g = float(acc[1] / clear);
                o.b = float(acc[2] / clear);
                o.gx = float(acc[3] / clear);
                o.gy = float(acc[4] / clear);
                o.state = uint8_t(MaskedImage::CLEAR);
                rowClear = true;
            } else {
                // With no CLEAR pixel in the window, FORBIDDEN wins over MASKED. The colour is a
                // filler, as comparison and voting skip such pixels.
                o = {0.0f, 255.0f, 0.0f, 0.0f, 0.0f,
                     uint8_t(forbidden ? MaskedImage::FORBIDDEN : MaskedImage::MASKED), 0};
            }
        }
        // The flag only ever goes from false to true and is read after the row loop has finished,
        // so no stronger ordering is needed.
        if (rowClear) anyClear.store(true, std::memory_order_relaxed);
    });
    return anyClear.load() ? out : nullptr;
}

// Enlarges by picking single pixels, state included. The result is a starting picture that a vote
// then overwrites where it can.
std::shared_ptr<MaskedImageExt> upscale(const MaskedImageExt& image, int w, int h) {
    auto out = std::make_shared<MaskedImageExt>(std::max(w, 0), std::max(h, 0));
    if (image.pixelCount() == 0) return out;
    for (int y = 0; y < out->height; ++y) {
        // Rounding can reach one past the end, hence the clamp: from 50 to 100 rows, y = 99 gives
        // 49.75, rounded to 50 and limited to 49.
        const long sy = std::clamp<long>(std::lround((y + 0.5) * image.height / out->height), 0, image.height - 1);
        const MaskedPixel* src = &image.at(0, int(sy));
        MaskedPixel* dst = &out->at(0, y);
        for (int x = 0; x < out->width; ++x) {
            const long sx = std::clamp<long>(std::lround((x + 0.5) * image.width / out->width), 0, image.width - 1);
            dst[x] = src[sx];
        }
        throw_if_inpaint_cancelled();
    }
    return out;
}

// The state is static and unguarded, so calls must stay on one thread at a time. It is not
// reseeded by inpaint(), so the sequence goes on from one run to the next.
uint64_t xorshf96() {
    static uint64_t x = 123456789, y = 362436069, z = 521288629;
    uint64_t t = x ^ (x << 16);
    t ^= t >> 5;
    t ^= t << 1;
    x = y;
    y = z;
    z = t ^ x ^ y;
    return z;
}

// ---------------------------------------------------------------------------------------------
// Inpaint

Inpaint::Inpaint(int image_width_, int image_height_, int width_, int height_, int height_factor_, uint8_t* cancel,
                 vexa::inpaint_progress_f progress, void* user_data_)
    : CImageInpainterBase(image_width_, image_height_, width_, height_, height_factor_, cancel, progress, user_data_) {}

Inpaint::~Inpaint() = default;

// The gradient switch is also written to the static flag that the distance functions read, so it
// takes effect for all pictures in the process. `filter_radius` becomes the averaging window of
// the pyramid levels.
void Inpaint::set_params(int radius, bool gradients, float filter_radius) {
    patch_radius = radius;
    use_gradients = gradients;
    MaskedImageExt::use_gradients = gradients;
    pyramid_filter_radius = filter_radius;
}

std::shared_ptr<MaskedImage> Inpaint::create_masked_image(int w, int h) {
    return std::make_shared<MaskedImageExt>(w, h * height_factor);
}

// Blends two schemes by quality. With patch_radius 7 and five levels, quality 0 gives radius 1 at
// the finest level and 8 at the coarsest, quality 0.5 gives 7 throughout, and quality 1 gives 8 at
// the finest and 3 at the coarsest.
int Inpaint::levelRadius(int level, int levels) const {
    const int I = patch_radius;
    // A single level has no coarser end: it is treated as the finest.
    const int share = levels > 1 ? I * level / (levels - 1) : 0;
    if (quality <= 0.5f) {
        const float f = 2.0f * quality;
        return int(float(share + 1) * (1.0f - f) + float(I) * f);
    }
    const float f = 2.0f * (quality - 0.5f);
    return int(float(I) * (1.0f - f) + float(std::max(I / 2, I + 1 - share)) * f);
}

// Works on a copy, because marking and feature building would alter the working picture. That
// picture exists only once inpaint() has set it up; before that the result is empty.
std::vector<std::pair<int, int>> Inpaint::getMainOffsets(const std::string& folder) {
    if (!working_image) return {};
    const std::shared_ptr<MaskedImageExt> copy = working_image->copy();
    NNF field(copy, copy, 8);
    copy->markNearHole(patch_radius);
    copy->init_walsh();
    std::error_code ec;
    return field.mainOffsets(folder.empty() ? std::filesystem::temp_directory_path(ec).string() : folder);
}

// Counts what minimize() reports: two scans per pass, each of w * h pixels. At level 1 that is 4 *
// 2 * 3 = 24 times the pixel count. Voting reports nothing and is not included.
void Inpaint::OptimizeLevel_ProgressCalc(int level, int w, int h) {
    progress_max += uint64_t(emIterations(level)) * 2 * uint64_t(w) * uint64_t(h) * uint64_t(fieldPasses(level));
}

// Needs the finished pyramid and must run before the first report, as it resets the counters. The
// extra width * height per level is the filling of its field by randomize() or initialize().
void Inpaint::inpaint_ProgressCalc() {
    progress_max = progress_curr = progress_step = progress_prev = 0;
    for (size_t L = 0; L < pyramid.size(); ++L) {
        const MaskedImageExt& level = *pyramid[L];
        progress_max += uint64_t(level.width) * uint64_t(level.height);
        OptimizeLevel_ProgressCalc(int(L), level.width, level.height);
    }
    progress_step = progress_max / 1000;
}

std::shared_ptr<MaskedImage> Inpaint::inpaint() {
    inpaint_log("inpaint started\n");
    // Restarts rand(), so the random starting links do not depend on earlier calls.
    std::srand(0);
    if (!masked_image) masked_image = create_masked_image(width, height);
    std::shared_ptr<MaskedImageExt> full;
    // A count of 2 means that only the member and `ext` hold the picture. With a further owner a
    // copy is used, so that owner does not see its pixels change.
    if (auto ext = std::dynamic_pointer_cast<MaskedImageExt>(masked_image); ext && masked_image.use_count() == 2)
        full = std::move(ext);  // nobody else sees the engine's picture: work on it directly
    else
        full = toExt(*masked_image);
    masked_image.reset();

    // Up to quality 0.5 the working width is limited to 1024; above that the limit moves towards
    // the full width. A picture 3000 wide is worked on at 2012 for quality 0.75 and at 3000 for
    // quality 1.
    const float t = std::max((quality - 0.5f) / 0.5f, 0.0f);
    const int U = int((1.0f - t) * 1024.0f + float(full->width) * t);
    if (U < full->width)
        working_image = downsample(*full, U, std::max(1, int(int64_t(full->height) * U / full->width)), 1.0f);
    // Covers both a picture that is small enough already and one whose reduction has no CLEAR
    // pixel left.
    if (!working_image) working_image = full;

    inpaint_log("build pyramid of images...\n");
    pyramid.clear();
    pyramid.push_back(working_image);
    double bytes = double(working_image->pixelCount() * sizeof(MaskedPixel));
    inpaint_log("%ux%u\n", unsigned(working_image->width), unsigned(working_image->height));
    // Halves until a side no longer exceeds the patch radius or no CLEAR pixel survives. With
    // radius 5 a side of 100 goes to 50, 25, 12, 6 and 3.
    while (patch_radius < pyramid.back()->width && patch_radius < pyramid.back()->height) {
        const MaskedImageExt& last = *pyramid.back();
        auto next = downsample(last, last.width >> 1, last.height >> 1, pyramid_filter_radius);
        if (!next) break;
        inpaint_log("%ux%u\n", unsigned(next->width), unsigned(next->height));
        bytes += double(next->pixelCount() * sizeof(MaskedPixel));
        pyramid.push_back(std::move(next));
    }
    inpaint_log("%f MB\n", bytes / (1024.0 * 1024.0));

    inpaint_ProgressCalc();
    inpaint_log("PROGRESS MAX: %llu\n", static_cast<unsigned long long>(progress_max));

    const int levels = int(pyramid.size());
    std::shared_ptr<MaskedImageExt> previous;
    for (int L = levels - 1; L >= 0; --L) {
        const std::shared_ptr<MaskedImageExt> level = pyramid[size_t(L)];
        inpaint_log("\n*** Processing -  Zoom: %u ***\n", 1u << std::min(L, 31));
        const int r = levelRadius(L, levels);
        inpaint_log("initialize NNF %dx%d (radius %d)...\n", level->width, level->height, r);
        if (L == levels - 1) {
            // The target is a copy because voting repaints it, while the source has to keep its
            // pixels and mask as the material to copy from.
            nnf = std::make_shared<NNF>(level->copy(), level, r);
            nnf->randomize();
        } else {
            // `previous` was already enlarged to this level's size by OptimizeLevel(), so target
            // and source match in size as minimize() requires.
            auto finer = std::make_shared<NNF>(previous, level, r);
            finer->initialize(*nnf);
            nnf = std::move(finer);
        }
        previous = OptimizeLevel(L, r);
        // Drops the pyramid's hold on the level; the field keeps it alive until the next level has
        // read the links.
        pyramid[size_t(L)].reset();
    }
    previous.reset();

    Timer finalize;
    auto fine = std::make_shared<NNF>(full, full, patch_radius);
    fine->initializeUpscaled(*nnf);
    nnf = std::move(fine);
    MaskedPixel* p = full->data();
    // After this the final vote skips no source pixel for its state, and the returned picture
    // carries no mask.
    for (size_t i = 0, n = full->pixelCount(); i < n; ++i) p[i].state = uint8_t(MaskedImage::CLEAR);
    // The vote reads this snapshot while writing `full`. Without it, rows would pick up pixels
    // that others had already repainted.
    const std::shared_ptr<MaskedImageExt> before = full->copy();
    VoteForPixels(*nnf, *full, *before, false, 1);
    inpaint_log("done\n");
    inpaint_log("Finalize time: %f ms\n", finalize.getElapsedTimeInMilliSec());
    inpaint_log("PROGRESS CUR: %llu\n", static_cast<unsigned long long>(progress_curr));
    return full;
}

// Refines one level and returns the target for the next finer one, or the finished picture at
// level 0. Marking comes first, as minimize() decides by near_hole which links to search.
std::shared_ptr<MaskedImageExt> Inpaint::OptimizeLevel(int level, int r) {
    const int em = emIterations(level), passes = fieldPasses(level);
    inpaint_log("EM loop (em = %d, nnf = %d) : ", em, passes);
    nnf->source->markNearHole(r);
    for (int i = 0; i < em; ++i) {
        inpaint_log("%d ", em - i);
        nnf->minimize(passes);
        VoteForPixels(*nnf, *nnf->target, *nnf->source, false, r);
    }
    inpaint_log("\n");
    if (level == 0) return nnf->target;
    const std::shared_ptr<MaskedImageExt>& next = pyramid[size_t(level - 1)];
    auto result = upscale(*nnf->target, next->width, next->height);
    // Votes with this level's links but with the pixels of the finer level, so the next target
    // starts with real detail instead of enlarged pixels. That level must still be in the pyramid;
    // inpaint() releases each one only after processing it.
    VoteForPixels(*nnf, *result, *next, true, r);
    return result;
}

namespace {

// Marks the field entries whose whole (2r + 1)^2 neighbourhood, clipped to the field, maps to
// itself at distance 0. Every proposal there is the pixel itself with weight 1, so its vote is
// the pixel's own value truncated, exactly: n equal terms of a float sum without rounding in
// double, and dividing by n gives the value back.
vexa::ManagedBuffer<uint8_t> settledNeighbourhoods(const NNF& field, int r) {
    const int w = field.width(), h = field.height();
    const size_t n = size_t(w) * size_t(h);
    vexa::ManagedBuffer<uint8_t> rowSettled(n), settled(n);
    vexa::forEachRow(h, [&](int y) {
        auto still = [&](int x) {
            const NNFEntry& e = field.at(x, y);
            return e.x == x && e.y == y && e.distance == 0;
        };
        uint8_t* out = &rowSettled[size_t(y) * size_t(w)];
        int count = 0;
        for (int x = 0; x <= std::min(r, w - 1); ++x) count += still(x);
        for (int x = 0; x < w; ++x) {
            // The window is clipped at the row ends, so the required count shrinks with it: with r
            // = 2 at x = 0, three settled entries are enough.
            const int span = std::min(x + r, w - 1) - std::max(x - r, 0) + 1;
            out[x] = count == span;
            if (x + r + 1 < w) count += still(x + r + 1);
            if (x - r >= 0) count -= still(x - r);
        }
    });
    vexa::forEachRow(h, [&](int y) {
        uint8_t* out = &settled[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x) out[x] = 1;
        for (int yy = std::max(y - r, 0); yy <= std::min(y + r, h - 1); ++yy) {
            const uint8_t* in = &rowSettled[size_t(yy) * size_t(w)];
            for (int x = 0; x < w; ++x) out[x] &= in[x];
        }
    });
    return settled;
}

}  // namespace

// Repaints each pixel as the weighted mean of what the overlapping patches around it propose. Rows
// run in parallel, each writing only its own output pixels, or its own 2x2 blocks when `upscaled`.
// `source` and `output` must therefore be different pictures.
void Inpaint::VoteForPixels(const NNF& field, MaskedImageExt& output, const MaskedImageExt& source, bool upscaled,
                            int r) {
    const float* sim = MaskedImageExt::similarity;
    const int w = field.width(), h = field.height();
    const vexa::ManagedBuffer<uint8_t> settled = settledNeighbourhoods(field, std::max(r, 0));
    vexa::forEachRow(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            // A shortcut for areas the field leaves in place. It has to give the same values as
            // the full vote, hence the same truncation.
            if (settled[size_t(y) * size_t(w) + size_t(x)]) {
                for (int k = 0; k < (upscaled ? 4 : 1); ++k) {
                    const int px = upscaled ? 2 * x + (k & 1) : x;
                    const int py = upscaled ? 2 * y + (k >> 1) : y;
                    if (!source.contains(px, py) || !output.contains(px, py)) continue;
                    const MaskedPixel& s = source.at(px, py);
                    if (s.state != MaskedImage::CLEAR) continue;
                    MaskedPixel& o = output.at(px, py);
                    o.r = std::trunc(s.r);
                    o.g = std::trunc(s.g);
                    o.b = std::trunc(s.b);
                    o.gx = std::trunc(s.gx);
                    o.gy = std::trunc(s.gy);
                    o.state = uint8_t(MaskedImage::CLEAR);
                }
                continue;
            }
            double acc[4][5] = {};
            double wsum[4] = {0, 0, 0, 0};
            for (int dy = -r; dy <= r; ++dy) {
                const int ny = y + dy;
                if (ny < 0 || ny >= h) continue;
                for (int dx = -r; dx <= r; ++dx) {
                    const int nx = x + dx;
                    if (nx < 0 || nx >= w) continue;
                    const NNFEntry& e = field.at(nx, ny);
                    // The neighbour's link is shifted back by its offset: a neighbour two columns
                    // to the right that links to column 50 proposes column 48 for this pixel.
                    const int xs = e.x - dx, ys = e.y - dy;
                    if (!source.contains(xs, ys)) continue;
                    const double weight = sim[std::clamp(e.distance, 0, 65535)];
                    for (int k = 0; k < (upscaled ? 4 : 1); ++k) {
                        // When upscaling, k selects one pixel of the 2x2 block, the low bit the
                        // column and the high bit the row: k = 3 is (2x + 1, 2y + 1). Each of the
                        // four keeps its own sum.
                        const int px = upscaled ? 2 * xs + (k & 1) : xs;
                        const int py = upscaled ? 2 * ys + (k >> 1) : ys;
                        if (!source.contains(px, py)) continue;
                        const MaskedPixel& s = source.at(px, py);
                        if (s.state != MaskedImage::CLEAR) continue;
                        acc[k][0] += weight * s.r;
                        acc[k][1] += weight * s.g;
                        acc[k][2] += weight * s.b;
                        acc[k][3] += weight * s.gx;
                        acc[k][4] += weight * s.gy;
                        wsum[k] += weight;
                    }
                }
            }
            for (int k = 0; k < (upscaled ? 4 : 1); ++k) {
                // Without a vote the pixel keeps its colour and state. The same holds for an odd
                // last column: from 50 to 101 columns the votes reach column 99, and column 100
                // stays as upscale() filled it.
                if (!(wsum[k] > 0)) continue;
                const int ox = upscaled ? 2 * x + (k & 1) : x;
                const int oy = upscaled ? 2 * y + (k >> 1) : y;
                if (!output.contains(ox, oy)) continue;
                MaskedPixel& o = output.at(ox, oy);
                o.r = float(std::trunc(acc[k][0] / wsum[k]));
                o.g = float(std::trunc(acc[k][1] / wsum[k]));
                o.b = float(std::trunc(acc[k][2] / wsum[k]));
                o.gx = float(std::trunc(acc[k][3] / wsum[k]));
                o.gy = float(std::trunc(acc[k][4] / wsum[k]));
                o.state = uint8_t(MaskedImage::CLEAR);
            }
        }
    });
}
