/*
 * Draws the vignette from a sampled quarter of its outline. createVignette() makes the upper left
 * quarter, and process() extends it past the picture, turns it into a table of outline positions
 * per row, and runs rowStep() on those rows. rowStep() turns distances to the outline into a
 * factor f, 0 deep inside and 1 far outside, and apply() spreads it to the mirrored quarters. The
 * plain renderer shades at once; the rotated one stores f in its mask until finalPass(). The
 * curve, table and function pointers are shared by the row tasks and must be complete before they
 * start.
 */
#include <vexa/creative_effects/VignetteRenderer.h>

#include <algorithm>
#include <cmath>

#include <vexa/effects/Effect.h>
#include <vexa/imaging/Exposure.h>
#include <vexa/imaging/PixelLoops.h>

namespace vexa {

// Falls from 0.5 on the outline to 0 at distance F, while the outer function rises from 0.5 to 1,
// so they join without a step. At half of F they give 0.125 and 0.875. The early return also
// covers F = 0, where the division would fail.
float getVignetteValueInner(float d, float F) {
    if (d >= F) return 0.0f;
    const float q = 0.5f - d / (2.0f * F);
    return 2.0f * q * q;
}

float getVignetteValueOuter(float d, float F) {
    if (d >= F) return 1.0f;
    const float q = 0.5f - d / (2.0f * F);
    return 1.0f - 2.0f * q * q;
}

float screen(float c, float w) { return 1.0f - (1.0f - c) * (1.0f - w); }

float multiply(float c, float w) { return c * (1.0f - w); }

float exposure(float c, float w) {
    // c is kept inside [b, 1 - b] of the exposure curve, darkened there and mapped back.
    constexpr float k = 0.89999998f, b = 0.050000012f;
    // The last two constants are 1 / k and b / k, so they must change together with k and b.
    return pixel_value_from_exposure(exposure_from_pixel_value(k * c + b) * (1.0f - w)) * 1.1111112f - 0.055555582f;
}

// The lift fades out as f reaches 1. With s = 0 the curve is the identity; with s = 0.5 and f = 0,
// a value of 0.5 becomes about 0.794.
void applyBrightness(float s, float f, float& r, float& g, float& b) {
    const float k = 1.0f - f;
    if (k == 0.0f) return;
    const float p = 2.0f * s + 1.0f, h = 1.0f + 0.35f * s, o = -0.175f * s;
    auto lift = [&](float& v) { v = std::clamp(v + k * (h * v * ((1.0f - p) * v + p) + o - v), 0.0f, 1.0f); };
    lift(r);
    lift(g);
    lift(b);
}

// Stands in for applyBrightness() so that shade() can call innerFn without a test; it leaves
// values unclamped.
void doNothing(float, float, float&, float&, float&) {}

int getCoordinate(int x, int) { return x; }

int getCoordinateMirrired(int x, int size) { return size - x - 1; }

// t stops one step short of 1, so P3 itself isn't added. Points are appended to what out already
// holds.
void copyBezierXY(PointF P0, PointF P1, PointF P2, PointF P3, std::deque<PointF>& out, int n) {
    if (n <= 0) return;
    const float step = 1.0f / float(n);
    for (int i = 0; i < n; ++i) {
        const float t = float(i) * step, u = 1.0f - t;
        const float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
        out.push_back({a * P0.x + b * P1.x + c * P2.x + d * P3.x, a * P0.y + b * P1.y + c * P2.y + d * P3.y});
    }
}

// B shapes the outline: at 1 both radii are equal, giving a circle, at 0 they follow the frame,
// and at -1 only a small corner arc remains, whose straight sides come from the extension in
// process(). A sets the size. Radii too small for one sample leave out empty, which the caller
// must check.
void createVignette(int w, int h, float A, float B, std::deque<PointF>& out) {
    const int m = std::min(w, h);
    const float cx = float(w / 2), cy = float(h / 2);
    const float hw = 0.5f * float(w), hh = 0.5f * float(h);
    const float G = A + 0.5f;
    const float c = (1.0f - 2.0f * A) * 0.05f * float(m);
    float X0, Y0, X1, Y1;
    if (B > 0.0f) {
        const float k = (cx + cy) / 2.0f;
        X0 = cx + G * (1.0f - B) * (hw - cx);
        Y0 = cy + G * (1.0f - B) * (hh - cy);
        X1 = cx + G * ((1.0f - B) * (c - cx) - B * k);
        Y1 = cy + G * ((1.0f - B) * (c - cy) - B * k);
    } else {
        const float q = 1.0f + B;
        X0 = q * (cx + G * (hw - cx)) - 0.1f * B * float(m);
        Y0 = q * (cy + G * (hh - cy)) - 0.1f * B * float(m);
        X1 = q * (cx + G * (c - cx)) - c * B;
        Y1 = q * (cy + G * (c - cy)) - c * B;
    }
    // About two samples per pixel of the longer radius; the cap keeps the conversion to int in
    // range.
    const float dx = X0 - X1, dy = Y0 - Y1;
    copyBezierXY({X1, Y0}, {X1, Y0 - 0.55f * dy}, {X0 - 0.55f * dx, Y1}, {X0, Y1}, out,
                 int(std::min(2.0f * std::max(dx, dy), 1e7f)));
    // The curve is generated from the left end upwards, but process() searches it by rising y.
    std::stable_sort(out.begin(), out.end(), [](const PointF& a, const PointF& b) { return a.y < b.y; });
}

VignetteShape vignetteShapeFrom(const std::vector<Parameter>& list) {
    using P = Effect::Parameters;
    VignetteShape v;
    const Parameter* size = P::get(list, "Vignette Size");
    const Parameter* feather = P::get(list, "Feather");
    v.darkMode = P::mapped(list, "DarkMode", 0.0f, 100.0f, 50.0f);
    v.amount = P::mapped(list, "Amount", -1.0f, 1.0f, 0.0f);
    v.size = P::_mapParameter(size, 0.125f, 0.8f, 0.5f);
    v.roundness = P::mapped(list, "Roundness", -1.0f, 1.0f, 0.0f);
    v.feather = P::_mapParameter(feather, 0.15f, 5.33f, 2.74f);
    v.innerLight = P::mapped(list, "Inner Light", 0.0f, 0.5f, 0.25f);
    v.cropMode = P::mapped(list, "CropMode", 0.0f, 100.0f, 50.0f);
    // Rounded rectangles take a narrower feather, and so do small shapes.
    if (v.roundness < 0.0f)
        v.feather = P::_mapParameter(feather, 0.15f, 5.33f + 4.58f * v.roundness, 2.74f + 2.29f * v.roundness);
    // Below the middle size the feather shrinks, down to half at the smallest.
    const float a2 = P::_mapParameter(size, -1.0f, 1.0f, 0.0f);
    if (a2 < 0.0f) v.feather *= 1.0f + 0.5f * a2;
    return v;
}

void CheatVignette::shade(int32_t i, float f, float w, PixelRGB<float>& out) const {
    PixelRGB<float> p = input[i];
    innerFn(s, f, p.r, p.g, p.b);
    // Pixels wholly inside skip the tone function and its clamp, so without inner light they keep
    // values above 1.
    if (f == 0.0f) {
        out = p;
        return;
    }
    out = {std::clamp(brightFn(p.r, w), 0.0f, 1.0f), std::clamp(brightFn(p.g, w), 0.0f, 1.0f),
           std::clamp(brightFn(p.b, w), 0.0f, 1.0f)};
}

void CheatVignette::applyPixel(int32_t i, float f, float w) { shade(i, f, w, output[i]); }

// w is dropped here because finalPass() derives it again from the stored f.
void RotatedVignette::applyPixel(int32_t i, float f, float) { mask[size_t(i)] = f; }

bool CheatVignette::isTableRow(int y) const {
    // Table row j writes image row yFn(j, H): j itself, or its mirror H - 1 - j.
    const int j = yFn == getCoordinateMirrired ? H - 1 - y : y;
    return j >= 0 && j < R;
}

// x and j are table coordinates, and the mirrors are taken around the centre after mapping them to
// the picture. With W = 1000 and cx = 300, a mapped px of 399 also shades 201, while the mirror of
// 999 falls outside and is skipped.
void CheatVignette::apply(int x, int j, float f) {
    const float w = absStrength * f;
    const int px = xFn(x, W), py = yFn(j, H);
    applyPixel(px + py * W, f, w);
    const int mx = 2 * cx - px;
    const bool mxIn = mx >= 0 && mx < W;
    if (mxIn) applyPixel(mx + py * W, f, w);
    const int my = 2 * cy - py;
    // A mirror row that is another table row's own row belongs to that row's task: each pixel
    // has one writer, so the result does not depend on the order the tasks run in.
    if (my >= 0 && my < H && (my == py || !isTableRow(my))) {
        applyPixel(px + my * W, f, w);
        if (mxIn) applyPixel(mx + my * W, f, w);
    }
}

// Walks from the inside out to column 0. Along the curve x falls as y rises, so the nearest sample
// moves forward as x decreases, and g needn't be reset within a row.
void CheatVignette::rowStep(int j) {
    const int N = int(curve.size());
    const int c = std::clamp(int(std::trunc(std::round(table[size_t(j)]))), 0, W);
    int g = 0;
    auto dist = [&](int k, int x) { return std::hypot(curve[size_t(k)].x - float(x), curve[size_t(k)].y - float(j)); };
    auto distance = [&](int x) {
        float d;
        if (g < N - 1) {
            d = dist(g, x);
            while (g < N - 1) {
                const float next = dist(g + 1, x);
                if (next > d) break;
                ++g;
                d = next;
            }
            if (T < j) d = std::min(d, std::fabs(table[size_t(j)] - float(x)));
        } else {
            // The final curve entry is the far end marker added by process(), so the last real
            // sample is N - 2.
            d = dist(N - 2, x);
        }
        return d;
    };
    if (X >= c)
        for (int x = X; x >= c; --x) apply(x, j, getVignetteValueInner(distance(x), F));
    // Saved before the outside loop moves g on, for the column at the outline itself.
    const int gInside = std::min(g, N - 1);
    for (int x = c - 1; x >= 0; --x) apply(x, j, getVignetteValueOuter(distance(x), F));
    // The outline column is shaded again, by its horizontal distance and by which side of the
    // sample it lies on. This must follow the loops, as it replaces their value.
    if (c > 0 && c < X) {
        const float e = curve[size_t(gInside)].x - float(c);
        const float d = std::fabs(e);
        apply(c, j, e > 0.0f ? getVignetteValueOuter(d, F) : getVignetteValueInner(d, F));
    }
}

void CheatVignette::process() {
    if (curve.empty() || W <= 0 || H <= 0) return;
    // The longer side from the centre must be covered, since the shorter one is filled by
    // mirroring. Half-pixel steps carry both ends of the outline just past it and keep the curve
    // sorted by y.
    const int yMax = std::max(cy, H - 1 - cy);
    {
        const PointF last = curve.back();
        if (last.y <= float(yMax))
            for (float y = last.y + 0.5f;; y += 0.5f) {
                curve.push_back({last.x, y});
                if (y > float(yMax)) break;
            }
    }
    const int xMax = std::max(cx, W - 1 - cx);
    {
        const PointF first = curve.front();
        if (first.x <= float(xMax))
            for (float x = first.x + 0.5f;; x += 0.5f) {
                curve.push_front({x, first.y});
                if (x > float(xMax)) break;
            }
    }
    const PointF last = curve.back();
    // A point far outside stops the nearest-sample search in rowStep(). It must come after the
    // extension, and R below therefore reads the entry before it.
    curve.push_back({10.0f * last.x, 10.0f * last.y});

    R = std::clamp(int(std::trunc(curve[curve.size() - 2].y)) + 1, 1, H);
    X = std::clamp(int(std::trunc(curve.front().x)) + 1, 0, W - 1);
    // Rows above the outline keep X + 1, which leaves no inside columns, so they are shaded as
    // outside throughout.
    table.assign(size_t(R), float(X + 1));
    for (int r = std::max(0, int(std::trunc(curve.front().y))); r < R; ++r) {
        const auto it = std::lower_bound(curve.begin(), curve.end(), float(r),
                                         [](const PointF& p, float y) { return p.y < y; });
        table[size_t(r)] = it != curve.end() ? it->x : curve.back().x;
    }
    innerFn = s > 0.0f ? applyBrightness : doNothing;
    // A centre at least one pixel left of or above the middle makes the far side the longer one,
    // so the coordinates are counted from there.
    xFn = hOffset > 0 ? getCoordinateMirrired : getCoordinate;
    yFn = vOffset > 0 ? getCoordinateMirrired : getCoordinate;
    forEachIndex(size_t(R), [&](size_t j) { rowStep(int(j)); });
}

// Needs the mask finished by process(). Each output pixel is scaled to the reference frame, turned
// about the crop's centre and moved by the crop's origin, so the centre itself stays put at any
// angle. width and height belong to the output, W and H to the mask.
void RotatedVignette::finalPass(int width, int height, const Rect& region, const Rect& crop, float sinNeg,
                                float cosA) {
    if (mask.empty() || W <= 0 || H <= 0 || region.width <= 0) return;
    const float inv = 1.0f / (float(width) / float(region.width));
    const int hx = crop.width / 2, hy = crop.height / 2;
    forEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            const float t = float(region.x) + float(x) * inv - float(hx);
            const float u = float(region.y) + float(y) * inv - float(hy);
            const int mx = int(std::trunc(cosA * t - sinNeg * u + float(hx) + float(crop.x)));
            const int my = int(std::trunc(sinNeg * t + cosA * u + float(hy) + float(crop.y)));
            // Positions the rotation takes off the mask read its nearest edge.
            const float f = mask[size_t(std::clamp(mx, 0, W - 1)) + size_t(std::clamp(my, 0, H - 1)) * size_t(W)];
            const int32_t i = y * width + x;
            shade(i, f, absStrength * f, output[i]);
        }
    });
}

}  // namespace vexa
