/*
 * Applies a table file's full transform to one colour at a time. fromReader copies what it needs
 * out of a loaded reader and turns the domain and output range into plain factors. map then sends
 * each channel through its pre-table, scales it to the table's 0..1, looks it up in either the
 * grid or the curve, and scales the result. Whether grid_ is set is what chooses between the two
 * lookups.
 */
#include <vexa/color/lut/LUTTransform.h>

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

// Piecewise linear through the points, held at the end values outside them.
float throughPoints(const BaseLUTReader::PreTable& t, float x) {
    // NaN compares false with everything and would slip past both end checks, so it is read as the
    // first point.
    if (std::isnan(x)) x = t.in.front();
    if (x <= t.in.front()) return t.out.front();
    if (x >= t.in.back()) return t.out.back();
    // Needs inputs in ascending order. The end checks leave x strictly inside, so hi is between 1
    // and the last index, and in[lo] <= x < in[hi] keeps the divisor below positive even with
    // repeated inputs. With inputs 0, 0.5, 1 and outputs 0, 0.8, 1, x = 0.75 gives hi = 2, f = 0.5
    // and the result 0.9.
    const size_t hi = size_t(std::upper_bound(t.in.begin(), t.in.end(), x) - t.in.begin());
    const size_t lo = hi - 1;
    const float f = (x - t.in[lo]) / (t.in[hi] - t.in[lo]);
    return t.out[lo] + (t.out[hi] - t.out[lo]) * f;
}

// `k` selects the channel, and the curve must not be empty. With five entries x = 0.6 lands at t =
// 2.4, four tenths of the way from entry 2 to entry 3; at x = 1 both indices are the last entry.
float alongCurve(const std::vector<PixelRGB<float>>& curve, float PixelRGB<float>::*k, float x) {
    const int last = int(curve.size()) - 1;
    const float t = (std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f)) * float(last);
    const int i = std::min(int(t), last), i1 = std::min(i + 1, last);
    return curve[size_t(i)].*k + (curve[size_t(i1)].*k - curve[size_t(i)].*k) * (t - float(i));
}

}  // namespace

std::shared_ptr<const LUTTransform> LUTTransform::fromReader(const BaseLUTReader& reader, bool inputDomain,
                                                             std::string& why) {
    auto t = std::make_shared<LUTTransform>();
    for (int c = 0; c < 3; ++c) {
        const BaseLUTReader::PreTable& p = reader.preTable[c];
        // A pre-table with unequal lists is left out, because throughPoints uses positions found
        // in `in` to index `out`.
        if (!p.in.empty() && p.in.size() == p.out.size()) t->pre_[c] = p;
        if (inputDomain) {
            const float span = reader.domainMax[c] - reader.domainMin[c];
            // Written as a negation so that a NaN span is refused too.
            if (!(span > 0.0f)) {
                why = "the table's domain is empty";
                return nullptr;
            }
            // A domain of -1..3 has span 4, so scale and offset are both 0.25 and an input of 1
            // becomes 0.5.
            t->scale_[c] = 1.0f / span;
            t->offset_[c] = -reader.domainMin[c] / span;
        }
    }
    t->outputScale_ = reader.outputMax > 0.0f ? 1.0f / reader.outputMax : 1.0f;
    if (!reader.table1D.empty()) {
        t->curve_ = reader.table1D;
        return t;
    }
    const size_t n = reader.table3D.size();
    if (n < 2) {
        why = "the file holds no table";
        return nullptr;
    }
    // The grid's own domain stays unset: its MapPixelColor does not read it, and scale_ and
    // offset_ already carry the input domain.
    t->grid_ = std::make_shared<TetrahedralLUTMapper>();
    t->grid_->size = int32_t(n);
    t->grid_->table = reader.table3D;
    return t;
}

size_t LUTTransform::preTablePoints() const {
    return std::max({pre_[0].in.size(), pre_[1].in.size(), pre_[2].in.size()});
}

PixelRGB<float> LUTTransform::map(const PixelRGB<float>& c) const {
    float x[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
        if (!pre_[k].in.empty()) x[k] = throughPoints(pre_[k], x[k]);
        // Comes after the pre-table, whose output is what the domain describes. Values outside
        // 0..1 are left for the lookup to clamp.
        x[k] = x[k] * scale_[k] + offset_[k];
    }
    PixelRGB<float> v;
    if (grid_) {
        v = grid_->MapPixelColor({x[0], x[1], x[2]});
    } else {
        v = {alongCurve(curve_, &PixelRGB<float>::r, x[0]), alongCurve(curve_, &PixelRGB<float>::g, x[1]),
             alongCurve(curve_, &PixelRGB<float>::b, x[2])};
    }
    return {v.r * outputScale_, v.g * outputScale_, v.b * outputScale_};
}

}  // namespace vexa
