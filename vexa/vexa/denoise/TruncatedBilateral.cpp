/*
 * Smooths a plane while keeping its edges, by way of a coarse grid over x, y and value. The
 * constructor measures the edge plane and sizes two zeroed grids; run then adds pixels to the
 * first grid, blurs back and forth between the two, and reads the result out of the first. Those
 * three steps depend on each other's grid contents and must keep their order. A cell carries a sum
 * and a weight through the same arithmetic, so dividing them at the end gives a weighted mean.
 */
#include <vexa/denoise/TruncatedBilateral.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace {

// A row-major view that owns nothing: copies share the pixels, and even a const view hands out
// writable references.
template <typename T>
struct Array_2D {
    T* data;
    uint64_t width, height;
    T& operator()(uint64_t x, uint64_t y) const { return data[y * width + x]; }
};

template <typename Plane, typename Value>
class Image_filter_truncated {
public:
    struct Cell {
        Value value = 0;
        Value weight = 0;
    };

    Image_filter_truncated(const Plane& base, const Plane& edge, Value sigmaS, Value sigmaR, const Plane& output)
        : base_(base), edge_(edge), width_(base.width), height_(base.height), sigmaS_(sigmaS), sigmaR_(sigmaR),
          invSigmaS_(Value(1) / sigmaS), invSigmaR_(Value(1) / sigmaR), output_(output) {
        // Non-finite values would size the grid from nonsense; they are placed at its ends.
        bool any = false;
        // With no finite value at all, the minimum and maximum stay 0 and the value axis gets its
        // smallest size, 5 cells.
        for (uint64_t i = 0; i < width_ * height_; ++i) {
            const Value e = edge.data[i];
            if (!std::isfinite(e)) continue;
            edgeMin_ = any ? std::min(edgeMin_, e) : e;
            edgeMax_ = any ? std::max(edgeMax_, e) : e;
            any = true;
        }
        edgeRange_ = edgeMax_ - edgeMin_;
        // Positions are shifted up by 2 cells, and the remaining room lets the blur and the
        // interpolation reach a neighbour above. For width 100 and sigma 8, 99 / 8 truncates to
        // 12, giving 17 cells.
        const double sx = std::trunc(double(Value(width_ - 1) / sigmaS_)) + 5;
        const double sy = std::trunc(double(Value(height_ - 1) / sigmaS_)) + 5;
        const double sz = std::trunc(double(edgeRange_ / sigmaR_)) + 5;
        // Checked in double, before the casts and the allocation, so a huge product cannot wrap
        // around; the negated form also refuses NaN.
        if (!(sx * sy * sz < double(uint64_t(1) << 34))) throw std::length_error("truncated-kernel grid too large");
        sizeX_ = uint64_t(sx);
        sizeY_ = uint64_t(sy);
        sizeZ_ = uint64_t(sz);
        grid_[0].assign(sizeX_ * sizeY_ * sizeZ_, Cell{});
        grid_[1].assign(grid_[0].size(), Cell{});
    }

    void run() {
        tbb_build_grid_t();
        tbb_blur_grid_t();
        tbb_process_result_t();
    }

private:
    // X varies slowest, so one x slice is a contiguous block. The strides in the blur must match
    // this layout.
    size_t index(uint64_t X, uint64_t Y, uint64_t Z) const { return size_t((X * sizeY_ + Y) * sizeZ_ + Z); }

    // An offset of 0.5 rounds to the nearest cell and 0 rounds down. Negative infinity lands in
    // cell 2 like NaN, positive infinity in the last cell; both are caught before the cast, which
    // is undefined for values an integer cannot hold.
    uint64_t zOf(Value e, Value offset) const {
        const Value z = (e - edgeMin_) * invSigmaR_ + offset;
        if (!(z >= 0)) return 2;  // NaN
        return z >= Value(sizeZ_) ? sizeZ_ - 1 : std::min(sizeZ_ - 1, uint64_t(z) + 2);
    }

    // The cap keeps slice numbers within firstColumn and the task range, which are sized by
    // width_, not sizeX_.
    uint64_t sliceOf(uint64_t x) const {
        return std::min(width_ - 1, uint64_t(Value(x) * invSigmaS_ + Value(0.5)) + 2);
    }

    void tbb_build_grid_t() {
        // Several columns can share one x slice. Each task owns whole slices and adds their
        // columns in order, so no two tasks touch one cell and the sums come out the same
        // on every run.
        std::vector<uint64_t> firstColumn(width_ + 1, width_);
        // Walking down leaves the lowest column of a slice in place; slices without columns keep
        // width_, which ends their loop at once. This relies on sliceOf never decreasing with x.
        // At sigma 2 and width 10, columns 1 and 2 both fall in slice 3.
        for (uint64_t x = width_; x-- > 0;) firstColumn[sliceOf(x)] = x;
        loops::parallelFor(tbb::blocked_range<uint64_t>(0, width_, 1), [&](const tbb::blocked_range<uint64_t>& r) {
            for (uint64_t X = r.begin(); X != r.end(); ++X) {
                for (uint64_t x = firstColumn[X]; x < width_ && sliceOf(x) == X; ++x) {
                    for (uint64_t y = 0; y < height_; ++y) {
                        const uint64_t Y = std::min(sizeY_ - 1, uint64_t(Value(y) * invSigmaS_ + Value(0.5)) + 2);
                        Cell& c = grid_[0][index(X, Y, zOf(edge_(x, y), Value(0.5)))];
                        c.value += base_(x, y);
                        c.weight += 1;
                    }
                }
            }
        });
    }

    void tbb_blur_grid_t() {
        const size_t strides[3] = {size_t(sizeY_ * sizeZ_), size_t(sizeZ_), 1};
        int from = 0;
        // Two passes per axis, x then y then value, each weighing 1/4, 1/2, 1/4. A lone 16 away
        // from the border becomes 4, 8, 4 and then 1, 4, 6, 4, 1. Tasks read one grid and write
        // only the other, so neighbouring slices cannot disturb each other. Border cells are read
        // but not written.
        for (int pass = 0; pass < 6; ++pass, from ^= 1) {
            const size_t stride = strides[pass / 2];
            const std::vector<Cell>& src = grid_[from];
            std::vector<Cell>& dst = grid_[from ^ 1];
            loops::parallelFor(tbb::blocked_range<uint64_t>(1, sizeX_ - 1, 1), [&](const tbb::blocked_range<uint64_t>& r) {
                for (uint64_t X = r.begin(); X != r.end(); ++X)
                    for (uint64_t Y = 1; Y + 1 < sizeY_; ++Y)
                        for (uint64_t Z = 1; Z + 1 < sizeZ_; ++Z) {
                            const size_t n = index(X, Y, Z);
                            dst[n].value = (2 * src[n].value + (src[n + stride].value + src[n - stride].value)) * Value(0.25);
                            dst[n].weight = (2 * src[n].weight + (src[n + stride].weight + src[n - stride].weight)) * Value(0.25);
                        }
            });
        }
    }

    void tbb_process_result_t() {
        const std::vector<Cell>& g = grid_[0];  // six passes end where they began
        loops::parallelFor(tbb::blocked_range<uint64_t>(0, width_, 1), [&](const tbb::blocked_range<uint64_t>& r) {
            for (uint64_t x = r.begin(); x != r.end(); ++x)
                for (uint64_t y = 0; y < height_; ++y) {
                    const Value e = edge_(x, y);
                    const Value pz = std::isfinite(e) ? (e - edgeMin_) * invSigmaR_ + 2 : Value(zOf(e, 0));
                    // Unlike the build step, no 0.5 is added: the fraction is kept for
                    // interpolation. At sigma 8, x = 20 gives 4.5, halfway between cells 4 and 5.
                    const Value p[3] = {Value(x) * invSigmaS_ + 2, Value(y) * invSigmaS_ + 2, pz};
                    const uint64_t sizes[3] = {sizeX_, sizeY_, sizeZ_};
                    uint64_t i0[3], i1[3];
                    Value f[3];
                    for (int a = 0; a < 3; ++a) {
                        i0[a] = std::min(sizes[a] - 1, uint64_t(p[a]));
                        i1[a] = std::min(i0[a] + 1, sizes[a] - 1);
                        f[a] = p[a] - Value(i0[a]);
                    }
                    Value V = 0, W = 0;
                    // The bits of corner choose the lower or upper cell on x, y and value; corner
                    // 5 takes the upper x and value cells. The eight weights sum to 1.
                    for (int corner = 0; corner < 8; ++corner) {
                        const bool bx = corner & 1, by = corner & 2, bz = corner & 4;
                        const Value w = (bx ? f[0] : 1 - f[0]) * (by ? f[1] : 1 - f[1]) * (bz ? f[2] : 1 - f[2]);
                        const Cell& c = g[index(bx ? i1[0] : i0[0], by ? i1[1] : i0[1], bz ? i1[2] : i0[2])];
                        V += w * c.value;
                        W += w * c.weight;
                    }
                    // W is positive wherever a pixel lies; keep a guard so no NaN can leave.
                    const Value v = W > 0 ? V / W : base_(x, y);
                    output_(x, y) = std::clamp(v, Value(0), Value(1));
                }
        });
    }

    Plane base_, edge_;
    uint64_t width_, height_;
    Value sigmaS_, sigmaR_, invSigmaS_, invSigmaR_;
    Plane output_;
    Value edgeMin_ = 0, edgeMax_ = 0, edgeRange_ = 0;
    uint64_t sizeX_ = 0, sizeY_ = 0, sizeZ_ = 0;
    std::vector<Cell> grid_[2];
};

}  // namespace

void truncated_kernel_bf_gray(float* in, float* out, unsigned long width, unsigned long height, float sigma_s,
                              float sigma_r) {
    // An empty plane must leave here, because the filter computes width - 1 and height - 1 in
    // unsigned arithmetic.
    if (width == 0 || height == 0) return;
    if (!(sigma_s > 0) || !(sigma_r > 0)) {
        for (size_t i = 0; i < size_t(width) * height; ++i) out[i] = std::clamp(in[i], 0.0f, 1.0f);
        return;
    }
    const Array_2D<float> input{in, width, height}, output{out, width, height};
    // The plane guides its own smoothing. A pixel is written only after the grid is complete and
    // its own input read, so out may be the same buffer as in. If the grid is too large, the
    // constructor's exception reaches the caller with out untouched.
    Image_filter_truncated<Array_2D<float>, float> filter(input, input, sigma_s, sigma_r, output);
    filter.run();
}
