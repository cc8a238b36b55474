/*
 * Denoises planar float images with NL-Bayes: similar small patches are gathered into a group, the
 * group's covariance gives a linear filter, and the filtered patches are averaged where they
 * overlap. streamNlBayes drives one picture: for each reference pixel still set in its mask it
 * runs the search, then either the flat-area mean or the Bayes estimate, and it hands out rows
 * once they are final. runNlBayes and vexa::nlb cut the picture into eight bordered parts, run the
 * pass on each apart and keep the inner blocks. Groups are stored component by component, with the
 * number of patches found as the stride.
 */
#include <vexa/noise/NlBayes.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include <vexa/core/ChannelSteps.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>

// Takes only the channel count from `size`, so values set up for the whole picture also hold for
// the parts cut from it. `sigma` has to be on the scale of the pixel values themselves, because
// the thresholds below compare the two.
void initializeNlbParameters(nlbParams& params, float sigma, const ImageSize& size, bool flatArea, bool verbose) {
    params.sigma = sigma;
    params.patchSize = 3;
    // The search window must hold at least this many candidates, as the partial sort ranks that
    // many: 18 of the 9 by 9 = 81 here.
    params.similarPatchCount = 18;
    // Odd, so that the window centres on the reference pixel: four candidates on either side of
    // it.
    params.searchWindowSize = 9;
    // Larger than the search window: references start nine pixels inside a part's edge, so a
    // border of 13 leaves four rows and columns of references (9 to 12) outside the block that is
    // kept.
    params.boundary = 13;
    params.referenceStep = 1;
    params.homogeneousAreaTest = flatArea;
    params.gamma = 1.05f;
    if (size.channels == 1)
        params.beta = sigma < 15.f ? 1.1f : (sigma < 70.f ? 1.0f : 0.9f);
    else
        params.beta = sigma < 50.f ? 1.2f : 1.0f;
    // A bound on a squared distance summed over a whole patch, hence the factor for channels. With
    // three channels it is 432 over 27 values, a mean squared difference of 16, or about 4 levels
    // a value.
    params.tau = 144.f * float(size.channels);
    params.maskNeighbours = true;
    params.verbose = verbose;
}

// Orders by distance alone, so candidates at equal distance may come out in either order. The
// distances must not be NaN, which would break the ordering the sort relies on.
bool comparaisonFirst(const std::pair<float, unsigned>& a, const std::pair<float, unsigned>& b) {
    return a.first < b.first;
}

// A NaN fails both tests and is returned unchanged.
float clip(float x, float lo, float hi) { return x < lo ? lo : (hi < x ? hi : x); }

// Ranks the candidates by their distance in `basic`, then copies the chosen patches from both
// images. `ij` and the indices written are top-left corners of patches. The caller keeps `ij` far
// enough inside for the window and the patches to stay in the plane, and sizes `index` and the
// groups for a full window of W * W patches.
unsigned estimateSimilarPatchesStep2(const std::vector<float>& noisy, const std::vector<float>& basic,
                                     std::vector<float>& groupNoisy, std::vector<float>& groupBasic,
                                     std::vector<unsigned>& index, unsigned ij, const ImageSize& size,
                                     const nlbParams& params) {
    const unsigned s = params.patchSize, W = params.searchWindowSize, w = size.width, P = size.pixelCount;
    const unsigned C = size.channels, k = params.similarPatchCount;
    // The top-left candidate: with W = 9 this is ij - 4 * w - 4, four rows up and four columns
    // left. The arithmetic is unsigned, so a reference nearer the edge would wrap.
    const unsigned start = ij - (W - 1) * (w + 1) / 2;
    // Kept per thread: the search runs once for every reference pixel.
    thread_local std::vector<std::pair<float, unsigned>> distance;
    distance.resize(W * W);
    // A row of candidates at once, each distance summed in the same order as alone: the row's
    // sums run side by side instead of one long chain of dependent additions.
    constexpr unsigned kRow = 32;
    float row[kRow];
    // This loop and the fallback further down have opposite conditions on W, so exactly one of
    // them fills `distance`; windows wider than the row buffer take the fallback.
    for (unsigned i = 0; i < W && W <= kRow; i++) {
        const unsigned first = start + i * w;
        std::fill(row, row + W, 0.f);
        for (unsigned c = 0; c < C; c++)
            for (unsigned p = 0; p < s; p++)
                for (unsigned q = 0; q < s; q++) {
                    const float ref = basic[c * P + ij + p * w + q];
                    const float* candidate = basic.data() + c * P + first + p * w + q;
                    for (unsigned j = 0; j < W; j++) {
                        const float v = ref - candidate[j];
                        row[j] += v * v;
                    }
                }
        for (unsigned j = 0; j < W; j++) distance[i * W + j] = {row[j], first + j};
    }
    for (unsigned i = 0; i < W && W > kRow; i++)
        for (unsigned j = 0; j < W; j++) {
            const unsigned u = start + i * w + j;
            float d = 0.f;
            for (unsigned c = 0; c < C; c++)
                for (unsigned p = 0; p < s; p++)
                    for (unsigned q = 0; q < s; q++) {
                        const float v = basic[c * P + ij + p * w + q] - basic[c * P + u + p * w + q];
                        d += v * v;
                    }
            distance[i * W + j] = {d, u};
        }
    std::partial_sort(distance.begin(), distance.begin() + k, distance.end(), comparaisonFirst);
    // The larger of the two bounds wins. If the 18th distance is 300, the bound is 432 and every
    // candidate below it joins, perhaps far more than 18. If it is 500, the strict test below
    // admits those under 500, at most 17. The reference itself, at distance 0, is in the group
    // either way while tau is positive.
    const float threshold = std::max(params.tau, distance[k - 1].first);
    unsigned n = 0;
    // Scans the full list and not just the sorted head: the entries after the first k are
    // unordered, yet some may still lie below tau.
    for (const auto& e : distance)
        if (e.first < threshold) index[n++] = e.second;
    for (unsigned c = 0, i = 0; c < C; c++)
        for (unsigned p = 0; p < s; p++)
            for (unsigned q = 0; q < s; q++, i++)
                for (unsigned t = 0; t < n; t++) {
                    const unsigned at = c * P + index[t] + p * w + q;
                    // The stride is n, the count just found, and not the window's capacity. Later
                    // steps must be given the same n to find a component's row at i * n.
                    groupNoisy[i * n + t] = noisy[at];
                    groupBasic[i * n + t] = basic[at];
                }
    return n;
}

// Returns a variance, not its square root: the unbiased variance of each channel's samples,
// averaged over the channels. For one channel holding 1 and 3, the sum is 4 and the squares 10, so
// the result is (10 - 16 / 2) / 1 = 2. It needs at least two samples a channel, since it divides
// by m - 1.
float computeStdDeviation(const std::vector<float>& group, unsigned sP2, unsigned nSimP, unsigned channels) {
    const unsigned m = sP2 * nSimP;
    float total = 0.f;
    for (unsigned c = 0; c < channels; c++) {
        float sum = 0.f, squares = 0.f;
        for (unsigned i = 0; i < m; i++) {
            const float v = group[c * m + i];
            sum += v;
            squares += v * v;
        }
        total += (squares - sum * sum / float(m)) / float(m - 1);
    }
    return total / float(channels);
}

// Judges flatness on the noisy group but writes the mean of the basic group, one mean a channel. A
// return of 1 tells the caller that `groupBasic` already holds the final estimate and the Bayes
// step is to be skipped; on 0 the group is untouched.
unsigned computeHomogeneousAreaStep2(const std::vector<float>& groupNoisy, std::vector<float>& groupBasic,
                                     unsigned sP, unsigned nSimP, float threshold, const ImageSize& size) {
    const unsigned C = size.channels, m = sP * sP * nSimP;
    if (C == 0 || m == 0) return 0;
    // Variance is compared with variance: the caller passes sigma * sigma * gamma, for example 105
    // for a sigma of 10. Written as a negated test so that a NaN variance counts as not flat.
    if (!(computeStdDeviation(groupNoisy, sP * sP, nSimP, C) < threshold)) return 0;
    for (unsigned c = 0; c < C; c++) {
        float sum = 0.f;
        for (unsigned i = 0; i < m; i++) sum += groupBasic[c * m + i];
        const float mean = sum * (1.f / float(m));
        std::fill(groupBasic.begin() + c * m, groupBasic.begin() + (c + 1) * m, mean);
    }
    return 1;
}

// Subtracts from each component its mean over the patches and overwrites `mean` with those values,
// so a second call with the same `mean` discards the first call's result.
void centerData(std::vector<float>& group, std::vector<float>& mean, unsigned rows, unsigned cols) {
    // rows: patches n, cols: components d (component-major storage)
    const unsigned n = rows, d = cols;
    for (unsigned i = 0; i < d; i++) {
        if (n == 0) {
            mean[i] = 0.f;
            continue;
        }
        float sum = 0.f;
        for (unsigned t = 0; t < n; t++) sum += group[i * n + t];
        mean[i] = sum / float(n);
        for (unsigned t = 0; t < n; t++) group[i * n + t] -= mean[i];
    }
}

// Expects data already centred by centerData, since no mean is subtracted here. It divides by n,
// not n - 1, and computes the lower triangle only, mirroring each entry so that both halves are
// filled.
void covarianceMatrix(const std::vector<float>& group, std::vector<float>& cov, unsigned rows, unsigned cols) {
    const unsigned n = rows, d = cols;
    if (n == 0) {
        std::fill(cov.begin(), cov.begin() + d * d, 0.f);
        return;
    }
    const float norm = 1.f / float(n);
    for (unsigned i = 0; i < d; i++) {
        const float* gi = group.data() + i * n;
        unsigned j = 0;
        // Four entries at once, each summed in its own order: independent chains, same sums.
        for (; j + 4 <= i + 1; j += 4) {
            const float *g0 = group.data() + j * n, *g1 = g0 + n, *g2 = g1 + n, *g3 = g2 + n;
            float s0 = 0.f, s1 = 0.f, s2 = 0.f, s3 = 0.f;
            for (unsigned t = 0; t < n; t++) {
                const float x = gi[t];
                s0 += x * g0[t];
                s1 += x * g1[t];
                s2 += x * g2[t];
                s3 += x * g3[t];
            }
            cov[i * d + j] = cov[j * d + i] = s0 * norm;
            cov[i * d + j + 1] = cov[(j + 1) * d + i] = s1 * norm;
            cov[i * d + j + 2] = cov[(j + 2) * d + i] = s2 * norm;
            cov[i * d + j + 3] = cov[(j + 3) * d + i] = s3 * norm;
        }
        for (; j <= i; j++) {
            float sum = 0.f;
            for (unsigned t = 0; t < n; t++) sum += gi[t] * group[j * n + t];
            cov[i * d + j] = cov[j * d + i] = sum * norm;
        }
    }
}

// Multiplies an m by h matrix by an h by l one, all row-major. `out` must be a different vector
// from `a` and `b`: its rows are zeroed before the inputs are read, and the pointers are declared
// not to overlap.
void productMatrix(std::vector<float>& out, const std::vector<float>& a, const std::vector<float>& b, unsigned m,
                   unsigned h, unsigned l) {
    // Row by row: each output sums its h products in the same order as a dot product would,
    // while a whole row of outputs is added to at once.
    for (unsigned r = 0; r < m; r++) {
        float* __restrict o = out.data() + size_t(r) * l;
        std::fill(o, o + l, 0.f);
        for (unsigned t = 0; t < h; t++) {
            const float x = a[r * h + t];
            const float* __restrict bt = b.data() + size_t(t) * l;
            for (unsigned j = 0; j < l; j++) o[j] += x * bt[j];
        }
    }
}

void transposeMatrix(std::vector<float>& m, unsigned order) {
    for (unsigned i = 0; i < order; i++)
        for (unsigned j = i + 1; j < order; j++) std::swap(m[i * order + j], m[j * order + i]);
}

// Inverts a symmetric positive definite matrix in place in three stages: the Cholesky factor L,
// the inverse X of its transpose, then X * X^T, which is the inverse of L * L^T. For the 1 by 1
// matrix 4 the stages give 2, 0.5 and 0.25. Returns 0 on success; on 1 the matrix is partly
// overwritten and no longer usable.
int inverseMatrix(std::vector<float>& M, unsigned m) {
    // Cholesky: L in the lower triangle and on the diagonal.
    for (unsigned j = 0; j < m; j++) {
        float diag = M[j * m + j];
        for (unsigned i = 0; i < j; i++) diag -= M[j * m + i] * M[j * m + i];
        // A zero, negative or NaN pivot means the matrix is not positive definite. The negated
        // test catches NaN, which `diag <= 0` would let through to the square root.
        if (!(diag > 0.f)) return 1;
        const float l = std::sqrt(diag);
        M[j * m + j] = l;
        const float* lj = M.data() + j * m;
        unsigned r = j + 1;
        // Four rows at once, each in its own order: the rows of one column do not read each other.
        for (; r + 4 <= m; r += 4) {
            float* x0 = M.data() + r * m;
            float *x1 = x0 + m, *x2 = x1 + m, *x3 = x2 + m;
            float v0 = x0[j], v1 = x1[j], v2 = x2[j], v3 = x3[j];
            for (unsigned i = 0; i < j; i++) {
                const float x = lj[i];
                v0 -= x * x0[i];
                v1 -= x * x1[i];
                v2 -= x * x2[i];
                v3 -= x * x3[i];
            }
            x0[j] = v0 / l;
            x1[j] = v1 / l;
            x2[j] = v2 / l;
            x3[j] = v3 / l;
        }
        for (; r < m; r++) {
            float v = M[r * m + j];
            for (unsigned i = 0; i < j; i++) v -= M[j * m + i] * M[r * m + i];
            M[r * m + j] = v / l;
        }
    }
    // Moves L into the upper triangle as its transpose. What lands below the diagonal is left over
    // from the input; the next stage does not read it and the last one overwrites it.
    transposeMatrix(M, m);
    // Invert the upper triangular factor in place.
    for (unsigned j = 0; j < m; j++) {
        // Columns go left to right: the sums for column j use the rows of the columns before it,
        // already inverted, together with column j's own entries, still those of the factor.
        M[j * m + j] = 1.f / M[j * m + j];
        const float xjj = M[j * m + j];
        unsigned i = 0;
        // Four rows at once: row i reads column j only below itself, where the rows after it
        // have not written yet, so each sum sees what it saw alone and keeps its order.
        for (; i + 4 <= j; i += 4) {
            const float *r0 = M.data() + i * m, *r1 = r0 + m, *r2 = r1 + m, *r3 = r2 + m;
            // Reads column j as it stands now, so the four results may be stored only after all
            // four sums are complete.
            auto c = [&](unsigned t) { return M[t * m + j]; };
            float s0 = 0.f, s1 = 0.f, s2 = 0.f;
            // The sums start one column apart because the factor is triangular: row i begins at t
            // = i, row i + 1 at t = i + 1, and so on. These six products cover the staggered
            // start, after which all four rows share one loop.
            s0 += r0[i] * c(i);
            s0 += r0[i + 1] * c(i + 1);
            s1 += r1[i + 1] * c(i + 1);
            s0 += r0[i + 2] * c(i + 2);
            s1 += r1[i + 2] * c(i + 2);
            s2 += r2[i + 2] * c(i + 2);
            float s3 = 0.f;
            for (unsigned t = i + 3; t < j; t++) {
                const float x = c(t);
                s0 += r0[t] * x;
                s1 += r1[t] * x;
                s2 += r2[t] * x;
                s3 += r3[t] * x;
            }
            M[i * m + j] = -s0 * xjj;
            M[(i + 1) * m + j] = -s1 * xjj;
            M[(i + 2) * m + j] = -s2 * xjj;
            M[(i + 3) * m + j] = -s3 * xjj;
        }
        // i must go upwards: row i reads column j at rows i and below, and those must still hold
        // the factor's values and not inverted ones.
        for (; i < j; i++) {
            float sum = 0.f;
            for (unsigned t = i; t < j; t++) sum += M[i * m + t] * M[t * m + j];
            M[i * m + j] = -sum * xjj;
        }
    }
    // X * X^T, filling both triangles; row i reads only columns >= i of rows i and r <= i, and
    // the entries of one i are written only after all of theirs are read, four at a time.
    for (unsigned i = 0; i < m; i++) {
        const float* xi = M.data() + i * m;
        unsigned r = 0;
        for (; r + 4 <= i + 1; r += 4) {
            const float *x0 = M.data() + r * m, *x1 = x0 + m, *x2 = x1 + m, *x3 = x2 + m;
            float z0 = 0.f, z1 = 0.f, z2 = 0.f, z3 = 0.f;
            for (unsigned t = i; t < m; t++) {
                const float x = xi[t];
                z0 += x * x0[t];
                z1 += x * x1[t];
                z2 += x * x2[t];
                z3 += x * x3[t];
            }
            // The results are held back until all four sums are done, because the last of the four
            // may be row i itself, whose diagonal entry every one of these sums reads.
            const float z[4] = {z0, z1, z2, z3};
            for (unsigned k = 0; k < 4; k++) {
                M[(r + k) * m + i] = z[k];
                M[i * m + r + k] = z[k];
            }
        }
        // r ends at i, so the diagonal entry, which the sums for the earlier r need, is replaced
        // last.
        for (; r <= i; r++) {
            float z = 0.f;
            for (unsigned t = i; t < m; t++) z += M[i * m + t] * M[r * m + t];
            M[r * m + i] = z;
            M[i * m + r] = z;
        }
    }
    return 0;
}

// Replaces `groupBasic` with the filtered patches. With covariance S of the basic group, the
// centred noisy data x become x - v * (S + v * I)^-1 * x. In one dimension with S = 3v, that keeps
// 1 - 1/4 = 0.75 of the deviation from the mean; a component with little variance compared to v is
// pulled almost wholly to the mean.
void computeBayesEstimateStep2(std::vector<float>& groupNoisy, std::vector<float>& groupBasic, matParams& mat,
                               unsigned& nInverseFailed, const ImageSize& size, nlbParams params, unsigned nSimP) {
    const unsigned d = params.patchSize * params.patchSize * size.channels, n = nSimP;
    const float v = params.beta * params.sigma * params.sigma;
    // The basic group comes first on purpose of the shared `groupMean`: the second call overwrites
    // it, and the noisy group's mean is what gets added back at the end.
    centerData(groupBasic, mat.groupMean, n, d);
    centerData(groupNoisy, mat.groupMean, n, d);
    covarianceMatrix(groupBasic, mat.covariance, n, d);
    // Without this term the matrix would often be singular: 17 centred patches span at most 16
    // dimensions, while three channels give 27 components. With sigma at 0 nothing is added and
    // the inversion may fail.
    for (unsigned i = 0; i < d; i++) mat.covariance[i * d + i] += v;
    if (inverseMatrix(mat.covariance, d) == 0) {
        // Overwrites the centred basic group, which is no longer needed now that its covariance
        // has been taken.
        productMatrix(groupBasic, mat.covariance, groupNoisy, d, d, n);
        for (unsigned i = 0; i < d * n; i++) groupBasic[i] = groupNoisy[i] - v * groupBasic[i];
    } else {
        // `groupBasic` still holds the centred basic patches here, so after the loop below the
        // estimate is the basic detail around the noisy mean.
        nInverseFailed++;
    }
    for (unsigned i = 0; i < d; i++)
        for (unsigned t = 0; t < n; t++) groupBasic[i * n + t] += mat.groupMean[i];
}

namespace {

// A pixel whose patch has been aggregated (and, when asked, its four neighbours) is not taken as
// a reference again.
void markAggregated(std::vector<bool>& mask, unsigned u, unsigned w, const nlbParams& params) {
    // `u` needs a neighbour on all four sides. References start nine rows and columns in and the
    // window reaches back four, so the smallest row or column marked from is five.
    mask[u] = false;
    if (params.maskNeighbours) {
        mask[u - w] = false;
        mask[u + w] = false;
        mask[u - 1] = false;
        mask[u + 1] = false;
    }
}

}  // namespace

// Adds the patches of one group into picture-sized planes; streamNlBayes makes the same sums in a
// ring of rows. `out` and `weight` must start at zero, and computeWeightedAggregation then turns
// the sums into averages.
void computeAggregationStep2(std::vector<float>& out, std::vector<float>& weight, std::vector<bool>& mask,
                             const std::vector<float>& group, const std::vector<unsigned>& index,
                             const ImageSize& size, const nlbParams& params, unsigned nSimP) {
    const unsigned s = params.patchSize, w = size.width, P = size.pixelCount, C = size.channels, n = nSimP;
    for (unsigned t = 0; t < n; t++) {
        const unsigned u = index[t];
        for (unsigned c = 0, i = 0; c < C; c++)
            for (unsigned p = 0; p < s; p++)
                for (unsigned q = 0; q < s; q++, i++) {
                    const unsigned at = c * P + u + p * w + q;
                    out[at] += group[i * n + t];
                    // One count a pixel serves all channels, since a patch covers the same pixels
                    // in each of them.
                    if (c == 0) weight[u + p * w + q] += 1.f;
                }
        markAggregated(mask, u, w, params);
    }
}

void computeWeightedAggregation(const std::vector<float>&, const std::vector<float>& basic, std::vector<float>& out,
                                const std::vector<float>& weight, const nlbParams&, const ImageSize& size) {
    const unsigned P = size.pixelCount;
    for (unsigned c = 0; c < size.channels; c++)
        for (unsigned k = 0; k < P; k++) {
            const unsigned i = c * P + k;
            // A pixel that no patch reached has weight 0 and takes the basic value, which also
            // avoids dividing by zero.
            out[i] = weight[k] > 0.f ? out[i] / weight[k] : basic[i];
        }
}

namespace {

// The NL-Bayes pass over one picture, its estimate summed into a ring of rows rather than a
// picture-sized plane: a reference pixel's group lies within half the search window above it and
// half the window plus a patch below it, so a row is final once the references have moved that
// far past it, and `emit`(row, values) then gets it (the channels one after another, the
// row's width each). The sums run in the order of a whole-plane pass: the same values.
template <typename Emit>
void streamNlBayes(const std::vector<float>& noisy, const std::vector<float>& basic, const ImageSize& size,
                   const nlbParams& params, Emit&& emit) {
    const unsigned s = params.patchSize, W = params.searchWindowSize, C = size.channels, w = size.width;
    const unsigned P = size.pixelCount, d = s * s * C;
    const float threshold = params.sigma * params.sigma * params.gamma;
    // Rows a group can touch around its reference: with W = 9 and s = 3, four above and 4 + 2 = 6
    // below. That is 11 live rows, and the ring rounds up to 16, a power of two, so that a row's
    // slot is found with a bit mask.
    const unsigned above = (W - 1) / 2, below = (W - 1) / 2 + s - 1;
    unsigned ring = 1;
    while (ring < above + below + 1) ring <<= 1;
    const size_t plane = size_t(ring) * w;
    std::vector<float> sum(size_t(C) * plane, 0.f), weight(plane, 0.f), row(size_t(C) * w);
    std::vector<float> groupNoisy(W * W * d, 0.f), groupBasic(W * W * d, 0.f);
    std::vector<unsigned> index(W * W, 0);
    matParams mat{std::vector<float>(d, 0.f), std::vector<float>(d * d, 0.f)};
    std::vector<bool> mask(P, false);
    unsigned nInverseFailed = 0;
    // A picture no larger than twice the window in either direction gets no references; every row
    // is then emitted as a copy of `basic`. The comparison also keeps the unsigned bounds below
    // from wrapping.
    if (size.width > 2 * W && size.height > 2 * W)
        for (unsigned y = W; y < size.height - W; y++)
            for (unsigned x = W; x < size.width - W; x++) mask[y * size.width + x] = true;

    unsigned done = 0;
    // Emits the rows before `upTo` that are still pending, in order, and clears their slots for
    // the rows that will reuse them. `row` is overwritten for the next one, so `emit` must copy
    // what it wants to keep.
    auto finish = [&](unsigned upTo) {
        for (; done < upTo; ++done) {
            const size_t slot = size_t(done & (ring - 1)) * w, first = size_t(done) * w;
            for (unsigned c = 0; c < C; c++)
                for (unsigned x = 0; x < w; x++) {
                    float& total = sum[c * plane + slot + x];
                    const float count = weight[slot + x];
                    row[size_t(c) * w + x] = count > 0.f ? total / count : basic[c * P + first + x];
                    total = 0.f;
                }
            std::fill(weight.begin() + std::ptrdiff_t(slot), weight.begin() + std::ptrdiff_t(slot + w), 0.f);
            emit(done, row.data());
        }
    };
    const unsigned step = std::max(params.referenceStep, 1u);
    for (unsigned ij = 0; ij < size.pixelCount; ij += step) {
        if (!mask[ij]) continue;
        const unsigned y = ij / w;
        // Must come before the group is added, so that reused slots are already empty. At y = 20,
        // rows up to 15 go out and rows 16 to 26 stay live; row 26 takes slot 10, which row 10
        // left earlier.
        if (y > above) finish(y - above);
        const unsigned n = estimateSimilarPatchesStep2(noisy, basic, groupNoisy, groupBasic, index, ij, size, params);
        const bool flat = params.homogeneousAreaTest &&
                          computeHomogeneousAreaStep2(groupNoisy, groupBasic, s, n, threshold, size) == 1;
        if (!flat) computeBayesEstimateStep2(groupNoisy, groupBasic, mat, nInverseFailed, size, params, n);
        for (unsigned t = 0; t < n; t++) {
            const unsigned u = index[t], ur = u / w, uc = u % w;
            for (unsigned c = 0, i = 0; c < C; c++)
                for (unsigned p = 0; p < s; p++) {
                    // Only the row wraps round the ring; the column is that of the picture.
                    const size_t at = size_t((ur + p) & (ring - 1)) * w + uc;
                    for (unsigned q = 0; q < s; q++, i++) {
                        sum[c * plane + at + q] += groupBasic[i * n + t];
                        if (c == 0) weight[at + q] += 1.f;
                    }
                }
            markAggregated(mask, u, w, params);
        }
    }
    // Flushes the rows still in the ring and those below the last reference, which fall back to
    // `basic`.
    finish(size.height);
    if (nInverseFailed > 0 && params.verbose) zaze::cout << "nInverseFailed = " << nInverseFailed << std::endl;
}

}  // namespace

void processNlBayes(const std::vector<float>& noisy, const std::vector<float>& basic, std::vector<float>& out,
                    const ImageSize& size, const nlbParams& params) {
    out.assign(size.valueCount, 0.f);
    const size_t P = size.pixelCount, w = size.width;
    streamNlBayes(noisy, basic, size, params, [&](unsigned y, const float* values) {
        for (unsigned c = 0; c < size.channels; c++)
            std::copy(values + c * w, values + (c + 1) * w, out.begin() + std::ptrdiff_t(c * P + y * w));
    });
}

// Splits n into a grid using its smallest divisor above 1, with at least as many columns as rows.
// 8 gives 4 columns by 2 rows; a prime such as 7 gives 7 by 1. The search ends at n itself at the
// latest.
void determineFactor(unsigned n, unsigned& columns, unsigned& rows) {
    if (n <= 1) {
        columns = rows = 1;
        return;
    }
    unsigned d = 2;
    while (n % d != 0) d++;
    columns = n / d;
    rows = d;
    if (d > n / d) std::swap(columns, rows);
}

// Extends the image to the right and downwards only, its top-left corner staying in place. Returns
// 1, without touching `larger`, if the target is smaller than the image or needs more than one
// reflection.
int addBoundary(const std::vector<float>& im, std::vector<float>& larger, const ImageSize& size,
                const ImageSize& largerSize) {
    if (largerSize.height < size.height || largerSize.width < size.width) {
        zaze::cout << "o_imSym must be greater than i_im!!!" << std::endl;
        return 1;
    }
    const unsigned w = size.width, h = size.height, W = largerSize.width, H = largerSize.height;
    // One reflection about each edge: more than the image's own width or height cannot be filled.
    if (W > 2 * w || H > 2 * h) return 1;
    if (larger.size() != size_t(size.channels) * W * H) larger.resize(size_t(size.channels) * W * H);
    for (unsigned c = 0; c < size.channels; c++) {
        const float* src = im.data() + size_t(c) * w * h;
        float* dst = larger.data() + size_t(c) * W * H;
        for (unsigned y = 0; y < h; y++) {
            std::copy(src + size_t(y) * w, src + size_t(y) * w + w, dst + size_t(y) * W);
            // The edge pixel is repeated: for a width of 10, column 10 copies column 9 and column
            // 11 copies column 8.
            for (unsigned x = w; x < W; x++) dst[size_t(y) * W + x] = dst[size_t(y) * W + 2 * w - x - 1];
        }
        // Runs after the rows have been widened, so copying whole rows of W also fills the bottom
        // right corner.
        for (unsigned y = h; y < H; y++)
            for (unsigned x = 0; x < W; x++) dst[size_t(y) * W + x] = dst[size_t(2 * h - y - 1) * W + x];
    }
    return 0;
}

int removeBoundary(std::vector<float>& smaller, const std::vector<float>& larger, const ImageSize& size,
                   const ImageSize& largerSize) {
    if (largerSize.height < size.height || largerSize.width < size.width) {
        zaze::cout << "i_imSym must be greater than o_im!!!" << std::endl;
        return 1;
    }
    if (smaller.size() != size.valueCount) smaller.resize(size.valueCount);
    const size_t W = largerSize.width, planeL = W * largerSize.height;
    for (unsigned c = 0; c < size.channels; c++)
        for (unsigned y = 0; y < size.height; y++)
            for (unsigned x = 0; x < size.width; x++)
                smaller[size_t(c) * size.pixelCount + size_t(y) * size.width + x] = larger[c * planeL + y * W + x];
    return 0;
}

// Forward, adds a mirrored border of b pixels on all sides; otherwise it cuts that border off.
// `size` is the size without the border in both directions. The cut does not resize `out`, which
// must already hold the result.
void symetrizeImage(const std::vector<float>& in, std::vector<float>& out, ImageSize size, unsigned b, bool forward) {
    const size_t w = size.width, h = size.height, W = w + 2 * b, H = h + 2 * b;
    if (!forward) {
        for (unsigned c = 0; c < size.channels; c++)
            for (size_t y = 0; y < h; y++)
                for (size_t x = 0; x < w; x++) out[c * w * h + y * w + x] = in[c * W * H + (y + b) * W + x + b];
        return;
    }
    if (out.size() != size.channels * W * H) out.resize(size.channels * W * H);
    if (w < b || h < b) return;  // one reflection cannot fill the border; callers refuse such sizes
    for (unsigned c = 0; c < size.channels; c++) {
        const float* src = in.data() + c * w * h;
        float* dst = out.data() + c * W * H;
        for (size_t y = 0; y < h; y++) std::copy(src + y * w, src + y * w + w, dst + (y + b) * W + b);
        // With b = 13, row 12 copies row 13 and row 0 copies row 25, which is why the image must
        // be at least b rows high. Only the inner columns are filled here; the sides follow for
        // all rows, corners included.
        for (size_t y = 0; y < b; y++)
            for (size_t x = b; x < b + w; x++) dst[y * W + x] = dst[(2 * b - 1 - y) * W + x];
        for (size_t y = b + h; y < H; y++)
            for (size_t x = b; x < b + w; x++) dst[y * W + x] = dst[(2 * (b + h) - 1 - y) * W + x];
        for (size_t y = 0; y < H; y++) {
            for (size_t x = 0; x < b; x++) dst[y * W + x] = dst[y * W + 2 * b - 1 - x];
            for (size_t x = b + w; x < W; x++) dst[y * W + x] = dst[y * W + 2 * (b + w) - 1 - x];
        }
    }
}

// Cuts the image into `count` equal parts that each carry a border of b pixels, so neighbouring
// parts overlap by 2 * b. Blocks are rounded up: a width of 101 over 4 columns gives blocks of 26
// and an extended width of 104. Returns 1 if the extension or the border cannot be filled by one
// reflection.
int subDivide(const std::vector<float>& im, std::vector<std::vector<float>>& parts, const ImageSize& size,
              ImageSize& partSize, unsigned b, unsigned count) {
    unsigned C, R;
    determineFactor(count, C, R);
    const unsigned W = unsigned(std::ceil(float(size.width) / float(C)));
    const unsigned H = unsigned(std::ceil(float(size.height) / float(R)));
    ImageSize ext{C * W, R * H, size.channels, C * W * R * H, C * W * R * H * size.channels};
    std::vector<float> extended;
    if (addBoundary(im, extended, size, ext) != 0) return 1;
    if (ext.width < b || ext.height < b) return 1;
    std::vector<float> bordered;
    symetrizeImage(extended, bordered, ext, b, true);
    std::vector<float>().swap(extended);  // the parts are cut from the bordered copy alone
    const unsigned BW = ext.width + 2 * b, BH = ext.height + 2 * b;
    partSize.width = W + 2 * b;
    partSize.height = H + 2 * b;
    partSize.channels = size.channels;
    partSize.pixelCount = partSize.width * partSize.height;
    partSize.valueCount = partSize.pixelCount * partSize.channels;
    parts.resize(count);
    for (unsigned p = 0; p < R; p++)
        for (unsigned q = 0; q < C; q++) {
            std::vector<float>& part = parts[p * C + q];
            part.resize(partSize.valueCount);
            for (unsigned c = 0; c < size.channels; c++)
                for (unsigned y = 0; y < partSize.height; y++) {
                    // The part's block starts b pixels inside the bordered picture, so starting at
                    // q * W and p * H, without adding b, takes in the border to the left and
                    // above.
                    const float* row = bordered.data() + size_t(c) * BW * BH + size_t(p * H + y) * BW + q * W;
                    std::copy(row, row + partSize.width,
                              part.data() + size_t(c) * partSize.pixelCount + size_t(y) * partSize.width);
                }
        }
    return 0;
}

// The reverse of subDivide. The grid is worked out again from the number of parts, so `parts` must
// have the same count and order, and `b` must be the border used for the cut.
int subBuild(std::vector<float>& out, const std::vector<std::vector<float>>& parts, const ImageSize& size,
             const ImageSize& partSize, unsigned b) {
    unsigned C, R;
    determineFactor(unsigned(parts.size()), C, R);
    const unsigned W = partSize.width - 2 * b, H = partSize.height - 2 * b;
    const size_t AW = size_t(C) * W, AH = size_t(R) * H;
    if (AH < size.height || AW < size.width) {
        zaze::cout << "i_imSym must be greater than o_im!!!" << std::endl;
        return 1;
    }
    // Each part's inner block straight into the output, cut to the image's size: the same values
    // as assembling all blocks and removing the extension, without the assembled copy.
    if (out.size() != size.valueCount) out.resize(size.valueCount);
    for (unsigned p = 0; p < R; p++)
        for (unsigned q = 0; q < C; q++) {
            const std::vector<float>& part = parts[p * C + q];
            for (unsigned c = 0; c < size.channels; c++)
                for (unsigned i = 0; i < H && p * H + i < size.height; i++)
                    for (unsigned j = 0; j < W && q * W + j < size.width; j++)
                        out[size_t(c) * size.pixelCount + size_t(p * H + i) * size.width + q * W + j] =
                            part[size_t(c) * partSize.pixelCount + size_t(b + i) * partSize.width + b + j];
        }
    return 0;
}

// Rotates the channels into a mean-like one and differences. The rows are orthonormal up to
// rounding, so equal independent noise keeps its sigma in each channel, and the inverse is the
// transpose. A grey of 100, 100, 100 becomes about 173.2, 0, 0 and returns to 100 each. Images
// without 3 or 4 channels are left as they are.
void transformColorSpace(std::vector<float>& im, ImageSize size, bool forward) {
    const unsigned C = size.channels, P = size.pixelCount;
    if (C != 3 && C != 4) return;
    const float a = 0.57735026f, b = 0.70710677f;
    std::vector<float> t(im.size());
    for (unsigned k = 0; k < P; k++) {
        if (C == 3) {
            const float x0 = im[k], x1 = im[k + P], x2 = im[k + 2 * P];
            if (forward) {
                t[k] = (x0 + x1 + x2) * a;
                t[k + P] = (x0 - x2) * b;
                t[k + 2 * P] = (0.25f * (x0 + x2) - 0.5f * x1) * 1.6329931f;
            } else {
                t[k] = a * x0 + b * x1 + 0.40824828f * x2;
                t[k + P] = a * x0 - 0.81649655f * x2;
                t[k + 2 * P] = a * x0 - b * x1 + 0.40824828f * x2;
            }
        } else {
            const float x0 = im[k], x1 = im[k + P], x2 = im[k + 2 * P], x3 = im[k + 3 * P];
            if (forward) {
                t[k] = 0.5f * (x0 + x1 + x2 + x3);
                t[k + P] = b * (x1 - x2);
                t[k + 2 * P] = 0.5f * (x1 + x2 - x0 - x3);
                t[k + 3 * P] = b * (x3 - x0);
            } else {
                t[k] = 0.5f * (x0 - x2) - b * x3;
                t[k + P] = 0.5f * (x0 + x2) + b * x1;
                t[k + 2 * P] = 0.5f * (x0 + x2) - b * x1;
                t[k + 3 * P] = 0.5f * (x0 - x2) + b * x3;
            }
        }
    }
    im.swap(t);
}

// The second image is ignored: the noisy parts serve as their own basic estimate. `out` must not
// be the same vector as `noisy`, since it is emptied first. Returns 1 if the image cannot be cut
// or joined. `sigma` is used as given, on the scale of the pixel values.
int runNlBayes(const std::vector<float>& noisy, const std::vector<float>&, std::vector<float>& out,
               const ImageSize& size, bool useArea, float sigma, bool verbose) {
    // The output is sized when the parts are joined: it takes no memory while they are denoised.
    out.clear();
    nlbParams params{};
    initializeNlbParameters(params, sigma, size, useArea, verbose);
    params.firstStep = true;
    constexpr unsigned kParts = 8;
    std::vector<std::vector<float>> noisyParts, outParts(kParts);
    ImageSize partSize{};
    if (subDivide(noisy, noisyParts, size, partSize, params.boundary, kParts) != 0) return 1;
    vexa::forEachIndex(kParts, [&](size_t n) {
        processNlBayes(noisyParts[n], noisyParts[n], outParts[n], partSize, params);
        std::vector<float>().swap(noisyParts[n]);  // a part's noisy copy is done with
    });
    return subBuild(out, outParts, size, partSize, params.boundary) != 0 ? 1 : 0;
}

namespace vexa {

namespace {

// Where one coordinate of a part lands in the picture: the parts are cut from the picture
// extended to whole blocks by one reflection about its far edge, and that extension mirrored
// once more about each edge by the border.
unsigned partSource(unsigned at, unsigned border, unsigned extended, unsigned picture) {
    // Undoes the border first, then the extension. With a border of 13, an extended width of 104
    // and a picture of 101, position 0 maps to column 12 and 13 to column 0; position 117 mirrors
    // to 103, which lies past the picture and reflects to column 98.
    const unsigned e = at < border ? border - 1 - at : at >= border + extended ? 2 * extended + border - 1 - at : at - border;
    return e < picture ? e : 2 * picture - e - 1;
}

}  // namespace

// Works on values from 0 to 1 and scales them to 0 to 255 inside. It returns without writing `dst`
// when the picture is too small, so a caller with a separate `dst` must not count on it being
// filled.
void nlb(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float sigma, bool flatAreas) {
    // The whole-block extension and the mirrored border of the parts reflect once each.
    constexpr int kSmallest = 13;
    if (width < kSmallest || height < kSmallest) return;
    const unsigned w = unsigned(width), h = unsigned(height), P = w * h;
    const ImageSize size{w, h, 3, P, 3 * P};
    nlbParams params{};
    // The caller's sigma is multiplied by 100 and not by 255, so 0.1 becomes 10 on the inner
    // scale.
    initializeNlbParameters(params, sigma * 100.f, size, flatAreas, true);
    params.firstStep = true;
    // Eight parts, each cut straight from the picture with its border and denoised apart: no
    // planar copy of the whole picture, of its extension or of its estimate is ever made.
    constexpr unsigned kParts = 8;
    unsigned C, R;
    determineFactor(kParts, C, R);
    const unsigned b = params.boundary;
    // Rounded up in integers, so the grid covers the whole picture; whatever goes past its edge is
    // reflected on reading and dropped on writing.
    const unsigned PW = (w + C - 1) / C, PH = (h + R - 1) / R, EW = C * PW, EH = R * PH;
    if (EW > 2 * w || EH > 2 * h || EW < b || EH < b) return;
    const ImageSize partSize{PW + 2 * b, PH + 2 * b, 3, (PW + 2 * b) * (PH + 2 * b), 3 * (PW + 2 * b) * (PH + 2 * b)};
    // NaN is turned into 0 here because one NaN pixel would spoil the distances, and with them the
    // sort, for every patch that contains it.
    auto enter = [](float v) { return (v < 0.f || std::isnan(v) ? 0.f : (v > 1.f ? 1.f : v)) * 255.f; };
    std::vector<std::vector<float>> parts(kParts);
    forEachIndex(kParts, [&](size_t n) {
        const unsigned p = unsigned(n) / C, q = unsigned(n) % C, pp = partSize.pixelCount;
        std::vector<float>& part = parts[n];
        part.resize(partSize.valueCount);
        for (unsigned y = 0; y < partSize.height; y++) {
            const PixelRGB<float>* row = src + size_t(partSource(p * PH + y, b, EH, h)) * w;
            for (unsigned x = 0; x < partSize.width; x++) {
                const PixelRGB<float>& v = row[partSource(q * PW + x, b, EW, w)];
                const size_t k = size_t(y) * partSize.width + x;
                part[k] = enter(v.r);
                part[k + pp] = enter(v.g);
                part[k + 2 * size_t(pp)] = enter(v.b);
            }
        }
    });
    // Every part has read its pixels: `dst` may be `src`, and each part's finished rows go
    // straight into it.
    auto leave = [](float v) {
        v *= kOneOver255;
        return v < 0.f || std::isnan(v) ? 0.f : (v > 1.f ? 1.f : v);
    };
    forEachIndex(kParts, [&](size_t n) {
        const unsigned p = unsigned(n) / C, q = unsigned(n) % C, pw = partSize.width;
        streamNlBayes(parts[n], parts[n], partSize, params, [&](unsigned y, const float* values) {
            // Drops the border rows above and below the block, and those of the extension. Each
            // part writes only its own block, so no two parts write the same pixel.
            if (y < b || y - b >= PH || p * PH + (y - b) >= h) return;
            PixelRGB<float>* out = dst + size_t(p * PH + (y - b)) * w + q * PW;
            // The last column of parts is cut at the picture's edge: at a width of 101 it starts
            // at column 78 and writes 23 of its 26 columns. The channels follow one another in
            // `values`, each pw long.
            for (unsigned j = 0; j < PW && q * PW + j < w; j++)
                out[j] = {leave(values[b + j]), leave(values[pw + b + j]), leave(values[2 * pw + b + j])};
        });
        std::vector<float>().swap(parts[n]);
    });
}

}  // namespace vexa
