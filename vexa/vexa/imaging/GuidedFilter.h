#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <vexa/imaging/ZazePixels.h>

// Edge-preserving guided filter (a linear model of the output on the guide in every window),
// per channel, over box means whose cost does not depend on the radius. The box half-width is
// the radius truncated; eps is squared before use. The destination is written only in the last
// pass, so it may be the source or the guide. The _fast forms fit the coefficients on a copy
// reduced 4x in each direction and sample them back bilinearly.
extern "C" {
void zaze_guided_filter_gray(const float* src, float* dst, uint64_t width, uint64_t height, float radius, float eps);
void zaze_guided_filter_gray_fast(const float* src, float* dst, uint64_t width, uint64_t height, float radius, float eps);
void zaze_guided_filter_gray_guided(const float* src, const float* guide, float* dst, uint64_t width, uint64_t height,
                                    float radius, float eps);
void zaze_guided_filter_gray_guided_fast(const float* src, const float* guide, float* dst, uint64_t width,
                                         uint64_t height, float radius, float eps);
void zaze_guided_filter_rgb(const float* src, float* dst, uint64_t width, uint64_t height, float radius, float eps);
void zaze_guided_filter_rgb_fast(const float* src, float* dst, uint64_t width, uint64_t height, float radius, float eps);
void zaze_guided_filter_rgb_guided(const float* src, const float* guide, float* dst, uint64_t width, uint64_t height,
                                   float radius, float eps);
void zaze_guided_filter_rgb_guided_fast(const float* src, const float* guide, float* dst, uint64_t width,
                                        uint64_t height, float radius, float eps);
void zaze_guided_filter_argb(const float* src, float* dst, uint64_t width, uint64_t height, float radius, float eps);
void zaze_guided_filter_argb_fast(const float* src, float* dst, uint64_t width, uint64_t height, float radius, float eps);
void zaze_guided_filter_argb_guided(const float* src, const float* guide, float* dst, uint64_t width, uint64_t height,
                                    float radius, float eps);
void zaze_guided_filter_argb_guided_fast(const float* src, const float* guide, float* dst, uint64_t width,
                                         uint64_t height, float radius, float eps);
}

namespace zaze {

struct SamplePolicyExact {};
struct SamplePolicyFast {};

// Coefficient stage of the self-guided filter: on return `a` holds the box mean of the
// coefficient a and `b` that of b. `e` is already squared.
template <typename P>
void __guided_filter_mean__(const float* src, uint64_t width, uint64_t height, float radius, float e, float* a, float* b);

// Self-guided: exact without a policy, or SamplePolicyFast.
template <typename P, typename Policy = void>
void guided_filter(const float* src, float* dst, uint64_t width, uint64_t height, float radius, float eps);

// The fast self-guided filter in two steps, for callers that use the filtered picture a row at
// a time beside other work and need not store it: the coefficients are fitted once on the
// reduced copy, and fast_guided_rows then gives perRow each row of two filtered pictures of one
// size together, from parallel bands of rows. The rows have the bits of the _fast filter's
// picture. An unusable source leaves the fit empty, which fast_guided_rows refuses.
template <typename P>
class fast_guided_fit {
public:
    fast_guided_fit(const float* src, uint64_t width, uint64_t height, float radius, float eps);
    // The source's rows made by makeRow(y) on first use, each once, while the copy is reduced:
    // a picture made for the filter is read while it is still in the cache. Every row is made
    // by the time the fit is.
    fast_guided_fit(const float* src, uint64_t width, uint64_t height, float radius, float eps,
                    const std::function<void(int y)>& makeRow);
    // A fit for a run of pictures of one size, fitted by refit: its planes, reduced copy and
    // scratch are made once for the run instead of for every picture (fresh pages each time).
    fast_guided_fit(uint64_t width, uint64_t height);
    // Fits to src, a picture of the fit's size, as a new fit of it would; false for an unusable
    // source or fit. With makeRow, the source's rows are made as the constructor above makes them.
    bool refit(const float* src, float radius, float eps);
    bool refit(const float* src, float radius, float eps, const std::function<void(int y)>& makeRow);
    // The next refit's reduced copy made from src while its caller writes it, for a fit made for a
    // run: after reduceAsFinished(src), the caller calls rowFinished(y) once for each row y of src
    // whose values are final (from parallel tasks, in any order), and the task that finishes the
    // last source row of a reduced row reduces it, while those rows are still in its cache. The
    // next refit of src takes the copy, reducing only the rows left unfinished; the same bits as
    // a refit that reduces it whole. False where the fit cannot.
    bool reduceAsFinished(const float* src);
    void rowFinished(int y);
    ~fast_guided_fit();
    fast_guided_fit(const fast_guided_fit&) = delete;
    fast_guided_fit& operator=(const fast_guided_fit&) = delete;

    struct Planes;
    std::unique_ptr<Planes> planes_;

private:
    void fit(const float* src, float radius, float eps, const std::function<void(int y)>& makeRow);
};

template <typename P>
void fast_guided_rows(const fast_guided_fit<P>& a, const float* srcA, const fast_guided_fit<P>& b, const float* srcB,
                      const std::function<void(int y, const float* rowA, const float* rowB)>& perRow);
// One row of a fitted picture's filtered form, unfinished: the coefficients a and b widened along
// the two reduced rows about it, and the weights u and v between those. Float i of the row is
// (a0[i] u + a1[i] v) I[i] + (b0[i] u + b1[i] v), I the source row, as finish_widened forms it.
struct widened_row {
    const float* a0;
    const float* a1;
    const float* b0;
    const float* b1;
    float u, v;
};
// The rows of fast_guided_rows' two pictures handed over unfinished, for callers that form the
// filtered values where they read them: perRow(y, rowA, rowB) from parallel bands of rows.
template <typename P>
void fast_guided_widened(const fast_guided_fit<P>& a, const fast_guided_fit<P>& b,
                         const std::function<void(int y, const widened_row& rowA, const widened_row& rowB)>& perRow);
// One fitted picture's rows handed over unfinished: perRow(y, row) from parallel bands of rows.
template <typename P>
void fast_guided_widened(const fast_guided_fit<P>& fit, const std::function<void(int y, const widened_row& row)>& perRow);
// Floats [from, from + count) of a row's filtered values, of source row I, into out.
void finish_widened(const widened_row& row, const float* I, float* out, size_t from, size_t count);

// One fitted picture's rows, as guided_filter_gray_fast_rows and guided_filter_rgb_fast_rows
// hand them over: row(y, smoothed) in a scratch row of the task's own, src's row y last read
// just before. Refused for an unfitted fit.
template <typename P>
void fast_guided_rows(const fast_guided_fit<P>& fit, const float* src, const std::function<void(int y, float* smoothed)>& row);

// zaze_guided_filter_gray_fast's result handed over a row at a time instead of stored:
// row(y, smoothed) is called once for every row, from parallel tasks, with the row in a scratch
// buffer of the call's own (which it may change). Source row y is last read just before its call,
// so the call may change that row of the source as well.
void guided_filter_gray_fast_rows(const float* src, uint64_t width, uint64_t height, float radius, float eps,
                                  const std::function<void(int y, float* smoothed)>& row);
// The same for zaze_guided_filter_rgb_fast: rows of width RGB triples.
void guided_filter_rgb_fast_rows(const float* src, uint64_t width, uint64_t height, float radius, float eps,
                                 const std::function<void(int y, float* smoothed)>& row);

template <typename P, typename Policy>
void guided_filter_guided(const float* src, const float* guide, float* dst, uint64_t width, uint64_t height,
                          float radius, float eps);

}  // namespace zaze
