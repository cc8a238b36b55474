#include <vexa/lens/LensfunConverter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include <pugixml.hpp>

#include <vexa/lens/ImageLens.h>
#include <vexa/utils/Hash/FHash.h>
#include <vexa/utils/Stream/FStream.h>

namespace vexa {

namespace {

// lensfun measures radii of distortion and TCA in units of the calibration sensor's half
// shorter side, and vignetting radii in units of its half diagonal. The store measures them in
// focal lengths, a focal length being given in units of the sensor's longer side.
constexpr double kFullFrameDiagonal = 43.266615305567875;  // mm, 36 x 24
constexpr int kSamples = 256;

// Marks a parameter set as present: the store takes a set whose radial terms are all 0 for an
// absent one, yet the green channel of a TCA frame, and a purely linear TCA channel, have none.
// It is far below anything a float radius can add to 1.
const float kPresent = std::numeric_limits<float>::min();

struct Geometry {
    double aspect = 1.5;  // longer side over shorter side of the calibration sensor
    double crop = 1;
    // Focal length in units of the longer side.
    double focalUnits(double focalMm) const {
        const double longSide = kFullFrameDiagonal * aspect / std::sqrt(1 + aspect * aspect) / crop;
        return focalMm / longSide;
    }
    // Focal lengths per half shorter side and per half diagonal.
    double perHalfShort(double focalMm) const { return focalUnits(focalMm) * 2 * aspect; }
    double perHalfDiagonal(double focalMm) const { return perHalfShort(focalMm) / std::sqrt(1 + aspect * aspect); }
    double maxRadius() const { return std::sqrt(1 + aspect * aspect); }  // corner, in half shorter sides
};

// An attribute's number; the fallback when it is absent or not a finite number.
double number(const pugi::xml_node& n, const char* name, double fallback = 0) {
    const pugi::xml_attribute a = n.attribute(name);
    const double v = a ? a.as_double(fallback) : fallback;
    return std::isfinite(v) ? v : fallback;
}

// Solves the n x n system (Gaussian elimination with pivoting); false when singular.
template <size_t N> bool solve(std::array<std::array<double, N>, N> A, std::array<double, N>& b) {
    for (size_t c = 0; c < N; ++c) {
        size_t p = c;
        for (size_t r = c + 1; r < N; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
        if (std::fabs(A[p][c]) < 1e-300) return false;
        std::swap(A[p], A[c]);
        std::swap(b[p], b[c]);
        for (size_t r = 0; r < N; ++r) {
            if (r == c) continue;
            const double f = A[r][c] / A[c][c];
            for (size_t k = c; k < N; ++k) A[r][k] -= f * A[c][k];
            b[r] -= f * b[c];
        }
    }
    for (size_t c = 0; c < N; ++c) b[c] /= A[c][c];
    return true;
}
bool solve3(const std::array<std::array<double, 3>, 3>& A, std::array<double, 3>& b) { return solve<3>(A, b); }

// The distorted radius R L(R) fitted onto s (u + K1 u^3 + K2 u^5 + K3 u^7), u = s R, on [0, rMax]:
// the straight picture is taken at the size s that fits best (a radial profile fixes no size;
// lensfun's ptlens terms in odd powers of the radius fit the store's even series far better so
// than at the size of the centre). Least squares weighted by image area first, then reweighted
// towards the smallest largest error (Lawson), which is what decides whether a grid line is
// straight everywhere. Gives s, the RMS and in `worst` the largest error of the distorted radius.
double fitScaled(const std::function<double(double)>& L, double rMax, std::array<double, 3>& K, double& s,
                 double& worst) {
    auto phi = [](double r, int i) { return std::pow(r, 2 * i + 1); };
    std::array<double, kSamples> weight{}, error{};
    for (int j = 0; j < kSamples; ++j) weight[size_t(j)] = (j + 0.5) / kSamples;
    std::array<double, 4> best{};
    worst = std::numeric_limits<double>::infinity();
    for (int pass = 0; pass < 40; ++pass) {
        std::array<std::array<double, 4>, 4> A{};
        std::array<double, 4> c{};
        for (int j = 0; j < kSamples; ++j) {
            const double r = rMax * (j + 0.5) / kSamples, w = weight[size_t(j)];
            const double target = r * L(r);
            for (int i = 0; i < 4; ++i) {
                c[size_t(i)] += w * phi(r, i) * target;
                for (int k = 0; k < 4; ++k) A[size_t(i)][size_t(k)] += w * phi(r, i) * phi(r, k);
            }
        }
        if (!solve<4>(A, c) || !(c[0] > 0)) break;
        double largest = 0, total = 0;
        for (int j = 0; j < kSamples; ++j) {
            const double r = rMax * (j + 0.5) / kSamples;
            error[size_t(j)] = c[0] * r + c[1] * std::pow(r, 3) + c[2] * std::pow(r, 5) + c[3] * std::pow(r, 7) - r * L(r);
            largest = std::max(largest, std::fabs(error[size_t(j)]));
        }
        if (largest < worst) {
            worst = largest;
            best = c;
        }
        for (int j = 0; j < kSamples; ++j) total += weight[size_t(j)] * std::fabs(error[size_t(j)]);
        if (!(total > 0)) break;
        for (int j = 0; j < kSamples; ++j) weight[size_t(j)] *= std::fabs(error[size_t(j)]) / total;
    }
    if (!(best[0] > 0)) return -1;
    s = best[0];
    K = {best[1] / std::pow(s, 3), best[2] / std::pow(s, 5), best[3] / std::pow(s, 7)};
    double err = 0, sw = 0;
    for (int j = 0; j < kSamples; ++j) {
        const double r = rMax * (j + 0.5) / kSamples, w = r;
        const double e = best[0] * r + best[1] * std::pow(r, 3) + best[2] * std::pow(r, 5) + best[3] * std::pow(r, 7) - r * L(r);
        err += w * e * e;
        sw += w;
    }
    return std::sqrt(err / sw);
}

// Least squares of g(r) ~ 1 + K1 r^2 + K2 r^4 + K3 r^6 (only the first `terms`) on [0, rMax],
// minimising the radial displacement r (g_fit - g) over the image area. Gives the RMS
// displacement in units of r, and the largest one in `worst`.
double fitEven(const std::function<double(double)>& g, double rMax, int terms, std::array<double, 3>& K,
               double* worst = nullptr) {
    std::array<std::array<double, 3>, 3> A{};
    std::array<double, 3> b{};
    for (int i = 0; i < 3; ++i) A[size_t(i)][size_t(i)] = i < terms ? 0 : 1;
    for (int j = 0; j < kSamples; ++j) {
        const double r = rMax * (j + 0.5) / kSamples, w = r;  // area weight
        const double target = r * (g(r) - 1);
        double phi[3];
        for (int i = 0; i < 3; ++i) phi[i] = i < terms ? r * std::pow(r, 2 * (i + 1)) : 0;
        for (int i = 0; i < terms; ++i) {
            b[size_t(i)] += w * phi[i] * target;
            for (int k = 0; k < terms; ++k) A[size_t(i)][size_t(k)] += w * phi[i] * phi[k];
        }
    }
    K = b;
    if (!solve3(A, K)) K = {0, 0, 0};
    double err = 0, sw = 0;
    if (worst) *worst = 0;
    for (int j = 0; j < kSamples; ++j) {
        const double r = rMax * (j + 0.5) / kSamples, w = r;
        const double fit = 1 + K[0] * r * r + K[1] * std::pow(r, 4) + K[2] * std::pow(r, 6);
        err += w * std::pow(r * (fit - g(r)), 2);
        sw += w;
        if (worst) *worst = std::max(*worst, std::fabs(r * (fit - g(r))));
    }
    return std::sqrt(err / sw);
}

// The reciprocal series the store keeps for a vignette set (LensModelCommon::merge).
double inverseSeries(const std::array<double, 3>& k, double t) {
    const double k1 = k[0], k2 = k[1], k3 = k[2];
    const double c1 = -k1, c2 = k1 * k1 - k2, c3 = 2 * k1 * k2 - k1 * k1 * k1 - k3,
                 c4 = k1 * k1 * k1 * k1 - 3 * k1 * k1 * k2 + k2 * k2 + 2 * k1 * k3;
    return 1 + t * (c1 + t * (c2 + t * (c3 + t * c4)));
}

// The lens mapper's gain is a four-term series of the radial terms, close to 1 / (1 + k1 t +
// k2 t^2 + k3 t^3) only for faint vignetting: the terms are fitted (Levenberg-Marquardt) so that
// the gain times lensfun's falloff is flattest over the frame (t = r^2 up to the corner, uniform
// in area). Gives the RMS deviation from flat; negative when the falloff is not positive.
double fitVignette(const std::array<double, 3>& k, std::array<double, 3>& K) {
    auto falloff = [&](double t) { return 1 + t * (k[0] + t * (k[1] + t * k[2])); };
    for (int j = 0; j <= kSamples; ++j)
        if (falloff(double(j) / kSamples) <= 0) return -1;
    auto cost = [&](const std::array<double, 3>& p, std::array<double, kSamples>* e) {
        double s = 0;
        for (int j = 0; j < kSamples; ++j) {
            const double t = (j + 0.5) / kSamples;
            const double v = inverseSeries(p, t) * falloff(t) - 1;
            if (e) (*e)[size_t(j)] = v;
            s += v * v;
        }
        return s;
    };
    K = k;
    double lambda = 1e-3, current = cost(K, nullptr);
    std::array<double, kSamples> e{};
    for (int it = 0; it < 200; ++it) {
        cost(K, &e);
        std::array<std::array<double, kSamples>, 3> J{};
        for (int i = 0; i < 3; ++i) {
            std::array<double, 3> q = K;
            const double h = 1e-7 * std::max(1.0, std::fabs(q[size_t(i)]));
            q[size_t(i)] += h;
            std::array<double, kSamples> e2{};
            cost(q, &e2);
            for (int j = 0; j < kSamples; ++j) J[size_t(i)][size_t(j)] = (e2[size_t(j)] - e[size_t(j)]) / h;
        }
        std::array<std::array<double, 3>, 3> A{};
        std::array<double, 3> g{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < kSamples; ++j) g[size_t(i)] -= J[size_t(i)][size_t(j)] * e[size_t(j)];
            for (int m = 0; m < 3; ++m)
                for (int j = 0; j < kSamples; ++j) A[size_t(i)][size_t(m)] += J[size_t(i)][size_t(j)] * J[size_t(m)][size_t(j)];
        }
        bool improved = false;
        for (int tries = 0; tries < 20 && !improved; ++tries) {
            auto D = A;
            for (int i = 0; i < 3; ++i) D[size_t(i)][size_t(i)] *= 1 + lambda;
            std::array<double, 3> step = g;
            if (!solve3(D, step)) break;
            std::array<double, 3> q{K[0] + step[0], K[1] + step[1], K[2] + step[2]};
            const double c = cost(q, nullptr);
            if (c < current) {
                improved = c < current * (1 - 1e-12);
                K = q;
                current = c;
                lambda = std::max(lambda * 0.3, 1e-12);
                if (!improved) break;
            } else {
                lambda *= 10;
            }
        }
        if (!improved) break;
    }
    return std::sqrt(current / kSamples);
}

LensModelCommon baseSet(double focalUnits) {
    LensModelCommon m;
    m.focalLengthX = m.focalLengthY = float(focalUnits);
    return m;
}

LensModelCommon disabledSet() {
    LensModelCommon m;
    m.disabled = true;
    return m;
}

// A set the fit left with a value that is not a number (from an attribute that is not one) is
// not stored: the mapper would send every pixel nowhere.
bool finite(const LensModelCommon& m) {
    for (float v : {m.focalLengthX, m.focalLengthY, m.radial1, m.radial2, m.radial3, m.scaleFactor, m.residualError})
        if (!std::isfinite(v)) return false;
    return true;
}

void storeRadial(LensModelCommon& m, const std::array<double, 3>& K, double perUnit) {
    // K is in the lensfun radius; the store's radius is that over perUnit.
    const double s2 = perUnit * perUnit;
    m.radial1 = float(K[0] * s2);
    m.radial2 = float(K[1] * s2 * s2);
    m.radial3 = float(K[2] * s2 * s2 * s2);
}

enum class Projection { Rectilinear, Fisheye, Other };

struct Lens {
    std::string maker, model;
    std::vector<std::string> mounts;
    Geometry geometry;
    Projection projection = Projection::Rectilinear;
    pugi::xml_node calibration;
    int entries = 0;  // calibration entries
};

// Distortion of one focal length onto the distortion set. lensfun's models give the distorted
// radius of an undistorted one. A rectilinear lens is fitted at the size of straight picture
// that suits the store's series best (fitScaled); a fisheye, whose series runs in the angle of
// view with only two terms, at the size of the centre.
bool distortionSet(const pugi::xml_node& d, const Lens& lens, LensModelCommon& out, double& residual,
                   double& worst) {
    const std::string model = d.attribute("model").as_string();
    const double focal = number(d, "focal");
    const double realFocal = number(d, "real-focal", focal);
    if (!(focal > 0) || !(realFocal > 0)) return false;
    std::function<double(double)> L;  // Rd / Ru as a function of Ru
    if (model == "poly3") {
        const double k1 = number(d, "k1");
        L = [k1](double r) { return 1 - k1 + k1 * r * r; };
    } else if (model == "poly5") {
        const double k1 = number(d, "k1"), k2 = number(d, "k2");
        L = [k1, k2](double r) { return 1 + k1 * r * r + k2 * r * r * r * r; };
    } else if (model == "ptlens") {
        const double a = number(d, "a"), b = number(d, "b"), c = number(d, "c");
        L = [a, b, c](double r) { return a * r * r * r + b * r * r + c * r + 1 - a - b - c; };
    } else {
        return false;
    }
    const double centre = L(0);
    if (!(centre > 0)) return false;
    std::array<double, 3> K{};
    if (lens.projection == Projection::Fisheye) {
        auto g = [&](double rho) { return L(rho / centre) / centre; };
        residual = fitEven(g, lens.geometry.maxRadius(), 2, K, &worst);
    } else {
        double s = 1;
        residual = fitScaled(L, lens.geometry.maxRadius(), K, s, worst);
        if (residual < 0) return false;
    }
    out = baseSet(lens.geometry.focalUnits(realFocal));
    // For a fisheye the series runs in the angle: the ideal fisheye radius is F theta.
    storeRadial(out, K, lens.geometry.perHalfShort(realFocal));
    if (out.empty()) out.radial1 = kPresent;
    out.residualError = float(residual);
    return finite(out);
}

// TCA of one focal length onto the three channel sets, each red or blue radius a multiple of
// the green one: the constant part is the set's scale, the rest its radial terms.
bool tcaSets(const pugi::xml_node& t, const Lens& lens, LensModelCommon out[3]) {
    const std::string model = t.attribute("model").as_string();
    const double focal = number(t, "focal");
    if (!(focal > 0)) return false;
    const double units = lens.geometry.focalUnits(focal), per = lens.geometry.perHalfShort(focal);
    for (int ch : {0, 2}) {
        const char* sfx = ch == 0 ? "r" : "b";
        double v = 1, c = 0, b = 0;
        if (model == "linear") {
            v = number(t, (std::string("k") + sfx).c_str(), 1);
        } else if (model == "poly3") {
            v = number(t, (std::string("v") + sfx).c_str(), 1);
            c = number(t, (std::string("c") + sfx).c_str(), 0);
            b = number(t, (std::string("b") + sfx).c_str(), 0);
        } else {
            return false;
        }
        if (!(v > 0)) return false;
        std::array<double, 3> K{};
        const double residual = fitEven([&](double r) { return 1 + (c / v) * r + (b / v) * r * r; },
                                        lens.geometry.maxRadius(), 3, K);
        LensModelCommon& m = out[ch];
        m = baseSet(units);
        storeRadial(m, K, per);
        m.scaleFactor = float(v);
        m.residualError = float(residual);
        if (m.empty()) m.radial1 = kPresent;
        if (!finite(m)) return false;
    }
    out[1] = baseSet(units);
    out[1].radial1 = kPresent;
    return true;
}

std::string canonical(std::string s) {
    ImageLens::canonizeName(s);
    return s;
}

double parseAspect(const std::string& text) {
    double a = 0;
    const size_t colon = text.find(':');
    try {
        if (colon != std::string::npos) {
            const double w = std::stod(text.substr(0, colon)), h = std::stod(text.substr(colon + 1));
            a = h > 0 ? w / h : 0;
        } else {
            a = std::stod(text);
        }
    } catch (const std::exception&) {
        return 1.5;
    }
    if (!(a > 0) || !std::isfinite(a)) return 1.5;
    return a < 1 ? 1 / a : a;
}

// The text of the element's child without a language (lensfun's own name).
std::vector<std::string> plainTexts(const pugi::xml_node& n, const char* child) {
    std::vector<std::string> out;
    for (const pugi::xml_node c : n.children(child))
        if (!c.attribute("lang")) out.push_back(c.child_value());
    return out;
}

LensProfilePtr makeProfile(const Lens& lens, const std::string& maker, const std::string& name, LensfunDatabase& db) {
    auto p = std::make_shared<LensProfile>();
    p->makerName = maker;
    p->lensName = name;
    p->isFisheye = lens.projection == Projection::Fisheye;
    p->sensorFormatFactor = float(lens.geometry.crop);

    // Distortion and TCA by focal length.
    std::map<double, pugi::xml_node> distortion, tca;
    for (const pugi::xml_node d : lens.calibration.children("distortion"))
        distortion.emplace(number(d, "focal"), d);
    for (const pugi::xml_node t : lens.calibration.children("tca")) tca.emplace(number(t, "focal"), t);
    std::set<double> focals;
    for (const auto& [f, n] : distortion) focals.insert(f);
    for (const auto& [f, n] : tca) focals.insert(f);
    for (double f : focals) {
        if (!(f > 0)) continue;
        auto frame = std::make_shared<LensPersModel>();
        frame->focLen = float(f);
        frame->distortion = disabledSet();
        frame->caRed = frame->caGreen = frame->caBlue = disabledSet();
        frame->vignette = disabledSet();
        if (auto it = distortion.find(f); it != distortion.end()) {
            LensModelCommon m;
            double residual = 0, worst = 0;
            if (lens.projection == Projection::Other) {
                ++db.unsupportedGeometry;
            } else if (distortionSet(it->second, lens, m, residual, worst)) {
                frame->distortion = m;
                db.worstDistortionFit = std::max(db.worstDistortionFit, worst);
                ++db.distortionEntries;
                db.distortionErrors.push_back(worst);
                // Half a pixel on the 4000-pixel short side of a 24-MP frame.
                if (worst < 0.5 / 2000) ++db.distortionWithinHalfPixel;
            }
        }
        if (auto it = tca.find(f); it != tca.end()) {
            LensModelCommon sets[3];
            if (tcaSets(it->second, lens, sets)) {
                frame->caRed = sets[0];
                frame->caGreen = sets[1];
                frame->caBlue = sets[2];
            }
        }
        p->frames.push_back(std::move(frame));
    }
    // Vignetting by focal length, aperture and distance.
    for (const pugi::xml_node v : lens.calibration.children("vignetting")) {
        if (std::string(v.attribute("model").as_string()) != "pa") continue;
        const double f = number(v, "focal");
        if (!(f > 0)) continue;
        std::array<double, 3> K{};
        const double residual = fitVignette({number(v, "k1"), number(v, "k2"), number(v, "k3")}, K);
        if (residual < 0) continue;
        auto frame = std::make_shared<LensPersModel>();
        frame->focLen = float(f);
        frame->aperture = float(number(v, "aperture"));
        frame->focDist = float(number(v, "distance"));
        frame->distortion = disabledSet();
        frame->caRed = frame->caGreen = frame->caBlue = disabledSet();
        LensModelCommon& m = frame->vignette;
        m = baseSet(lens.geometry.focalUnits(f));
        storeRadial(m, K, lens.geometry.perHalfDiagonal(f));
        if (m.empty()) m.radial1 = kPresent;
        m.residualError = float(residual);
        if (!finite(m)) continue;
        db.worstVignetteFit = std::max(db.worstVignetteFit, residual);
        ++db.vignetteEntries;
        if (residual < 0.01) ++db.vignetteWithinOnePercent;
        p->frames.push_back(std::move(frame));
    }
    return p;
}

}  // namespace

LensfunDatabase convertLensfunDatabase(const std::vector<std::string>& documents) {
    LensfunDatabase db;
    std::vector<pugi::xml_document> docs(documents.size());
    std::set<std::string> definedMounts;
    // Cameras by mount: name (maker and model as the camera reports them) and maker.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> camerasByMount;
    std::vector<Lens> lenses;
    for (size_t i = 0; i < documents.size(); ++i) {
        const pugi::xml_parse_result r = docs[i].load_buffer(documents[i].data(), documents[i].size());
        if (!r) throw std::runtime_error("lensfun document " + std::to_string(i + 1) + ": " + r.description());
        const pugi::xml_node root = docs[i].child("lensdatabase");
        for (const pugi::xml_node m : root.children("mount")) definedMounts.insert(m.child_value("name"));
        for (const pugi::xml_node c : root.children("camera")) {
            const auto makers = plainTexts(c, "maker");
            if (makers.empty()) continue;
            const std::string maker = makers.front();
            for (const std::string& model : plainTexts(c, "model")) {
                const bool hasMaker = canonical(model).starts_with(canonical(maker));
                camerasByMount[c.child_value("mount")].emplace_back(hasMaker ? model : maker + " " + model, maker);
            }
        }
        for (const pugi::xml_node l : root.children("lens")) {
            ++db.lenses;
            Lens lens;
            const auto makers = plainTexts(l, "maker");
            const auto models = plainTexts(l, "model");
            if (makers.empty() || models.empty()) continue;
            lens.maker = makers.front();
            lens.model = models.front();
            for (const pugi::xml_node m : l.children("mount")) lens.mounts.push_back(m.child_value());
            lens.geometry.crop = std::atof(l.child_value("cropfactor"));
            if (!(lens.geometry.crop > 0) || !std::isfinite(lens.geometry.crop)) continue;
            if (l.child("aspect-ratio")) lens.geometry.aspect = parseAspect(l.child_value("aspect-ratio"));
            const std::string type = l.child_value("type");
            lens.projection = type.empty() || type == "rectilinear" ? Projection::Rectilinear
                              : type == "fisheye"                  ? Projection::Fisheye
                                                                   : Projection::Other;
            lens.calibration = l.child("calibration");
            if (!lens.calibration) continue;
            for (const pugi::xml_node e : lens.calibration.children()) (void)e, ++lens.entries;
            if (lens.entries == 0) continue;
            lenses.push_back(std::move(lens));
        }
    }

    // One entry per name: lensfun lists some lenses once per sensor size; the richest
    // calibration (then the larger sensor) stays.
    std::map<std::string, size_t> byName;
    std::vector<std::tuple<std::string, std::string, const Lens*>> named;  // maker, name, lens
    auto offer = [&](const std::string& maker, const std::string& name, const Lens* lens) {
        auto [it, inserted] = byName.emplace(canonical(maker) + "\n" + canonical(name), named.size());
        if (inserted) {
            named.emplace_back(maker, name, lens);
            return;
        }
        ++db.dropped;
        const Lens* old = std::get<2>(named[it->second]);
        if (lens->entries > old->entries || (lens->entries == old->entries && lens->geometry.crop < old->geometry.crop))
            named[it->second] = {maker, name, lens};
    };
    // A fixed lens is found under its camera's make and model: a mount that no document
    // defines, that cameras use and that holds one lens besides added converters is a fixed
    // lens's, and each camera on it takes that lens.
    auto converter = [](const Lens& lens) { return lens.model.find("onverter") != std::string::npos; };
    std::map<std::string, int> lensesOnMount;
    for (const Lens& lens : lenses)
        if (!converter(lens))
            for (const std::string& mount : lens.mounts) ++lensesOnMount[mount];
    for (const Lens& lens : lenses) {
        offer(lens.maker, lens.model, &lens);
        if (converter(lens)) continue;
        for (const std::string& mount : lens.mounts) {
            if (definedMounts.count(mount) || !camerasByMount.count(mount) || lensesOnMount[mount] != 1) continue;
            for (const auto& [camera, maker] : camerasByMount[mount]) offer(maker, camera, &lens);
        }
    }

    std::set<uint64_t> keys;
    for (const auto& [maker, name, lens] : named) {
        uint64_t key = FHash::GetHash(canonical(maker) + "\n" + canonical(name));
        while (!keys.insert(key).second) ++key;
        db.profiles.emplace_back(key, makeProfile(*lens, maker, name, db));
    }
    return db;
}

void writeLensDatabase(const LensfunDatabase& database, FStream* stream) {
    stream->put<int32_t>(int32_t(database.profiles.size()));
    for (const auto& [key, profile] : database.profiles) {
        stream->put<uint64_t>(key);
        profile->serialize(stream);
    }
}

std::string lensDatabaseNames(const LensfunDatabase& database) {
    std::string out;
    for (const auto& [key, profile] : database.profiles) {
        // A name with a line break or tab in it could not be read back; lensfun has none.
        if (profile->lensName.find_first_of("\t\n\r") != std::string::npos) continue;
        out += std::to_string(FHash::GetHash(canonical(profile->lensName))) + "\t" + profile->lensName + "\n";
    }
    return out;
}

}  // namespace vexa
