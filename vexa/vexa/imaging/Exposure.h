#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The exposure model: values are mapped through a fixed darkness curve into an exposure domain,
// scaled there and mapped back; the part of a value above 1 passes through. The automatic forms
// fit exposure, compression, pivot and contrast (four floats, in that order) so that one
// picture's tones match another's on a grid of at most 512 cells across.
extern "C" {
float apply_exposure(float value, float exposure, float compression, float pivot);
float pixel_value_from_exposure(float x);
float exposure_from_pixel_value(float x);

// Fills the four parameters and returns the contrast. Images of width x height RGB triples.
// Sizes that give no grid (width or height below 1) write a diagnostic and leave the
// parameters as they were.
float autoExposureEstimateRGB(const float* reference, const float* image, int width, int height, float* parameters);
// The same of triples stored blue first: the channels are weighed as autoExposureEstimateRGB
// weighs them once the first and third of every triple are swapped, with the same result.
float autoExposureEstimateBGR(const float* reference, const float* image, int width, int height, float* parameters);
void autoExposureApplyRGB(const void* unused, float* image, int width, int height, const float* parameters);
void autoExposureAdjustRGB(const float* reference, float* image, int width, int height);
// ARGB quadruples; alpha is left untouched.
void autoExposureAdjustARGB(const float* reference, float* image, int width, int height);
// Writes brightness into parameters[2] and contrast into parameters[3]; the first two stay.
void autoScaleEstimateARGB(const float* reference, const float* image, int width, int height, float* parameters);
}

namespace vexa {

// The picture that autoExposureEstimateRGB matches others to (its `image`), read once for
// estimates against several pictures of its size: estimate(reference, ...) gives exactly what
// autoExposureEstimateRGB(reference, image, width, height, ...) gives.
class ExposureTarget {
public:
    // Row y of a picture of RGB triples: in `scratch` (a row's floats) or memory of its own.
    using RowSource = std::function<const float*(int y, float* scratch)>;

    ExposureTarget(const float* image, int width, int height);
    // The picture given row by row (each row asked for once, from parallel tasks), for a picture
    // not held in floats: the same means as the whole picture's.
    ExposureTarget(const RowSource& image, int width, int height);
    ~ExposureTarget();
    ExposureTarget(const ExposureTarget&) = delete;
    ExposureTarget& operator=(const ExposureTarget&) = delete;

    // `reference` has the target's size; fills the four parameters and returns the contrast.
    float estimate(const float* reference, float* parameters) const;
    float estimate(const RowSource& reference, float* parameters) const;
    // Row y of what the fit reads of a picture's pixels (exposureLuma of each), into `luma`.
    using LumaRowSource = std::function<void(int y, float* luma)>;
    // The same estimate from those values, for a picture that gives them without its floats.
    float estimateFromLuma(const LumaRowSource& reference, float* parameters) const;
    // estimate() of the very picture the target was made of, from the means the target holds.
    float estimateOwn(float* parameters) const;

private:
    struct Means;
    std::unique_ptr<Means> means_;
};

// What autoExposureEstimateBGR reads of one picture of width x height triples (its cell means),
// for a picture that takes part in several estimates, as reference in one and as image in
// another: estimate(reference, image, ...) gives exactly what autoExposureEstimateBGR gives of
// the two pictures, without reading either again.
class ExposureMeansBGR {
public:
    ExposureMeansBGR(const float* image, int width, int height);
    // The same means made band by band, by a caller that makes the picture's rows anyway and
    // reads them while they are still in cache: fillGridRows for every grid row, in any order
    // and on any threads (each grid row once), gives what the constructor above gives of the
    // whole picture.
    ExposureMeansBGR(int width, int height);
    ~ExposureMeansBGR();
    // The grid's rows (0 for an empty picture), and the first picture row grid row r sums:
    // grid row r sums rows firstRowOf(r) .. firstRowOf(r + 1) - 1, firstRowOf(gridRows()) being
    // the height.
    int gridRows() const;
    int firstRowOf(int gridRow) const;
    // Grid rows [first, last) of the picture rows firstRowOf(first) .. firstRowOf(last) - 1,
    // which start at `rows`, `rowFloats` floats apart.
    void fillGridRows(int first, int last, const float* rows, size_t rowFloats);
    ExposureMeansBGR(const ExposureMeansBGR&) = delete;
    ExposureMeansBGR& operator=(const ExposureMeansBGR&) = delete;

    // Pictures of one size; fills the four parameters and returns the contrast.
    static float estimate(const ExposureMeansBGR& reference, const ExposureMeansBGR& image, float* parameters);

private:
    struct Means;
    std::unique_ptr<Means> means_;
};

// What the exposure fit reads of an RGB pixel: its luminance after gamma encoding, clipped to
// [0, 1] (the same bits as the fit's own rows).
float exposureLuma(const float* rgb);

// autoExposureApplyRGB's parameter set made ready once (its tables cost far more than a band of
// rows), for callers that apply it to many separate runs of values; each value is mapped on its
// own, exactly as autoExposureApplyRGB maps it.
class ExposureAdjustment {
public:
    explicit ExposureAdjustment(const float* parameters);
    ~ExposureAdjustment();
    ExposureAdjustment(const ExposureAdjustment&) = delete;
    ExposureAdjustment& operator=(const ExposureAdjustment&) = delete;

    // `count` floats in place.
    void apply(float* values, size_t count) const;
    // `count` floats of `from` mapped into `to`, as apply() would map them in place.
    void apply(const float* from, float* to, size_t count) const;
    // The mapping's first step, the gamma encoding, which no parameter changes: values encoded
    // once for several adjustments; applyEncoded of encode's values gives apply's bits.
    static void encode(const float* from, float* to, size_t count);
    void applyEncoded(const float* encoded, float* to, size_t count) const;
    // One value.
    float map(float value) const;
    // Whether `value` is known, without mapping it, to map to a finite number: a value up to the
    // gamma encoding's knee reaches only the prepared table, which is checked finite.
    bool mapsToFinite(float value) const { return value <= finiteUpTo_; }
    // Whether every value up to `top` is known to map to a finite number: past the knee the
    // encoding is a rising line, so all values up to one it takes no higher than 1 stay in the
    // table's reach. False for NaN.
    bool mapsAllToFinite(float top) const;

private:
    struct Prepared;
    std::unique_ptr<const Prepared> prepared_;
    float finiteUpTo_;
};

// apply_exposure with its exposure, compression and pivot fixed, for callers that map whole
// planes: the values up to 1 are looked up in a table made once, the others worked out; every
// value maps exactly as apply_exposure maps it.
class ExposureCurve {
public:
    ExposureCurve(float exposure, float compression, float pivot);
    // `count` floats in place.
    void map(float* values, size_t count) const;

private:
    float exposure_, compression_, pivot_;
    std::vector<float> byIndex_;
};

}  // namespace vexa
