#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <vexa/imaging/GuidedFilter.h>
#include <vexa/imaging/Resample.h>

#include "support/Capture.h"

namespace {

std::vector<float> texture(int w, int h, int c) {
    std::vector<float> v(size_t(w) * h * c);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c; ++k)
                v[(size_t(y) * w + x) * c + k] = (x < w / 2 ? 0.2f : 0.8f) + 0.05f * std::sin(float(x * (k + 1) + 3 * y));
    return v;
}

// Textbook guided filter in double precision, clamped windows of (2r+1)^2 samples.
std::vector<float> referenceGuided(const std::vector<float>& p, const std::vector<float>& I, int w, int h, int r, float eps) {
    auto box = [&](const std::vector<double>& a) {
        std::vector<double> o(a.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int j = -r; j <= r; ++j)
                    for (int i = -r; i <= r; ++i) s += a[size_t(std::clamp(y + j, 0, h - 1)) * w + std::clamp(x + i, 0, w - 1)];
                o[size_t(y) * w + x] = s / double((2 * r + 1) * (2 * r + 1));
            }
        return o;
    };
    const size_t n = p.size();
    std::vector<double> pd(p.begin(), p.end()), Id(I.begin(), I.end()), pI(n), II(n);
    for (size_t i = 0; i < n; ++i) { pI[i] = pd[i] * Id[i]; II[i] = Id[i] * Id[i]; }
    const auto mI = box(Id), mp = box(pd), mpI = box(pI), mII = box(II);
    std::vector<double> a(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        a[i] = (mpI[i] - mI[i] * mp[i]) / (mII[i] - mI[i] * mI[i] + double(eps) * eps);
        b[i] = mp[i] - a[i] * mI[i];
    }
    const auto ma = box(a), mb = box(b);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = float(ma[i] * Id[i] + mb[i]);
    return out;
}

TEST(GuidedFilter, ExactFormsMatchTheTextbookFilter) {
    const int w = 23, h = 14;
    const std::vector<float> p = texture(w, h, 1);
    std::vector<float> guide(p.size());
    for (size_t i = 0; i < p.size(); ++i) guide[i] = 1.0f - p[(i * 7) % p.size()];
    for (float radius : {1.5f, 3.0f, 30.0f}) {
        std::vector<float> self(p.size()), guided(p.size());
        zaze_guided_filter_gray(p.data(), self.data(), w, h, radius, 0.1f);
        zaze_guided_filter_gray_guided(p.data(), guide.data(), guided.data(), w, h, radius, 0.1f);
        const auto refSelf = referenceGuided(p, p, w, h, int(radius), 0.1f);
        const auto refGuided = referenceGuided(p, guide, w, h, int(radius), 0.1f);
        for (size_t i = 0; i < p.size(); ++i) {
            ASSERT_NEAR(self[i], refSelf[i], 1e-4f) << "radius " << radius << " at " << i;
            ASSERT_NEAR(guided[i], refGuided[i], 1e-3f) << "radius " << radius << " at " << i;
        }
    }
}

using SelfFn = void (*)(const float*, float*, uint64_t, uint64_t, float, float);
using GuidedFn = void (*)(const float*, const float*, float*, uint64_t, uint64_t, float, float);
struct Layout {
    int channels;
    SelfFn exact, fast;
    GuidedFn guided, guidedFast;
};
const Layout kLayouts[] = {
    {1, zaze_guided_filter_gray, zaze_guided_filter_gray_fast, zaze_guided_filter_gray_guided, zaze_guided_filter_gray_guided_fast},
    {3, zaze_guided_filter_rgb, zaze_guided_filter_rgb_fast, zaze_guided_filter_rgb_guided, zaze_guided_filter_rgb_guided_fast},
    {4, zaze_guided_filter_argb, zaze_guided_filter_argb_fast, zaze_guided_filter_argb_guided, zaze_guided_filter_argb_guided_fast}};

TEST(GuidedFilter, ConstantStaysConstantInEveryFormAndSize) {
    for (const Layout& l : kLayouts)
        for (int side : {1, 3, 7, 40}) {
            const std::vector<float> c(size_t(side) * side * l.channels, 0.6f);
            for (int form = 0; form < 4; ++form) {
                std::vector<float> out(c.size(), -1.0f);
                if (form == 0) l.exact(c.data(), out.data(), side, side, 5.0f, 0.05f);
                if (form == 1) l.fast(c.data(), out.data(), side, side, 9.0f, 0.05f);
                if (form == 2) l.guided(c.data(), c.data(), out.data(), side, side, 5.0f, 0.05f);
                if (form == 3) l.guidedFast(c.data(), c.data(), out.data(), side, side, 9.0f, 0.05f);
                for (float f : out) ASSERT_NEAR(f, 0.6f, 1e-4f) << l.channels << " side " << side << " form " << form;
            }
        }
}

TEST(GuidedFilter, RadiusUnderOneIsIdentityAndInPlaceEqualsSeparate) {
    for (const Layout& l : kLayouts) {
        const std::vector<float> src = texture(19, 11, l.channels);
        std::vector<float> out(src.size());
        l.exact(src.data(), out.data(), 19, 11, 0.9f, 0.1f);
        for (size_t i = 0; i < src.size(); ++i) ASSERT_NEAR(out[i], src[i], 1e-6f);

        std::vector<float> separate(src.size()), inPlace = src, inPlaceFast = src, separateFast(src.size());
        l.exact(src.data(), separate.data(), 19, 11, 4.0f, 0.1f);
        l.exact(inPlace.data(), inPlace.data(), 19, 11, 4.0f, 0.1f);
        l.fast(src.data(), separateFast.data(), 19, 11, 8.0f, 0.1f);
        l.fast(inPlaceFast.data(), inPlaceFast.data(), 19, 11, 8.0f, 0.1f);
        EXPECT_EQ(separate, inPlace);
        EXPECT_EQ(separateFast, inPlaceFast);
    }
}

TEST(GuidedFilter, GuideChannelsSteerOnlyTheirOwnOutputChannel) {
    const int w = 16, h = 12;
    const std::vector<float> src = texture(w, h, 3);
    std::vector<float> guide = texture(w, h, 3), changed = guide;
    for (size_t i = 0; i < changed.size(); i += 3) changed[i] = 1.0f - changed[i];
    std::vector<float> a(src.size()), b(src.size());
    zaze_guided_filter_rgb_guided(src.data(), guide.data(), a.data(), w, h, 3.0f, 0.1f);
    zaze_guided_filter_rgb_guided(src.data(), changed.data(), b.data(), w, h, 3.0f, 0.1f);
    bool redMoved = false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 3 == 0) redMoved |= a[i] != b[i];
        else ASSERT_EQ(a[i], b[i]) << i;
    }
    EXPECT_TRUE(redMoved);
}

TEST(GuidedFilter, FastFormSmoothsTowardTheExactForm) {
    const int w = 64, h = 48;
    const std::vector<float> src = texture(w, h, 1);
    std::vector<float> exact(src.size()), fast(src.size());
    zaze_guided_filter_gray(src.data(), exact.data(), w, h, 8.0f, 0.2f);
    zaze_guided_filter_gray_fast(src.data(), fast.data(), w, h, 8.0f, 0.2f);
    double err = 0;
    for (size_t i = 0; i < src.size(); ++i) err += std::fabs(exact[i] - fast[i]);
    EXPECT_LT(err / double(src.size()), 0.02);
}

// With rs = 0 the reduced coefficients are a = 0 and b = the reduced source, so every fast
// form gives the 4x reduced source sampled bilinearly at each pixel's scaled position.
template <typename P>
void expectReducedSourceSampled(const Layout& l, int w, int h) {
    const int c = l.channels, sw = std::max(1, w / 4), sh = std::max(1, h / 4);
    std::vector<float> src = texture(w, h, c), guide = texture(h, w, c), reduced(size_t(sw) * sh * c);
    std::vector<float> self(src.size()), guided(src.size());
    zaze::downsample<P>(src.data(), reduced.data(), w, h, sw, sh);
    l.fast(src.data(), self.data(), w, h, 3.9f, 0.1f);
    l.guidedFast(src.data(), guide.data(), guided.data(), w, h, 3.9f, 0.1f);
    const float sx = w > 1 ? float(double(sw - 1) / double(w - 1)) : 0.0f;
    const float sy = h > 1 ? float(double(sh - 1) / double(h - 1)) : 0.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const P expect = zaze::bilinear_interpolation<P>(reduced.data(), sw, sh, float(x) * sx, float(y) * sy);
            for (int k = 0; k < c; ++k) {
                const size_t i = (size_t(y) * w + x) * c + k;
                ASSERT_NEAR(self[i], expect.c[k], 1e-6f) << c << " channels " << w << "x" << h << " at " << x << "," << y;
                ASSERT_NEAR(guided[i], expect.c[k], 1e-6f) << c << " channels " << w << "x" << h << " at " << x << "," << y;
            }
        }
}

// The rows handed over one at a time are the stored fast form's, bit for bit, even when each
// call changes its own row of the source (as the tone compression moves it on to the next pass).
TEST(GuidedFilter, FastFormRowByRowGivesTheStoredRowsAndMayChangeTheSourceRow) {
    using RowsFn = void (*)(const float*, uint64_t, uint64_t, float, float, const std::function<void(int, float*)>&);
    const struct {
        int channels;
        SelfFn stored;
        RowsFn rows;
    } forms[] = {{1, zaze_guided_filter_gray_fast, zaze::guided_filter_gray_fast_rows},
                 {3, zaze_guided_filter_rgb_fast, zaze::guided_filter_rgb_fast_rows}};
    for (const auto& form : forms)
        for (const auto& [w, h] : {std::pair{203, 157}, std::pair{3, 2}, std::pair{1, 9}, std::pair{640, 5}}) {
            const size_t rowFloats = size_t(w) * form.channels;
            std::vector<float> src(rowFloats * h);
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = 0.5f + 0.4f * std::sin(float(i) * 0.37f) * std::cos(float(i % 7));
            std::vector<float> stored(src.size()), rows(src.size(), -1.0f), moved(src);
            form.stored(src.data(), stored.data(), uint64_t(w), uint64_t(h), 24.0f, 0.1f);
            std::vector<int> calls(size_t(h), 0);
            form.rows(moved.data(), uint64_t(w), uint64_t(h), 24.0f, 0.1f, [&](int y, float* row) {
                ++calls[size_t(y)];
                for (size_t x = 0; x < rowFloats; ++x) {
                    rows[size_t(y) * rowFloats + x] = row[x];
                    moved[size_t(y) * rowFloats + x] = -5.0f;  // the next pass's source
                }
            });
            for (int c : calls) ASSERT_EQ(c, 1);
            ASSERT_EQ(0, std::memcmp(rows.data(), stored.data(), rows.size() * sizeof(float)))
                << form.channels << " channels, " << w << "x" << h;
        }
}

// One fit refitted for a run of pictures, each with its own radius, as the tone compression's
// passes use it, gives each picture's stored fast form bit for bit; a missing source or an
// unusable size is refused and gives no rows.
TEST(GuidedFilter, FastFormRefittedForARunOfPicturesGivesEachPicturesRows) {
    // The last size's reduced planes are large enough for their box means to go to the pool.
    for (const auto& [w, h] : {std::pair{203, 157}, std::pair{3, 2}, std::pair{640, 5}, std::pair{1100, 980}}) {
        zaze::fast_guided_fit<zaze::pixel_gray_t> fit{uint64_t(w), uint64_t(h)};
        std::vector<float> src = texture(w, h, 1);
        for (float radius : {24.0f, 9.0f, 40.0f}) {
            std::vector<float> stored(src.size()), rows(src.size(), -1.0f);
            zaze_guided_filter_gray_fast(src.data(), stored.data(), uint64_t(w), uint64_t(h), radius, 0.1f);
            std::vector<int> calls(size_t(h), 0);
            ASSERT_TRUE(fit.refit(src.data(), radius, 0.1f));
            zaze::fast_guided_rows<zaze::pixel_gray_t>(fit, src.data(), [&](int y, float* row) {
                ++calls[size_t(y)];
                std::copy_n(row, size_t(w), rows.begin() + std::ptrdiff_t(size_t(y) * size_t(w)));
            });
            for (int c : calls) ASSERT_EQ(c, 1);
            ASSERT_EQ(0, std::memcmp(rows.data(), stored.data(), rows.size() * sizeof(float)))
                << w << "x" << h << ", radius " << radius;
            for (float& v : src) v = v * 0.7f + 0.1f * std::sin(v * 9.0f);  // the next pass's picture
        }
        bool refitted = true;
        const std::string said = vxtest::stderrOf([&] { refitted = fit.refit(nullptr, 4.0f, 0.1f); });
        EXPECT_FALSE(refitted);
        EXPECT_NE(said.find("missing image buffer"), std::string::npos) << said;
    }
    // Nor do a fit of an unusable size and a fit for a run not fitted yet.
    const float one = 0.5f;
    int rows = 0;
    const std::string said = vxtest::stderrOf([&] {
        zaze::fast_guided_fit<zaze::pixel_gray_t> unusable{0, 4}, unfitted{1, 1};
        EXPECT_FALSE(unusable.refit(&one, 4.0f, 0.1f));
        zaze::fast_guided_rows<zaze::pixel_gray_t>(unusable, &one, [&](int, float*) { ++rows; });
        zaze::fast_guided_rows<zaze::pixel_gray_t>(unfitted, &one, [&](int, float*) { ++rows; });
    });
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;  // the size, then each refusal
    EXPECT_NE(said.find("unfitted picture"), std::string::npos) << said;
}

namespace {

// A fit for a run reducing the next picture as its rows are written, from the rows of the fit
// before (as the tone compression writes its next pass's luminance), gives that picture's
// stored fast form bit for bit: with every row finished, with some rows never finished (the
// refit reduces what they held back), and, armed for one picture but refitted to another, the
// other's.
template <typename P>
void expectReducedAsWritten(int w, int h, int unfinishedEvery, bool another) {
    constexpr int C = P::channels;
    const size_t rowFloats = size_t(w) * C;
    const std::vector<float> a = texture(w, h, C);
    std::vector<float> b = texture(h, w, C);
    b.resize(a.size());
    if (b.size() > 5) b[5] = std::numeric_limits<float>::infinity();  // zero weights still take it
    std::vector<float> want(a.size()), got(a.size(), -1.0f), written(a.size(), -1.0f);
    const std::vector<float>& next = another ? a : b;
    zaze::guided_filter<P, zaze::SamplePolicyFast>(next.data(), want.data(), uint64_t(w), uint64_t(h), 30.0f, 0.2f);
    zaze::fast_guided_fit<P> run{uint64_t(w), uint64_t(h)};
    ASSERT_TRUE(run.refit(a.data(), 12.0f, 0.2f));
    ASSERT_TRUE(run.reduceAsFinished(written.data()));
    zaze::fast_guided_rows<P>(run, a.data(), [&](int y, float*) {
        const size_t at = size_t(y) * rowFloats;
        std::copy_n(b.begin() + std::ptrdiff_t(at), rowFloats, written.begin() + std::ptrdiff_t(at));
        if (unfinishedEvery == 0 || y % unfinishedEvery != 1) run.rowFinished(y);
    });
    const std::vector<float>& fitted = another ? a : written;
    ASSERT_TRUE(run.refit(fitted.data(), 30.0f, 0.2f));
    zaze::fast_guided_rows<P>(run, fitted.data(), [&](int y, float* row) {
        std::copy_n(row, rowFloats, got.begin() + std::ptrdiff_t(size_t(y) * rowFloats));
    });
    EXPECT_EQ(std::memcmp(got.data(), want.data(), a.size() * sizeof(float)), 0)
        << C << " channels, " << w << "x" << h << ", every " << unfinishedEvery << "th unfinished, another " << another;
}

}  // namespace

TEST(GuidedFilter, FastFormReducedAsItsPictureIsWrittenGivesThatPicturesRows) {
    struct Case {
        int w, h, unfinishedEvery;
        bool another;
    };
    // Sizes a multiple of 4 and not (reduced rows sharing a source row), one whose rows go to
    // the pool in many tasks, a picture under 4 rows.
    for (const Case& c : {Case{203, 157, 0, false}, Case{200, 160, 0, false}, Case{1100, 980, 0, false},
                          Case{203, 157, 7, false}, Case{1100, 980, 3, false}, Case{3, 2, 0, false},
                          Case{203, 157, 0, true}}) {
        expectReducedAsWritten<zaze::pixel_gray_t>(c.w, c.h, c.unfinishedEvery, c.another);
        if (c.w < 1000) expectReducedAsWritten<zaze::pixel_rgb_t>(c.w, c.h, c.unfinishedEvery, c.another);
    }
    // Only a fit for a run reduces ahead.
    const std::vector<float> a = texture(8, 8, 1);
    zaze::fast_guided_fit<zaze::pixel_gray_t> once(a.data(), 8, 8, 4.0f, 0.2f);
    EXPECT_FALSE(once.reduceAsFinished(a.data()));
    once.rowFinished(3);  // not armed: nothing
}

TEST(GuidedFilter, FastFormsUnderRadiusFourSampleTheReducedSource) {
    for (auto [w, h] : {std::pair{37, 22}, std::pair{8, 4}, std::pair{129, 5}})
        expectReducedSourceSampled<zaze::pixel_gray_t>(kLayouts[0], w, h);
    expectReducedSourceSampled<zaze::pixel_rgb_t>(kLayouts[1], 37, 22);
    expectReducedSourceSampled<zaze::pixel_t>(kLayouts[2], 37, 22);
}

TEST(GuidedFilter, DegenerateSizesWriteNothing) {
    float dst = -1.0f;
    const float src = 0.5f;
    const std::string err = vxtest::stderrOf([&] {
        zaze_guided_filter_gray(&src, &dst, 0, 5, 2.0f, 0.1f);
        zaze_guided_filter_gray_fast(&src, &dst, 1, 0, 2.0f, 0.1f);
        zaze_guided_filter_gray_guided(nullptr, &src, &dst, 1, 1, 2.0f, 0.1f);
    });
    EXPECT_EQ(dst, -1.0f);
    // Each refusal is reported once, naming why.
    EXPECT_NE(err.find(" image size 0x5 is empty or too large\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" image size 1x0 is empty or too large\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" missing image buffer\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
}

}  // namespace

namespace {

// The two-step fast filter gives, row by row, the bits of the one-call fast filter's picture,
// also where its source rows are made only as the reduction reads them.
template <typename P>
void expectRowsOfTheFastFilter(int w, int h, float radius) {
    constexpr int C = P::channels;
    const std::vector<float> a = texture(w, h, C);
    std::vector<float> b = texture(h, w, C);  // another picture of the same size
    b.resize(a.size());
    std::vector<float> wantA(a.size()), wantB(a.size()), gotA(a.size(), -1.0f), gotB(a.size(), -1.0f);
    zaze::guided_filter<P, zaze::SamplePolicyFast>(a.data(), wantA.data(), uint64_t(w), uint64_t(h), radius, 0.2f);
    zaze::guided_filter<P, zaze::SamplePolicyFast>(b.data(), wantB.data(), uint64_t(w), uint64_t(h), radius, 0.2f);
    const zaze::fast_guided_fit<P> fitA(a.data(), uint64_t(w), uint64_t(h), radius, 0.2f);
    // B's rows are made as its reduction first reads them, each once.
    std::vector<float> madeB(b.size(), -1.0f);
    std::vector<std::atomic<int>> makes(static_cast<size_t>(h));
    const zaze::fast_guided_fit<P> fitB(madeB.data(), uint64_t(w), uint64_t(h), radius, 0.2f, [&](int y) {
        const size_t at = size_t(y) * size_t(w) * C;
        std::copy_n(b.begin() + std::ptrdiff_t(at), size_t(w) * C, madeB.begin() + std::ptrdiff_t(at));
        ++makes[size_t(y)];
    });
    EXPECT_TRUE(std::all_of(makes.begin(), makes.end(), [](const std::atomic<int>& m) { return m == 1; }));
    std::vector<int> seen(size_t(h), 0);
    zaze::fast_guided_rows<P>(fitA, a.data(), fitB, madeB.data(), [&](int y, const float* rowA, const float* rowB) {
        const size_t at = size_t(y) * size_t(w) * C;
        std::copy_n(rowA, size_t(w) * C, gotA.begin() + std::ptrdiff_t(at));
        std::copy_n(rowB, size_t(w) * C, gotB.begin() + std::ptrdiff_t(at));
        ++seen[size_t(y)];
    });
    const std::string where = std::to_string(C) + " channels, " + std::to_string(w) + "x" + std::to_string(h);
    EXPECT_EQ(std::memcmp(gotA.data(), wantA.data(), a.size() * sizeof(float)), 0) << where;
    EXPECT_EQ(std::memcmp(gotB.data(), wantB.data(), a.size() * sizeof(float)), 0) << where;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), std::ptrdiff_t(h)) << "each row once, " << where;

    // Handed over unfinished, the rows are finished to the same bits, from any float on.
    std::vector<float> finA(a.size(), -1.0f), finB(a.size(), -1.0f);
    std::fill(seen.begin(), seen.end(), 0);
    zaze::fast_guided_widened<P>(fitA, fitB, [&](int y, const zaze::widened_row& rowA, const zaze::widened_row& rowB) {
        const size_t at = size_t(y) * size_t(w) * C, split = size_t(y % 5) % (size_t(w) * C);
        zaze::finish_widened(rowA, a.data() + at, finA.data() + at, split, size_t(w) * C - split);
        zaze::finish_widened(rowA, a.data() + at, finA.data() + at, 0, split);
        zaze::finish_widened(rowB, madeB.data() + at, finB.data() + at, 0, size_t(w) * C);
        ++seen[size_t(y)];
    });
    EXPECT_EQ(std::memcmp(finA.data(), wantA.data(), a.size() * sizeof(float)), 0) << "unfinished, " << where;
    EXPECT_EQ(std::memcmp(finB.data(), wantB.data(), a.size() * sizeof(float)), 0) << "unfinished, " << where;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), std::ptrdiff_t(h)) << "each unfinished row once, " << where;

    // A fit for a run, refitted first to A and then to B made row by row, gives B's rows too.
    zaze::fast_guided_fit<P> run{uint64_t(w), uint64_t(h)};
    ASSERT_TRUE(run.refit(a.data(), radius, 0.2f));
    std::fill(madeB.begin(), madeB.end(), -1.0f);
    for (auto& m : makes) m = 0;
    ASSERT_TRUE(run.refit(madeB.data(), radius, 0.2f, [&](int y) {
        const size_t at = size_t(y) * size_t(w) * C;
        std::copy_n(b.begin() + std::ptrdiff_t(at), size_t(w) * C, madeB.begin() + std::ptrdiff_t(at));
        ++makes[size_t(y)];
    }));
    EXPECT_TRUE(std::all_of(makes.begin(), makes.end(), [](const std::atomic<int>& m) { return m == 1; })) << where;
    std::fill(gotB.begin(), gotB.end(), -1.0f);
    zaze::fast_guided_rows<P>(run, madeB.data(), [&](int y, float* row) {
        std::copy_n(row, size_t(w) * C, gotB.begin() + std::ptrdiff_t(size_t(y) * size_t(w) * C));
    });
    EXPECT_EQ(std::memcmp(gotB.data(), wantB.data(), a.size() * sizeof(float)), 0) << "refitted, " << where;
    // And its rows unfinished, finished in two pieces split anywhere.
    std::fill(gotB.begin(), gotB.end(), -1.0f);
    std::fill(seen.begin(), seen.end(), 0);
    zaze::fast_guided_widened<P>(run, [&](int y, const zaze::widened_row& row) {
        const size_t at = size_t(y) * size_t(w) * C, split = size_t(y % 7) % (size_t(w) * C);
        zaze::finish_widened(row, madeB.data() + at, gotB.data() + at, split, size_t(w) * C - split);
        zaze::finish_widened(row, madeB.data() + at, gotB.data() + at, 0, split);
        ++seen[size_t(y)];
    });
    EXPECT_EQ(std::memcmp(gotB.data(), wantB.data(), a.size() * sizeof(float)), 0) << "refitted, unfinished, " << where;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), std::ptrdiff_t(h)) << "each refitted row once, " << where;
}

}  // namespace

TEST(GuidedFilter, FastFormRowByRowGivesTheBitsOfItsPicture) {
    for (const auto& [w, h] : {std::pair{203, 157}, std::pair{64, 9}, std::pair{3, 2}, std::pair{1, 1}}) {
        expectRowsOfTheFastFilter<zaze::pixel_gray_t>(w, h, float(w / 10));
        expectRowsOfTheFastFilter<zaze::pixel_rgb_t>(w, h, float(w / 30));
        expectRowsOfTheFastFilter<zaze::pixel_t>(w, h, 12.0f);
    }
    // Pictures of unlike sizes give no rows.
    const std::vector<float> a = texture(8, 8, 3), b = texture(8, 4, 3);
    const zaze::fast_guided_fit<zaze::pixel_rgb_t> fitA(a.data(), 8, 8, 2.0f, 0.2f), fitB(b.data(), 8, 4, 2.0f, 0.2f);
    int rows = 0;
    const std::string said = vxtest::stderrOf([&] {
        zaze::fast_guided_rows<zaze::pixel_rgb_t>(fitA, a.data(), fitB, b.data(), [&](int, const float*, const float*) { ++rows; });
    });
    EXPECT_EQ(rows, 0);
    EXPECT_NE(said.find("unlike pictures"), std::string::npos) << said;
    const std::string unfinished = vxtest::stderrOf([&] {
        zaze::fast_guided_widened<zaze::pixel_rgb_t>(fitA, fitB, [&](int, const zaze::widened_row&, const zaze::widened_row&) { ++rows; });
    });
    EXPECT_EQ(rows, 0);
    EXPECT_NE(unfinished.find("unlike pictures"), std::string::npos) << unfinished;
    // A fit for a run gives no rows before its first refit.
    const zaze::fast_guided_fit<zaze::pixel_gray_t> unfitted{8, 8};
    const std::string none = vxtest::stderrOf([&] {
        zaze::fast_guided_widened<zaze::pixel_gray_t>(unfitted, [&](int, const zaze::widened_row&) { ++rows; });
    });
    EXPECT_EQ(rows, 0);
    EXPECT_NE(none.find("unfitted"), std::string::npos) << none;
}

// The colour filter is three grey filters side by side: each channel comes out with the bits
// the grey filter gives it alone, in place or apart.
TEST(GuidedFilter, ColourExactFormIsTheGreyFormPerChannel) {
    struct Case { int w, h; float radius, eps; };
    for (const Case c : {Case{61, 37, 4.0f, 0.1f}, Case{200, 9, 7.5f, 0.0144f}, Case{5, 130, 30.0f, 0.04f},
                         Case{1, 1, 2.0f, 0.1f}}) {
        const std::vector<float> src = texture(c.w, c.h, 3);
        std::vector<float> apart(src.size(), -1.0f), inPlace = src;
        zaze_guided_filter_rgb(src.data(), apart.data(), c.w, c.h, c.radius, c.eps);
        zaze_guided_filter_rgb(inPlace.data(), inPlace.data(), c.w, c.h, c.radius, c.eps);
        const size_t n = size_t(c.w) * c.h;
        for (int k = 0; k < 3; ++k) {
            std::vector<float> plane(n), grey(n);
            for (size_t i = 0; i < n; ++i) plane[i] = src[3 * i + k];
            zaze_guided_filter_gray(plane.data(), grey.data(), c.w, c.h, c.radius, c.eps);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(apart[3 * i + k], grey[i]) << c.w << "x" << c.h << " channel " << k << " at " << i;
                ASSERT_EQ(inPlace[3 * i + k], grey[i]) << c.w << "x" << c.h << " channel " << k << " at " << i;
            }
        }
    }
}

namespace {

// The fast filter's last pass written out plainly: the mean coefficients fitted on the area-reduced
// copy, interpolated across each reduced row, then between the two rows, then a I + b, every float
// by the same single-precision steps as the filter's vector loops.
template <typename P>
std::vector<float> fastFilterPlainly(const std::vector<float>& src, int w, int h, float radius, float eps) {
    constexpr int C = P::channels;
    const int sw = std::max(1, w / 4), sh = std::max(1, h / 4);
    std::vector<float> reduced(size_t(sw) * sh * C), A(reduced.size()), B(reduced.size());
    zaze::downsample<P>(const_cast<float*>(src.data()), reduced.data(), w, h, sw, sh);
    const float rs = radius * 0.25f >= 1.0f ? float(int(radius * 0.25f)) : 0.0f;
    zaze::__guided_filter_mean__<P>(reduced.data(), uint64_t(sw), uint64_t(sh), rs, eps * eps, A.data(), B.data());
    struct Tap {
        int c, c1;
        float f;
    };
    auto tap = [](int i, int full, int n) {
        const float scale = full > 1 ? float(double(n - 1) / double(full - 1)) : 0.0f;
        const float v = std::fmin(std::fmax(float(i) * scale, 0.0f), float(n - 1));
        const int c = std::min(int(v), n - 1);
        return Tap{c, c + 1 < n ? c + 1 : c, v - float(c)};
    };
    std::vector<float> out(src.size());
    for (int y = 0; y < h; ++y) {
        const Tap ty = tap(y, h, sh);
        const float u = 1.0f - ty.f, v = ty.f;
        for (int x = 0; x < w; ++x) {
            const Tap tx = tap(x, w, sw);
            const float f = tx.f, g = 1.0f - f;
            for (int k = 0; k < C; ++k) {
                auto across = [&](const std::vector<float>& plane, int row) {
                    const size_t at = size_t(row) * size_t(sw);
                    return plane[(at + size_t(tx.c)) * C + k] * g + plane[(at + size_t(tx.c1)) * C + k] * f;
                };
                const float a = across(A, ty.c) * u + across(A, ty.c1) * v;
                const float b = across(B, ty.c) * u + across(B, ty.c1) * v;
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * C + size_t(k);
                out[i] = a * src[i] + b;
            }
        }
    }
    return out;
}

}  // namespace

// The vector loops of the fast forms' last pass (runs of pixels between two reduced columns of
// every length, eight floats at a time where the processor allows, a grey row's columns in blocks
// of eight up to the last reduced columns) give the plain steps' bits.
TEST(GuidedFilter, FastFormsLastPassHasThePlainStepsBits) {
    for (const auto& [w, h] : {std::pair{203, 157}, std::pair{37, 22}, std::pair{8, 5}, std::pair{641, 9}, std::pair{2, 2},
                               std::pair{32, 12}, std::pair{35, 8}, std::pair{2000, 6}, std::pair{1999, 7}}) {
        for (const float radius : {24.0f, 7.0f}) {
            const std::vector<float> gray = texture(w, h, 1), rgb = texture(w, h, 3);
            std::vector<float> gotGray(gray.size(), -1.0f), gotRgb(rgb.size(), -1.0f);
            zaze_guided_filter_gray_fast(gray.data(), gotGray.data(), uint64_t(w), uint64_t(h), radius, 0.2f);
            zaze_guided_filter_rgb_fast(rgb.data(), gotRgb.data(), uint64_t(w), uint64_t(h), radius, 0.2f);
            const std::vector<float> wantGray = fastFilterPlainly<zaze::pixel_gray_t>(gray, w, h, radius, 0.2f);
            const std::vector<float> wantRgb = fastFilterPlainly<zaze::pixel_rgb_t>(rgb, w, h, radius, 0.2f);
            EXPECT_EQ(0, std::memcmp(gotGray.data(), wantGray.data(), gray.size() * sizeof(float)))
                << "gray " << w << "x" << h << " radius " << radius;
            EXPECT_EQ(0, std::memcmp(gotRgb.data(), wantRgb.data(), rgb.size() * sizeof(float)))
                << "rgb " << w << "x" << h << " radius " << radius;
        }
    }
}
