// Highlight recovery: green is rebuilt inside clipped areas as red + blue shifted by the
// difference of the two measured in the unclipped surroundings, ring by ring from the rim.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <vector>

#include <vexa/image/ImageProcessingStatus.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/imaging/ZazePixels.h>
#include <vexa/raw/Falloff.h>
#include <vexa/raw/RawImageData.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

Falloff& Falloff::instance() {
    static Falloff falloff;
    return falloff;
}

const std::vector<float>& Falloff::prepare(int radius) {
    const int R = std::max(radius, 0);
    std::lock_guard lock(mutex_);
    // Only the rows up to R are added, and those in between stay empty until they are asked for.
    // References handed out earlier hold, since growing a deque at its end moves no element.
    if (size_t(R) >= kernels_.size()) kernels_.resize(size_t(R) + 1);
    std::vector<float>& row = kernels_[size_t(R)];
    // Empty means not filled yet: a filled row has at least one entry. The lock is held
    // throughout, so a second thread asking for the same radius waits and then finds it ready.
    if (row.empty()) {
        const int side = 2 * R + 1;
        std::vector<float> k(size_t(side) * size_t(side));
        const float inv = 1.0f / float(R * R);
        for (int i = -R; i <= R; ++i)
            for (int j = -R; j <= R; ++j) {
                // q is the squared distance in units of R squared. For R = 4 the centre gives q =
                // 0 and weight 1, while the offset (0, 4) gives q = 1 and exp(-7.389), about
                // 0.0006.
                const float q = float(i * i + j * j) * inv;
                k[size_t(i + R) * size_t(side) + size_t(j + R)] = std::exp(float(double(q) * -7.3890560989306495));
            }
        row = std::move(k);
    }
    return row;
}

namespace {

// One circular patch. get_patches works in cells of its reduced grid and converts centre and
// radius to image pixels just before returning. offset is what must be added to red + blue to get
// doubled green.
struct patch_t {
    int x, y, radius;
    float offset;
};

struct point_t {
    int x, y;
};

// label is the region's number from 1 up, given in scan order; it is stored because the list is
// sorted by size later, after which the index no longer matches. 0 in the label grid means no
// region.
struct region_t {
    std::vector<point_t> points;
    int label;
};

// The largest d with d * d <= q; -1 for q < 0 (a row the circle does not reach).
int chordHalf(int64_t q) {
    if (q < 0) return -1;
    // The floating-point root may land one off for large q, and the loops after it settle the
    // exact value. For q = 24 the result is 4, for q = 25 it is 5.
    auto d = int64_t(std::sqrt(double(q)));
    while (d * d > q) --d;
    while ((d + 1) * (d + 1) <= q) ++d;
    return int(d);
}

// Leaves by exception on a cancel. restore_green writes to the image only in its last loop, so a
// cancel before that leaves the image untouched.
void poll(const std::shared_ptr<ImageProcessingStatus>& status) {
    ImageProcessingStatus::throwIfCancelled(status.get());
}

// Finds the open regions on a reduced grid, then repeats rounds of measuring and spreading for
// each region, a round's results serving as measurements for the next. Just the list of patches
// leaves the function; the restored grid values are dropped, and apply_patches redoes the
// spreading at full size.
std::list<patch_t> get_patches(float* rb, float* gg, const uint8_t* clipped, int width, int height,
                               const std::shared_ptr<ImageProcessingStatus>& status) {
    std::list<patch_t> all;
    // A 6000 x 4000 image gets a grid of 1500 x 1000. Below 2048 columns the grid stays 512 wide,
    // which for a very small image is more than the image has.
    const int dw = std::max(width / 4, 512);
    const int dh = int(int64_t(dw) * height / width);
    // A very flat image rounds to no rows: 6000 x 3 gives 1500 * 3 / 6000 = 0. Without patches its
    // green stays as it is.
    if (dh <= 0) return all;
    const size_t n = size_t(dw) * size_t(dh);

    std::vector<float> rrb(n), rgg(n);
    zaze::downsample<zaze::pixel_gray_t>(rb, rrb.data(), width, height, dw, dh);
    zaze::downsample<zaze::pixel_gray_t>(gg, rgg.data(), width, height, dw, dh);
    std::vector<uint8_t> open(n);
    // The source column of each grid column, once rather than a 64-bit division a pixel.
    std::vector<size_t> column(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) column[size_t(x)] = size_t(int64_t(width) * x / dw);
    // Each cell takes the state of a single source pixel, not an average, so it stays a clear 0 or
    // 1. Row 10 of 1000 reads image row 40 of 4000.
    forEachRow(dh, [&](int y) {
        const uint8_t* from = clipped + size_t(int64_t(height) * y / dh) * size_t(width);
        uint8_t* to = open.data() + size_t(y) * size_t(dw);
        for (int x = 0; x < dw; ++x) to[x] = from[column[size_t(x)]];
    });
    // estimate holds doubled green, measured where a cell is known from the start and rebuilt
    // where it has been restored. confidence goes with it: 1 for measured cells, 0 for open ones,
    // and the summed patch weight once a cell is restored.
    std::vector<float> estimate = std::move(rgg);
    std::vector<float> confidence(n);
    size_t c0 = 0;
#if defined(__SSE2__)
    for (; c0 + 16 <= n; c0 += 16) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i known = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(open.data() + c0)), zero);
        const __m128i lo = _mm_unpacklo_epi8(known, known), hi = _mm_unpackhi_epi8(known, known);
        const __m128 one = _mm_set1_ps(1.0f);
        float* to = confidence.data() + c0;
        _mm_storeu_ps(to, _mm_and_ps(one, _mm_castsi128_ps(_mm_unpacklo_epi16(lo, lo))));
        _mm_storeu_ps(to + 4, _mm_and_ps(one, _mm_castsi128_ps(_mm_unpackhi_epi16(lo, lo))));
        _mm_storeu_ps(to + 8, _mm_and_ps(one, _mm_castsi128_ps(_mm_unpacklo_epi16(hi, hi))));
        _mm_storeu_ps(to + 12, _mm_and_ps(one, _mm_castsi128_ps(_mm_unpackhi_epi16(hi, hi))));
    }
#endif
    for (; c0 < n; ++c0) confidence[c0] = open[c0] ? 0.0f : 1.0f;
    // label is the region number, flood the number of the last flood that reached a cell, and
    // depth the distance from the rim in steps, 1 on the rim itself. Numbering the floods saves
    // clearing the array between them.
    std::vector<int32_t> label(n), flood(n), depth(n);
    // Two floats a cell side by side: the sum of weights and the sum of weighted green values.
    std::vector<float> acc(2 * n, 0.0f);
    auto at = [dw](int x, int y) { return size_t(y) * size_t(dw) + size_t(x); };
    const int dx4[4] = {-1, 0, 1, 0}, dy4[4] = {0, -1, 0, 1};
    // Away from the grid's border (all neighbours there): two unsigned compares.
    const unsigned innerW = dw > 2 ? unsigned(dw - 2) : 0u, innerH = dh > 2 ? unsigned(dh - 2) : 0u;
    // For x = 0 the subtraction wraps to a huge unsigned value and fails the same compare that
    // rejects the last column. With dw = 512, x from 1 to 510 passes.
    auto inside = [innerW, innerH](point_t p) { return unsigned(p.x - 1) < innerW && unsigned(p.y - 1) < innerH; };

    // Regions of still-open pixels (4-connected), each with the depth of its pixels from its rim.
    std::vector<region_t> regions;
    std::vector<point_t> frontier, next, rim;
    for (int y0 = 0; y0 < dh; ++y0)
        for (int x0 = 0; x0 < dw; ++x0) {
#if defined(__SSE2__)
            // Most of the grid is known: sixteen such pixels a step.
            if (x0 + 16 <= dw &&
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(open.data() + at(x0, y0))),
                                                 _mm_setzero_si128())) == 0xffff) {
                x0 += 15;
                continue;
            }
#endif
            if (!open[at(x0, y0)] || label[at(x0, y0)]) continue;
            region_t region{{}, int(regions.size()) + 1};
            const int L = region.label;
            label[at(x0, y0)] = L;
            frontier.assign(1, {x0, y0});
            rim.clear();
            while (!frontier.empty()) {
                next.clear();
                while (!frontier.empty()) {
                    const point_t p = frontier.back();
                    frontier.pop_back();
                    region.points.push_back(p);
                    bool isRim = false;
                    // Cells are labelled when queued, so none enters twice. Only a known neighbour
                    // makes a rim point; the grid's border does not, as nothing can be measured
                    // beyond it.
                    auto visit = [&](int x, int y, size_t i) {
                        if (label[i]) return;
                        if (open[i]) {
                            label[i] = L;
                            next.push_back({x, y});
                        } else {
                            isRim = true;
                        }
                    };
                    if (inside(p)) {
                        const size_t c = at(p.x, p.y);
                        visit(p.x - 1, p.y, c - 1);
                        visit(p.x, p.y - 1, c - size_t(dw));
                        visit(p.x + 1, p.y, c + 1);
                        visit(p.x, p.y + 1, c + size_t(dw));
                    } else {
                        for (int k = 0; k < 4; ++k) {
                            const int x = p.x + dx4[k], y = p.y + dy4[k];
                            if (x < 0 || y < 0 || x >= dw || y >= dh) continue;
                            visit(x, y, at(x, y));
                        }
                    }
                    if (isRim) rim.push_back(p);
                }
                frontier.swap(next);
                poll(status);
            }
            // A region without rim (everything clipped) keeps its labels: it stays one region
            // and yields no patches.
            if (!rim.empty()) {
                // The labels are taken back so that they can mark visited cells a second time, now
                // starting from the whole rim. As the region is connected, every point gets its
                // label again.
                for (const point_t& p : region.points) label[at(p.x, p.y)] = 0;
                for (const point_t& p : rim) label[at(p.x, p.y)] = L;
                frontier = rim;
                for (int k = 0; !frontier.empty(); ++k) {
                    next.clear();
                    while (!frontier.empty()) {
                        const point_t p = frontier.back();
                        frontier.pop_back();
                        const size_t c = at(p.x, p.y);
                        // k counts the steps from the rim: rim points get 1, their inner
                        // neighbours 2, and so on. The depth later sets the patch radius.
                        depth[c] = k + 1;
                        auto visit = [&](int x, int y, size_t i) {
                            if (!label[i] && open[i]) {
                                label[i] = L;
                                next.push_back({x, y});
                            }
                        };
                        if (inside(p)) {
                            visit(p.x - 1, p.y, c - 1);
                            visit(p.x, p.y - 1, c - size_t(dw));
                            visit(p.x + 1, p.y, c + 1);
                            visit(p.x, p.y + 1, c + size_t(dw));
                        } else {
                            for (int q = 0; q < 4; ++q) {
                                const int x = p.x + dx4[q], y = p.y + dy4[q];
                                if (x < 0 || y < 0 || x >= dw || y >= dh) continue;
                                visit(x, y, at(x, y));
                            }
                        }
                    }
                    frontier.swap(next);
                    poll(status);
                }
            }
            regions.push_back(std::move(region));
        }
    // Largest first; regions of equal size keep their scan order, so the order is well defined.
    // The reserve below relies on the front one being the largest.
    std::stable_sort(regions.begin(), regions.end(),
                     [](const region_t& a, const region_t& b) { return a.points.size() > b.points.size(); });

    // Restore ring by ring: each open point floods its open neighbourhood, seeds patches along
    // the known pixels at its edge, and what the patches reach becomes known.
    int floodNumber = 0;
    std::vector<point_t> edges;
    std::vector<patch_t> pointPatches;
    std::vector<size_t> pending;
    if (!regions.empty()) pending.reserve(regions.front().points.size());
    static_assert(sizeof(point_t) == 2 * sizeof(int));
#if defined(__SSE2__)
    // Of four pixels from i: those of region L or of none (ours), and those already known.
    struct Four {
        __m128i ours, known;
    };
    auto four = [&](size_t i, int L) {
        int32_t o;
        std::memcpy(&o, open.data() + i, sizeof o);
        const __m128i zero = _mm_setzero_si128();
        const __m128i open4 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(o), zero), zero);
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(label.data() + i));
        return Four{_mm_or_si128(_mm_cmpeq_epi32(l, zero), _mm_cmpeq_epi32(l, _mm_set1_epi32(L))),
                    _mm_cmpeq_epi32(open4, zero)};
    };
#endif
    // _mm_packs_epi32 clamps to 16 bits. Coordinates under 32768 differ by 32767 at most, and the
    // sum of two such squares, 2147352578, still fits a signed 32-bit int.
    const bool narrow = dw < 32768 && dh < 32768;
    for (const region_t& region : regions) {
        // The region's points not yet known: a known one's sums take no more patches (those
        // add to open points only), so taking them again would give what it holds.
        pending.clear();
        for (const point_t& q : region.points) pending.push_back(at(q.x, q.y));
        for (const point_t& p0 : region.points) {
            // One round for each point that is still open when its turn comes. Points restored by
            // an earlier round are passed over, so a small region may need a single round.
            if (!open[at(p0.x, p0.y)]) continue;
            const int F = ++floodNumber;
            flood[at(p0.x, p0.y)] = F;
            frontier.assign(1, p0);
            edges.clear();
            int minx = p0.x, maxx = p0.x, miny = p0.y, maxy = p0.y;
            while (!frontier.empty()) {
                next.clear();
                while (!frontier.empty()) {
                    const point_t p = frontier.back();
                    frontier.pop_back();
                    bool isEdge = false;
                    // Diagonal neighbours count here, unlike in the region search, so a flood can
                    // pass through a corner into another region and collect edges there too.
                    auto visit = [&](int x, int y, size_t i) {
                        if (flood[i] == F) return;
                        if (open[i]) {
                            flood[i] = F;
                            next.push_back({x, y});
                        } else {
                            isEdge = true;
                        }
                    };
                    if (inside(p)) {
                        // Away from the edges, the eight neighbours in the same order untested.
                        const size_t c = at(p.x, p.y), w = size_t(dw);
                        visit(p.x - 1, p.y - 1, c - w - 1);
                        visit(p.x, p.y - 1, c - w);
                        visit(p.x + 1, p.y - 1, c - w + 1);
                        visit(p.x - 1, p.y, c - 1);
                        visit(p.x + 1, p.y, c + 1);
                        visit(p.x - 1, p.y + 1, c + w - 1);
                        visit(p.x, p.y + 1, c + w);
                        visit(p.x + 1, p.y + 1, c + w + 1);
                    } else {
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                if (!dx && !dy) continue;
                                const int x = p.x + dx, y = p.y + dy;
                                if (x < 0 || y < 0 || x >= dw || y >= dh) continue;
                                visit(x, y, at(x, y));
                            }
                    }
                    if (isEdge) {
                        edges.push_back(p);
                        minx = std::min(minx, p.x);
                        maxx = std::max(maxx, p.x);
                        miny = std::min(miny, p.y);
                        maxy = std::max(maxy, p.y);
                    }
                }
                frontier.swap(next);
            }
            // With no edge the flood met no known cell, so there is nothing to measure from. This
            // can happen although the image has unclipped pixels, because the grid samples only
            // some of them.
            if (edges.empty()) break;

            // Large openings start with larger circles: edges spanning 640 cells give 10, while
            // 200 give 3, which is raised to 4.
            int base = std::max(maxx - minx, maxy - miny) / 64;
            if (base <= 3) base = 4;
            pointPatches.clear();
            while (!edges.empty()) {
                const point_t s = edges.front();
                const int64_t d = depth[at(s.x, s.y)];
                // Deep points lie far from measured cells and get wider circles. With base 4,
                // depth 1 gives 4 and depth 6 gives 4 + 18 = 22; on a grid 1500 wide 375 is the
                // limit.
                const int R = int(std::min<int64_t>(base + d * d / 2, dw / 4));
                Falloff::instance().prepare(R);
                // The label of the seed and not of the current region, since the flood may have
                // crossed into another one.
                const int L = label[at(s.x, s.y)];
                const int xa = std::max(s.x - R, 0), xb = std::min(s.x + R, dw);
                const int ya = std::max(s.y - R, 0), yb = std::min(s.y + R, dh);
                // Sums of squares weighted by confidence times red + blue, so brighter and surer
                // cells count more. The offset becomes the difference of the two root mean
                // squares: with red + blue at 0.8 and doubled green at 1.0 throughout, it is 0.2.
                double SA = 0, SG = 0, SW = 0;
                auto add = [&](size_t i) {
                    const float a = rrb[i];
                    const float w = confidence[i] * a;
                    if (w > 0.0f) {
                        SA += double(a) * a * w;
                        SG += double(estimate[i]) * estimate[i] * w;
                        SW += w;
                    }
                };
                for (int y = ya; y < yb; ++y) {
                    const int reach = chordHalf(int64_t(R) * R - int64_t(s.y - y) * (s.y - y));
                    int x = std::max(xa, s.x - reach);
                    const int last = std::min(xb, s.x + reach + 1);
#if defined(__SSE2__)
                    // Which of four pixels count is found side by side; their sums are still
                    // taken one at a time, left to right.
                    for (; x + 4 <= last; x += 4) {
                        const size_t i = at(x, y);
                        const Four f = four(i, L);
                        const __m128 w = _mm_mul_ps(_mm_loadu_ps(confidence.data() + i), _mm_loadu_ps(rrb.data() + i));
                        int bits = _mm_movemask_ps(_mm_and_ps(_mm_castsi128_ps(_mm_and_si128(f.ours, f.known)),
                                                              _mm_cmpgt_ps(w, _mm_setzero_ps())));
                        for (; bits; bits &= bits - 1) add(i + size_t(__builtin_ctz(unsigned(bits))));
                    }
#endif
                    for (; x < last; ++x) {
                        const size_t i = at(x, y);
                        if ((label[i] != 0 && label[i] != L) || open[i]) continue;
                        add(i);
                    }
                }
                // Almost no weight would leave nothing sound to divide by. Such a seed gives no
                // patch, but the edges round it are still removed below.
                if (SW > double(std::numeric_limits<float>::min()))
                    pointPatches.push_back({s.x, s.y, R, float(std::sqrt(SG / SW) - std::sqrt(SA / SW))});
                else
                    zaze::cout << "!\n";
#if defined(__SSE2__)
                const __m128i sxy = _mm_set_epi32(s.y, s.x, s.y, s.x), rr = _mm_set1_epi32(R * R);
#endif
                // Drops the edges this circle covers, so that the next seed lies outside it. The
                // seed itself is at distance 0 and R is at least 4, so every turn removes one or
                // more edges and the loop over them ends.
                for (size_t k = 0; k < edges.size();) {
#if defined(__SSE2__)
                    // Four edges a step past those outside the circle (most of them): the
                    // differences fit 16 bits, and the squared distances come out exact in 32.
                    if (narrow) {
                        for (; k + 4 <= edges.size(); k += 4) {
                            const __m128i a = _mm_sub_epi32(
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(edges.data() + k)), sxy);
                            const __m128i b = _mm_sub_epi32(
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(edges.data() + k + 2)), sxy);
                            const __m128i d = _mm_packs_epi32(a, b);
                            if (_mm_movemask_epi8(_mm_cmplt_epi32(_mm_madd_epi16(d, d), rr))) break;
                        }
                        if (k >= edges.size()) break;
                    }
#endif
                    const point_t e = edges[k];
                    if ((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y) < R * R) {
                        // The last edge fills the gap, and k stays where it is so that this one is
                        // tested too. The order of the edges changes, and with it which seed comes
                        // next.
                        edges[k] = edges.back();
                        edges.pop_back();
                    } else {
                        ++k;
                    }
                }
            }
            poll(status);

            // Spreading begins only after all patches of the round are measured, so no patch
            // measures cells restored in its own round.
            for (const patch_t& patch : pointPatches) {
                all.push_back(patch);
                const int R = patch.radius, side = 2 * R + 1;
                const std::vector<float>& kernel = Falloff::instance().prepare(R);
                const int L = label[at(patch.x, patch.y)];
                const int xa = std::max(patch.x - R, 0), xb = std::min(patch.x + R, dw);
                const int ya = std::max(patch.y - R, 0), yb = std::min(patch.y + R, dh);
                for (int y = ya; y < yb; ++y) {
                    const int reach = chordHalf(int64_t(R) * R - int64_t(patch.y - y) * (patch.y - y));
                    int x = std::max(xa, patch.x - reach);
                    const int last = std::min(xb, patch.x + reach + 1);
#if defined(__SSE2__)
                    // Four pixels a step, each sum taking its own terms as below; the kernel's
                    // row runs right to left.
                    const int64_t kc = int64_t(patch.y - y + R) * side + R + patch.x;  // kernel index, plus x
                    const __m128 offset = _mm_set1_ps(patch.offset);
                    for (; x + 4 <= last; x += 4) {
                        const size_t i = at(x, y);
                        const Four f = four(i, L);
                        const __m128i take = _mm_andnot_si128(f.known, f.ours);
                        if (!_mm_movemask_epi8(take)) continue;
                        // The weights for x to x + 3 lie in descending order of index. With R = 4,
                        // a row through the centre and x = patch.x - 2, they are entries 42 down
                        // to 39.
                        __m128 k = _mm_loadu_ps(kernel.data() + (kc - x - 3));
                        k = _mm_shuffle_ps(k, k, _MM_SHUFFLE(0, 1, 2, 3));
                        const __m128 v = _mm_mul_ps(_mm_add_ps(offset, _mm_loadu_ps(rrb.data() + i)), k);
                        const __m128 mlo = _mm_castsi128_ps(_mm_unpacklo_epi32(take, take));
                        const __m128 mhi = _mm_castsi128_ps(_mm_unpackhi_epi32(take, take));
                        float* to = acc.data() + 2 * i;
                        const __m128 a0 = _mm_loadu_ps(to), a1 = _mm_loadu_ps(to + 4);
                        _mm_storeu_ps(to, _mm_or_ps(_mm_and_ps(mlo, _mm_add_ps(a0, _mm_unpacklo_ps(k, v))),
                                                    _mm_andnot_ps(mlo, a0)));
                        _mm_storeu_ps(to + 4, _mm_or_ps(_mm_and_ps(mhi, _mm_add_ps(a1, _mm_unpackhi_ps(k, v))),
                                                        _mm_andnot_ps(mhi, a1)));
                    }
#endif
                    for (; x < last; ++x) {
                        const size_t i = at(x, y);
                        if ((label[i] != 0 && label[i] != L) || !open[i]) continue;
                        const float f = kernel[size_t(patch.y - y + R) * size_t(side) + size_t(patch.x - x + R)];
                        acc[2 * i] += f;
                        acc[2 * i + 1] += (patch.offset + rrb[i]) * f;
                    }
                }
                poll(status);
            }
            size_t kept = 0;
            for (const size_t i : pending) {
                // A cell that received weight becomes known and serves the next round as a
                // measurement. One touched only by a circle's edge has a confidence near 0.0006
                // and so counts for little there.
                if (acc[2 * i] > 0.0f) {
                    confidence[i] = acc[2 * i];
                    estimate[i] = acc[2 * i + 1] / acc[2 * i];
                    open[i] = 0;
                } else {
                    pending[kept++] = i;
                }
            }
            pending.resize(kept);
            poll(status);
        }
    }
    // From grid cells to image pixels. With 1500 columns for 6000, x = 100 becomes 400 and a
    // radius of 10 becomes 40; the radius follows the width's ratio alone.
    for (patch_t& p : all) {
        p.x = int(int64_t(p.x) * width / dw);
        p.y = int(int64_t(p.y) * height / dh);
        p.radius = int(int64_t(p.radius) * width / dw);
    }
    return all;
}

// First adds up all patches over the image, then blends the result into green where it was
// clipped. rb is only read, and gg is not written until the sums are complete.
void apply_patches(const std::list<patch_t>& patches, float* rb, float* gg, const uint8_t* clipped, int width,
                   int height, const std::shared_ptr<ImageProcessingStatus>& status) {
    // A weight and a weighted value per pixel; the sums have to start at zero. For 24 megapixels
    // that is 48 million floats, or 192 MB.
    ManagedBuffer<float> acc(2 * size_t(width) * size_t(height), true);
    // Bands of rows side by side, each adding the patches in their order: every pixel's sums
    // are those of one pass over the patches. One pass on one thread (and the page faults of
    // its sums) was a fifth of a 24-MP development's wall time at all cores.
    forEachRun(0, size_t(height), [&](size_t top, size_t bottom) {
    for (const patch_t& patch : patches) {
        const int R = patch.radius, side = 2 * R + 1;
        // Cutting the circle to the band's rows gives each row of acc a single writer, so the sums
        // need no lock.
        const int ya = std::max({patch.y - R, 0, int(top)}), yb = std::min({patch.y + R, height, int(bottom)});
        if (ya >= yb) continue;
        const std::vector<float>& kernel = Falloff::instance().prepare(R);
        // Larger patches get the greater say: the centre weighs 1600 at R = 40 but 16 at R = 4.
        const float scale = float(R * R);
        const int xa = std::max(patch.x - R, 0), xb = std::min(patch.x + R, width);
        for (int y = ya; y < yb; ++y) {
            // The circle's chord on this row: the same pixels, left to right, without a test each.
            const int64_t dy = patch.y - y;
            const int reach = chordHalf(int64_t(R) * R - dy * dy);
            const int first = std::max(xa, patch.x - reach), last = std::min(xb, patch.x + reach + 1);
            const int64_t at = (dy + R) * side + R + patch.x;  // the kernel's index, plus x
            int x = first;
#if defined(__SSE2__)
            // Four pixels a step, the kernel's row read right to left; each sum the same terms.
            const __m128 scale4 = _mm_set1_ps(scale), offset = _mm_set1_ps(patch.offset);
            for (; x + 4 <= last; x += 4) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                __m128 k = _mm_loadu_ps(kernel.data() + (at - x - 3));
                k = _mm_shuffle_ps(k, k, _MM_SHUFFLE(0, 1, 2, 3));
                const __m128 w = _mm_mul_ps(scale4, k);
                const __m128 v = _mm_mul_ps(w, _mm_add_ps(offset, _mm_loadu_ps(rb + i)));
                float* to = acc.data() + 2 * i;
                _mm_storeu_ps(to, _mm_add_ps(_mm_loadu_ps(to), _mm_unpacklo_ps(w, v)));
                _mm_storeu_ps(to + 4, _mm_add_ps(_mm_loadu_ps(to + 4), _mm_unpackhi_ps(w, v)));
            }
#endif
            for (; x < last; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                const float w = scale * kernel[size_t(at - x)];
                acc[2 * i] += w;
                acc[2 * i + 1] += w * (patch.offset + rb[i]);
            }
        }
        poll(status);
    }
    });
    forEachRow(height, [&](int y) {
        int x = 0;
#if defined(__SSE2__)
        // Four pixels a step, each as below: max and min take their operands in the order
        // that gives std::max and std::min's answer for equal and NaN values too.
        for (; x + 4 <= width; x += 4) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const __m128 a0 = _mm_loadu_ps(acc.data() + 2 * i), a1 = _mm_loadu_ps(acc.data() + 2 * i + 4);
            const __m128 Ws = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 V = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
            int32_t c4;
            std::memcpy(&c4, clipped + i, sizeof c4);
            const __m128i zero = _mm_setzero_si128();
            const __m128i cl = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(c4), zero), zero);
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 c = _mm_loadu_ps(gg + i);
            const __m128 est = _mm_div_ps(_mm_add_ps(V, c), _mm_add_ps(Ws, one));
            const __m128 t = _mm_sub_ps(est, _mm_set1_ps(0.5f));
            const __m128 raised = _mm_max_ps(
                _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(est, c), _mm_min_ps(one, _mm_mul_ps(_mm_set1_ps(2.0f), t)))), c);
            // The three tests of the scalar loop in one mask: clipped, some weight, and an
            // estimate above 0.5. Pixels failing one of them keep their bits unchanged.
            const __m128 take = _mm_and_ps(_mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(cl, zero)),
                                                         _mm_cmpgt_ps(Ws, _mm_setzero_ps())),
                                           _mm_cmpgt_ps(t, _mm_setzero_ps()));
            _mm_storeu_ps(gg + i, _mm_or_ps(_mm_and_ps(take, raised), _mm_andnot_ps(take, c)));
        }
#endif
        for (; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const float Ws = acc[2 * i];
            // A patch's circle reaches past its clipped area: green that the sensor did record
            // is kept (rebuilt there, it took a saturated light's glow for white).
            if (!(Ws > 0.0f) || !clipped[i]) continue;
            float& c = gg[i];
            // The green already there joins with weight 1. At the centre of a patch with R = 40
            // its share is 1 / 1601; at the edge the patch weighs about 1600 * 0.0006, close to 1,
            // and the two count about the same.
            const float est = (acc[2 * i + 1] + c) / (Ws + 1.0f);
            // The change fades in over estimates from 0.5 to 1, that is green from 0.25 to 0.5,
            // since gg is doubled. With c = 0.8 and est = 0.9, t is 0.4, the factor 0.8 and the
            // result 0.88.
            const float t = est - 0.5f;
            // A clipped sample says the light was at least that bright, and green demosaiced
            // from clipped samples is no brighter than they were: the rebuilt green only ever
            // rises. Lowered, it turned pastels whose green sat just past the clip level grey
            // (the rim they were measured on being the dark frame round them) and left pink
            // specks in white lamps.
            if (t > 0.0f) c = std::max(c, c + (est - c) * std::min(2.0f * t, 1.0f));
        }
    });
}

// Rebuilds green in place and leaves red and blue alone. A missing image or mask or an empty size
// returns without change.
void restore_green(PixelRGB<float>* image, const RawImageData::_masked_t* mask, int width, int height,
                   const std::shared_ptr<ImageProcessingStatus>& status) {
    if (!image || !mask || width <= 0 || height <= 0) return;
    const size_t n = size_t(width) * size_t(height);
    ManagedBuffer<uint8_t> clipped(n);
    std::atomic<bool> anyClipped = false, anyKnown = false;
    // Each run collects its findings in local flags and touches each shared one at most once.
    // Relaxed order is enough, because they are read only after the loop has finished.
    forEachRun(0, n, [&](size_t first, size_t last) {
        bool someClipped = false, someKnown = false;
        size_t i = first;
#if defined(__SSE2__)
        // Sixteen samples a step: the green bit moved down to 0 or 1.
        for (; i + 16 <= last; i += 16) {
            // Sixteen mask entries per load, so _masked_t must stay one byte wide.
            const __m128i green = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i)),
                                                _mm_set1_epi8(char(RawImageData::kGreenNear)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(clipped.data() + i),
                             _mm_min_epu8(green, _mm_set1_epi8(1)));
            const int known = _mm_movemask_epi8(_mm_cmpeq_epi8(green, _mm_setzero_si128()));
            someKnown |= known != 0;
            someClipped |= known != 0xffff;
        }
#endif
        for (; i < last; ++i) {
            clipped[i] = (mask[i] & RawImageData::kGreenNear) ? 1 : 0;
            (clipped[i] ? someClipped : someKnown) = true;
        }
        if (someClipped) anyClipped.store(true, std::memory_order_relaxed);
        if (someKnown) anyKnown.store(true, std::memory_order_relaxed);
    });
    // Nothing to rebuild, or nothing to rebuild it from: the image stays as it is.
    if (!anyClipped || !anyKnown) return;
    // Green is doubled to be on the scale of red + blue: a neutral pixel of 0.4 gives 0.8 in both,
    // and hence no offset.
    ManagedBuffer<float> rb(n), gg(n);
    forEachRow(height, [&](int y) {
        int x = 0;
        const size_t row = size_t(y) * size_t(width);
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4) {
            const lanes::RGB4 p = lanes::loadRGB4(&image[row + size_t(x)].r);
            _mm_storeu_ps(rb.data() + row + size_t(x), _mm_add_ps(p.r, p.b));
            _mm_storeu_ps(gg.data() + row + size_t(x), _mm_add_ps(p.g, p.g));
        }
#endif
        for (; x < width; ++x) {
            const size_t i = row + size_t(x);
            rb[i] = image[i].r + image[i].b;
            gg[i] = image[i].g + image[i].g;
        }
        poll(status);
    });
    // The patches must be complete before the second call, which changes gg, the source of the
    // measurements.
    const std::list<patch_t> patches = get_patches(rb.data(), gg.data(), clipped.data(), width, height, status);
    apply_patches(patches, rb.data(), gg.data(), clipped.data(), width, height, status);
    forEachRow(height, [&](int y) {
        int x = 0;
        const size_t row = size_t(y) * size_t(width);
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4) {
            lanes::RGB4 p = lanes::loadRGB4(&image[row + size_t(x)].r);
            // Undoes the doubling. Both steps are exact in binary floating point short of
            // overflow, so green that apply_patches did not touch comes back as it was.
            p.g = _mm_mul_ps(_mm_loadu_ps(gg.data() + row + size_t(x)), _mm_set1_ps(0.5f));
            lanes::storeRGB4(&image[row + size_t(x)].r, p);
        }
#endif
        for (; x < width; ++x) {
            const size_t i = row + size_t(x);
            image[i].g = gg[i] * 0.5f;
        }
        poll(status);
    });
}

}  // namespace

void RawImageData::restoreGreen(PixelRGB<float>* image, const _masked_t* mask, int width, int height,
                                const std::shared_ptr<ImageProcessingStatus>& status) {
    restore_green(image, mask, width, height, status);
}

// Uses this object's own clip mask and size, so image must hold width * height pixels. Without a
// mask nothing changes.
void RawImageData::highlightsRecovery(PixelRGB<float>* image) {
    restore_green(image, clipMask.get(), width, height, status);
}

}  // namespace vexa
