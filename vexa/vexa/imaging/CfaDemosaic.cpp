#include <vexa/imaging/CfaDemosaic.h>

#include <cmath>
#include <cstddef>

#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace {

struct Plane {
    const float* p;
    int w, h;
    float at(int x, int y) const { return p[size_t(y) * size_t(w) + size_t(x)]; }
    float vertical(int x, int y) const {
        if (y == 0) return at(x, 1);
        if (y == h - 1) return at(x, h - 2);
        return (at(x, y - 1) + at(x, y + 1)) * 0.5f;
    }
    float horizontal(int x, int y) const {
        if (x == 0) return at(1, y);
        if (x == w - 1) return at(w - 2, y);
        return (at(x - 1, y) + at(x + 1, y)) * 0.5f;
    }
    float cross(int x, int y) const {
        float s = 0.0f;
        int n = 0;
        if (y > 0) { s += at(x, y - 1); ++n; }
        if (y < h - 1) { s += at(x, y + 1); ++n; }
        if (x > 0) { s += at(x - 1, y); ++n; }
        if (x < w - 1) { s += at(x + 1, y); ++n; }
        return n == 4 ? s * 0.25f : n == 3 ? s * 0.33333334f : s * 0.5f;
    }
    float diagonal(int x, int y) const {
        float s = 0.0f;
        int n = 0;
        for (int dy : {-1, 1})
            for (int dx : {-1, 1})
                if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h) { s += at(x + dx, y + dy); ++n; }
        return n == 4 ? s * 0.25f : n == 2 ? s * 0.5f : s;
    }
    // The same four away from the edges (0 < x < w - 1, 0 < y < h - 1), in the same order of
    // additions, the zero they start from included (it turns a -0 sum into +0).
    float verticalInside(const float* p, size_t i) const { return (p[i - size_t(w)] + p[i + size_t(w)]) * 0.5f; }
    float horizontalInside(const float* p, size_t i) const { return (p[i - 1] + p[i + 1]) * 0.5f; }
    float crossInside(const float* p, size_t i) const {
        float s = 0.0f;
        s += p[i - size_t(w)];
        s += p[i + size_t(w)];
        s += p[i - 1];
        s += p[i + 1];
        return s * 0.25f;
    }
    float diagonalInside(const float* p, size_t i) const {
        float s = 0.0f;
        s += p[i - size_t(w) - 1];
        s += p[i - size_t(w) + 1];
        s += p[i + size_t(w) - 1];
        s += p[i + size_t(w) + 1];
        return s * 0.25f;
    }
};

enum class Site { Green, Red, Blue };

struct Layout {
    int rx, ry;
    bool blueRow(int y) const { return (y & 1) != ry; }
    Site site(int x, int y) const {
        if (((x + y + rx + ry) & 1) != 0) return Site::Green;
        return blueRow(y) ? Site::Blue : Site::Red;
    }
};

bool usable(const float* out, const float* in, int width, int height) {
    return out && in && width >= 2 && height >= 2;
}

void differenceRow(float* out, const Plane& e, const Layout& cfa, int y) {
    const size_t n = size_t(e.w) * size_t(e.h);
    float* red = out;
    const float* green = out + n;
    float* blue = out + 2 * n;
    auto edge = [&](int x) {
        const size_t i = size_t(y) * size_t(e.w) + size_t(x);
        const float g = green[i];
        switch (cfa.site(x, y)) {
        case Site::Green:
            if (cfa.blueRow(y)) { red[i] = g + e.vertical(x, y); blue[i] = g + e.horizontal(x, y); }
            else { red[i] = g + e.horizontal(x, y); blue[i] = g + e.vertical(x, y); }
            break;
        case Site::Red: red[i] = g + e.at(x, y); blue[i] = g + e.diagonal(x, y); break;
        case Site::Blue: red[i] = g + e.diagonal(x, y); blue[i] = g + e.at(x, y); break;
        }
    };
    if (y == 0 || y == e.h - 1 || e.w < 3) {
        for (int x = 0; x < e.w; ++x) edge(x);
        return;
    }
    edge(0);
    // Inside, the row's sites alternate between green and its one other colour.
    const bool blueRow = cfa.blueRow(y);
    const float* p = e.p;
    const size_t row = size_t(y) * size_t(e.w);
    for (int x = 1; x < e.w - 1; ++x) {
        const size_t i = row + size_t(x);
        const float g = green[i];
        if (((x + y + cfa.rx + cfa.ry) & 1) != 0) {
            if (blueRow) { red[i] = g + e.verticalInside(p, i); blue[i] = g + e.horizontalInside(p, i); }
            else { red[i] = g + e.horizontalInside(p, i); blue[i] = g + e.verticalInside(p, i); }
        } else if (blueRow) {
            red[i] = g + e.diagonalInside(p, i);
            blue[i] = g + p[i];
        } else {
            red[i] = g + p[i];
            blue[i] = g + e.diagonalInside(p, i);
        }
    }
    edge(e.w - 1);
}

void demosaicRow(float* out, const Plane& m, const Layout& cfa, int y) {
    const size_t n = size_t(m.w) * size_t(m.h);
    auto put = [&](size_t i, float r, float g, float b) {
        out[i] = r;
        out[n + i] = g;
        out[2 * n + i] = b;
    };
    auto edge = [&](int x) {
        const size_t i = size_t(y) * size_t(m.w) + size_t(x);
        float r, g, b;
        switch (cfa.site(x, y)) {
        case Site::Green:
            g = m.at(x, y);
            if (cfa.blueRow(y)) { r = m.vertical(x, y); b = m.horizontal(x, y); }
            else { r = m.horizontal(x, y); b = m.vertical(x, y); }
            break;
        case Site::Red: r = m.at(x, y); g = m.cross(x, y); b = m.diagonal(x, y); break;
        default: b = m.at(x, y); g = m.cross(x, y); r = m.diagonal(x, y); break;
        }
        put(i, r, g, b);
    };
    if (y == 0 || y == m.h - 1 || m.w < 3) {
        for (int x = 0; x < m.w; ++x) edge(x);
        return;
    }
    edge(0);
    const bool blueRow = cfa.blueRow(y);
    const float* p = m.p;
    const size_t row = size_t(y) * size_t(m.w);
    for (int x = 1; x < m.w - 1; ++x) {
        const size_t i = row + size_t(x);
        if (((x + y + cfa.rx + cfa.ry) & 1) != 0) {
            if (blueRow) put(i, m.verticalInside(p, i), p[i], m.horizontalInside(p, i));
            else put(i, m.horizontalInside(p, i), p[i], m.verticalInside(p, i));
        } else if (blueRow) {
            put(i, m.diagonalInside(p, i), m.crossInside(p, i), p[i]);
        } else {
            put(i, p[i], m.crossInside(p, i), m.diagonalInside(p, i));
        }
    }
    edge(m.w - 1);
}

}  // namespace

void BilinearDemosaic(float* out, const float* mosaic, int width, int height, int redX, int redY) {
    if (!usable(out, mosaic, width, height)) return;
    const Plane m{mosaic, width, height};
    const Layout cfa{redX & 1, redY & 1};
    vexa::forEachRow(height, [&](int y) { demosaicRow(out, m, cfa, y); });
}

void BilinearDifference(float* out, const float* diff, int width, int height, int redX, int redY) {
    if (!usable(out, diff, width, height)) return;
    const Plane e{diff, width, height};
    const Layout cfa{redX & 1, redY & 1};
    vexa::forEachRow(height, [&](int y) { differenceRow(out, e, cfa, y); });
}

int CFADemosaic(float* out, const float* mosaic, int width, int height, int redX, int redY) {
    if (!usable(out, mosaic, width, height)) return 1;
    BilinearDemosaic(out, mosaic, width, height, redX, redY);
    const Plane m{mosaic, width, height};
    const Layout cfa{redX & 1, redY & 1};
    const size_t n = size_t(width) * size_t(height);
    float* green = out + n;
    if (height > 4 && width > 4) {
        vexa::forEachRowOf(vexa::Rect(2, 2, width - 4, height - 4), [&](int y) {
            for (int x = 2; x < width - 2; ++x) {
                if (cfa.site(x, y) == Site::Green) continue;
                const float c = m.at(x, y);
                const float w = m.at(x - 1, y), e = m.at(x + 1, y), no = m.at(x, y - 1), s = m.at(x, y + 1);
                const float w2 = m.at(x - 2, y), e2 = m.at(x + 2, y), n2 = m.at(x, y - 2), s2 = m.at(x, y + 2);
                const float dh = std::fabs(w - e) + std::fabs(w2 + e2 - 2.0f * c);
                const float dv = std::fabs(no - s) + std::fabs(n2 + s2 - 2.0f * c);
                float g;
                if (std::fabs(dh - dv) >= 0.007843138f)
                    g = dh >= dv ? (2.0f * (no + c + s) - n2 - s2) * 0.25f : (2.0f * (w + c + e) - w2 - e2) * 0.25f;
                else
                    g = (4.0f * c - w2 - e2 - n2 - s2 + 2.0f * (w + e + no + s)) * 0.125f;
                green[size_t(y) * size_t(width) + size_t(x)] = g;
            }
        });
    }
    vexa::ManagedBuffer<float> diff(n);
    float* d = diff.data();
    vexa::forEachPixel(width, height, [&](size_t i) { d[i] = mosaic[i] - green[i]; });
    BilinearDifference(out, d, width, height, redX, redY);
    return 1;
}
