#include <vexa/superpixels/SLIC.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr int kDx8[8] = {-1, -1, 0, 1, 1, 1, 0, -1};  // left, upper left, up, upper right, ...
constexpr int kDy8[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int kDx4[4] = {-1, 0, 1, 0};
constexpr int kDy4[4] = {0, -1, 0, 1};
constexpr int kIterations = 10;

double linearise(int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? c / (255.0 * 12.92) : std::pow((v + 0.055) / 1.055, 2.4);
}

// How many 8-neighbours of pixel (k, j) carry another label; with `taken`, only those not
// marked yet count.
int otherLabelNeighbours(const int* labels, int w, int h, int k, int j, const std::vector<bool>* taken) {
    const size_t main = size_t(j) * size_t(w) + size_t(k);
    int np = 0;
    for (int i = 0; i < 8; ++i) {
        const int x = k + kDx8[i], y = j + kDy8[i];
        if (x < 0 || x >= w || y < 0 || y >= h) continue;
        const size_t index = size_t(y) * size_t(w) + size_t(x);
        if ((!taken || !(*taken)[index]) && labels[main] != labels[index]) ++np;
    }
    return np;
}

}  // namespace

SLIC::SLIC() = default;

SLIC::~SLIC() {
    delete[] lChannel;
    delete[] aChannel;
    delete[] bChannel;
    if (lChannelStack) {
        for (int d = 0; d < depth; ++d) {
            delete[] lChannelStack[d];
            delete[] aChannelStack[d];
            delete[] bChannelStack[d];
        }
        delete[] lChannelStack;
        delete[] aChannelStack;
        delete[] bChannelStack;
    }
}

void SLIC::RGB2XYZ(const int& r, const int& g, const int& b, double& X, double& Y, double& Z) {
    const double R = linearise(r), G = linearise(g), B = linearise(b);
    X = R * 0.4124564 + G * 0.3575761 + B * 0.1804375;
    Y = R * 0.2126729 + G * 0.7151522 + B * 0.0721750;
    Z = R * 0.0193339 + G * 0.1191920 + B * 0.9503041;
}

void SLIC::RGB2LAB(const int& r, const int& g, const int& b, double& L, double& A, double& B) {
    double X, Y, Z;
    RGB2XYZ(r, g, b, X, Y, Z);
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16.0) / 116.0; };
    const double fx = f(X / 0.950456), fy = f(Y), fz = f(Z / 1.088754);
    L = 116.0 * fy - 16.0;
    A = 500.0 * (fx - fy);
    B = 200.0 * (fy - fz);
}

void SLIC::DoRGBtoLABConversion(const unsigned int* pixels, double*& l, double*& a, double*& b) {
    const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    l = new double[n];
    a = new double[n];
    b = new double[n];
    for (size_t i = 0; i < n; ++i) {
        const int r = int((pixels[i] >> 16) & 0xFF), g = int((pixels[i] >> 8) & 0xFF), bl = int(pixels[i] & 0xFF);
        RGB2LAB(r, g, bl, l[i], a[i], b[i]);
    }
}

void SLIC::DoRGBtoLABConversion(unsigned int** pixels, double** l, double** a, double** b) {
    const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    for (int d = 0; d < depth; ++d)
        for (size_t i = 0; i < n; ++i) {
            const unsigned int p = pixels[d][i];
            RGB2LAB(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), l[d][i], a[d][i], b[d][i]);
        }
}

void SLIC::DetectLabEdges(const double* l, const double* a, const double* b, const int& w, const int& h,
                          std::vector<double>& edges) {
    edges.resize(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0.0);
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const size_t left = i - 1, right = i + 1, up = i - size_t(w), down = i + size_t(w);
            auto sq = [](double v) { return v * v; };
            const double dx = sq(l[left] - l[right]) + sq(a[left] - a[right]) + sq(b[left] - b[right]);
            const double dy = sq(l[up] - l[down]) + sq(a[up] - a[down]) + sq(b[up] - b[down]);
            edges[i] = dx + dy;
        }
}

void SLIC::PerturbSeeds(std::vector<double>& kl, std::vector<double>& ka, std::vector<double>& kb,
                        std::vector<double>& kx, std::vector<double>& ky, const std::vector<double>& edges) {
    for (size_t n = 0; n < kl.size(); ++n) {
        const int ox = int(kx[n]), oy = int(ky[n]);
        const size_t oind = size_t(oy) * size_t(width) + size_t(ox);
        size_t store = oind;
        for (int i = 0; i < 8; ++i) {
            const int nx = ox + kDx8[i], ny = oy + kDy8[i];
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            const size_t nind = size_t(ny) * size_t(width) + size_t(nx);
            if (edges[nind] < edges[store]) store = nind;
        }
        if (store != oind) {
            kx[n] = double(store % size_t(width));
            ky[n] = double(store / size_t(width));
            kl[n] = lChannel[store];
            ka[n] = aChannel[store];
            kb[n] = bChannel[store];
        }
    }
}

void SLIC::pushSeed(std::vector<double>& kl, std::vector<double>& ka, std::vector<double>& kb,
                    std::vector<double>& kx, std::vector<double>& ky, int x, int y) const {
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    kl.push_back(lChannel[i]);
    ka.push_back(aChannel[i]);
    kb.push_back(bChannel[i]);
    kx.push_back(x);
    ky.push_back(y);
}

void SLIC::GetLABXYSeeds_ForGivenK(std::vector<double>& kl, std::vector<double>& ka, std::vector<double>& kb,
                                   std::vector<double>& kx, std::vector<double>& ky, const int& K,
                                   const bool& perturb, const std::vector<double>& edges) {
    kl.clear(), ka.clear(), kb.clear(), kx.clear(), ky.clear();
    const int64_t sz = int64_t(width) * height;
    if (sz <= 0) return;
    const int k = int(std::clamp<int64_t>(K, 1, sz));
    const double s = std::sqrt(double(sz) / double(k));  // at least 1, so rows and columns advance
    const int o = int(0.5 * s);
    for (int r = 0;; ++r) {
        const int y = int(r * s + o);
        if (y >= height) break;
        for (int c = 0;; ++c) {
            const int x = int(c * s + (o << (r & 1)));
            if (x >= width) break;
            pushSeed(kl, ka, kb, kx, ky, x, y);
        }
    }
    if (perturb) PerturbSeeds(kl, ka, kb, kx, ky, edges);
}

void SLIC::GetLABXYSeeds_ForGivenStepSize(std::vector<double>& kl, std::vector<double>& ka, std::vector<double>& kb,
                                          std::vector<double>& kx, std::vector<double>& ky, const int& step,
                                          const bool& perturb, const std::vector<double>& edges) {
    kl.clear(), ka.clear(), kb.clear(), kx.clear(), ky.clear();
    if (width <= 0 || height <= 0) return;
    const int S = std::max(step, 1);
    // A step beyond the image still leaves one strip, so the error per strip stays defined.
    const int nx = std::max(int(width * (1.0 / S) + 0.5), 1);
    const int ny = std::max(int(height * (1.0 / S) + 0.5), 1);
    const double ex = double(width - S * nx) / nx, ey = double(height - S * ny) / ny;
    const int half = S / 2;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int x = std::clamp(i * S + half + int(i * ex), 0, width - 1);
            const int y = std::clamp(j * S + half + int(j * ey), 0, height - 1);
            pushSeed(kl, ka, kb, kx, ky, x, y);
        }
    if (perturb) PerturbSeeds(kl, ka, kb, kx, ky, edges);
}

void SLIC::PerformSuperpixelSegmentation_VariableSandM(std::vector<double>& kl, std::vector<double>& ka,
                                                       std::vector<double>& kb, std::vector<double>& kx,
                                                       std::vector<double>& ky, int* labels, const int& step,
                                                       const int& iterations) {
    const size_t sz = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    const size_t numk = kl.size();
    if (sz == 0 || numk == 0) return;
    const int S = std::max(step, 1);
    const int reach = S <= 9 ? int(1.5 * S) : S;
    std::vector<double> sigmal(numk), sigmaa(numk), sigmab(numk), sigmax(numk), sigmay(numk);
    std::vector<double> clustersize(numk), inv(numk);
    std::vector<double> distxy(sz, DBL_MAX), distlab(sz, DBL_MAX), distvec(sz, DBL_MAX);
    std::vector<double> maxlab(numk, 100.0);
    const double invxywt = 1.0 / (double(S) * S);

    for (int it = 0; it < iterations; ++it) {
        distvec.assign(sz, DBL_MAX);
        for (size_t n = 0; n < numk; ++n) {
            const int y1 = std::max(0, int(ky[n] - reach)), y2 = std::min(height, int(ky[n] + reach));
            const int x1 = std::max(0, int(kx[n] - reach)), x2 = std::min(width, int(kx[n] + reach));
            for (int y = y1; y < y2; ++y)
                for (int x = x1; x < x2; ++x) {
                    const size_t i = size_t(y) * size_t(width) + size_t(x);
                    const double dl = lChannel[i] - kl[n], da = aChannel[i] - ka[n], db = bChannel[i] - kb[n];
                    distlab[i] = dl * dl + da * da + db * db;
                    const double dx = x - kx[n], dy = y - ky[n];
                    distxy[i] = dx * dx + dy * dy;
                    const double dist = distlab[i] / maxlab[n] + distxy[i] * invxywt;
                    if (dist < distvec[i]) {
                        distvec[i] = dist;
                        labels[i] = int(n);
                    }
                }
        }
        // Pixels no window has reached yet keep label -1 and stay out of the statistics.
        for (size_t i = 0; i < sz; ++i)
            if (labels[i] >= 0 && maxlab[size_t(labels[i])] < distlab[i]) maxlab[size_t(labels[i])] = distlab[i];

        std::fill(sigmal.begin(), sigmal.end(), 0.0);
        std::fill(sigmaa.begin(), sigmaa.end(), 0.0);
        std::fill(sigmab.begin(), sigmab.end(), 0.0);
        std::fill(sigmax.begin(), sigmax.end(), 0.0);
        std::fill(sigmay.begin(), sigmay.end(), 0.0);
        std::fill(clustersize.begin(), clustersize.end(), 0.0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                if (labels[i] < 0) continue;
                const size_t k = size_t(labels[i]);
                sigmal[k] += lChannel[i];
                sigmaa[k] += aChannel[i];
                sigmab[k] += bChannel[i];
                sigmax[k] += x;
                sigmay[k] += y;
                clustersize[k] += 1.0;
            }
        for (size_t k = 0; k < numk; ++k) {
            if (clustersize[k] <= 0) clustersize[k] = 1;
            inv[k] = 1.0 / clustersize[k];
        }
        for (size_t k = 0; k < numk; ++k) {
            kl[k] = sigmal[k] * inv[k];
            ka[k] = sigmaa[k] * inv[k];
            kb[k] = sigmab[k] * inv[k];
            kx[k] = sigmax[k] * inv[k];
            ky[k] = sigmay[k] * inv[k];
        }
    }
}

void SLIC::EnforceLabelConnectivity(const int* labels, const int& w, const int& h, int* nlabels, int& numlabels,
                                    const int& K) {
    const int64_t sz64 = int64_t(std::max(w, 0)) * std::max(h, 0);
    const size_t sz = size_t(sz64);
    const int64_t supsz = sz64 / std::max(K, 1);
    const int64_t limit = supsz >> 2;
    std::fill(nlabels, nlabels + sz, -1);
    std::vector<int> xvec(sz), yvec(sz);
    int label = 0;
    int adjlabel = 0;
    size_t oindex = 0;
    for (int j = 0; j < h; ++j)
        for (int k = 0; k < w; ++k, ++oindex) {
            if (nlabels[oindex] >= 0) continue;
            nlabels[oindex] = label;
            xvec[0] = k;
            yvec[0] = j;
            for (int n = 0; n < 4; ++n) {
                const int x = k + kDx4[n], y = j + kDy4[n];
                if (x < 0 || x >= w || y < 0 || y >= h) continue;
                const size_t nindex = size_t(y) * size_t(w) + size_t(x);
                if (nlabels[nindex] >= 0) adjlabel = nlabels[nindex];
            }
            size_t count = 1;
            for (size_t c = 0; c < count; ++c)
                for (int n = 0; n < 4; ++n) {
                    const int x = xvec[c] + kDx4[n], y = yvec[c] + kDy4[n];
                    if (x < 0 || x >= w || y < 0 || y >= h) continue;
                    const size_t nindex = size_t(y) * size_t(w) + size_t(x);
                    if (nlabels[nindex] < 0 && labels[oindex] == labels[nindex]) {
                        xvec[count] = x;
                        yvec[count] = y;
                        nlabels[nindex] = label;
                        ++count;
                    }
                }
            if (int64_t(count) <= limit) {
                for (size_t c = 0; c < count; ++c) nlabels[size_t(yvec[c]) * size_t(w) + size_t(xvec[c])] = adjlabel;
                --label;
            }
            ++label;
        }
    numlabels = label;
}

void SLIC::DrawContoursAroundSegments(unsigned int* pixels, const int* labels, const int& w, const int& h,
                                      const unsigned int& color) {
    const size_t sz = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    std::vector<bool> taken(sz, false);
    size_t main = 0;
    for (int j = 0; j < h; ++j)
        for (int k = 0; k < w; ++k, ++main) {
            if (otherLabelNeighbours(labels, w, h, k, j, &taken) > 1) {
                taken[main] = true;
                pixels[main] = color;
            }
        }
}

void SLIC::DrawContoursAroundSegmentsTwoColors(unsigned int* pixels, const int* labels, const int& w, const int& h) {
    const size_t sz = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    std::vector<bool> taken(sz, false);
    std::vector<size_t> contour;
    size_t main = 0;
    for (int j = 0; j < h; ++j)
        for (int k = 0; k < w; ++k, ++main) {
            if (otherLabelNeighbours(labels, w, h, k, j, nullptr) > 1) {
                contour.push_back(main);
                taken[main] = true;
            }
        }
    for (size_t ii : contour) {
        pixels[ii] = 0xFFFFFF;
        const int cx = int(ii % size_t(w)), cy = int(ii / size_t(w));
        for (int n = 0; n < 8; ++n) {
            const int x = cx + kDx8[n], y = cy + kDy8[n];
            if (x < 0 || x >= w || y < 0 || y >= h) continue;
            const size_t ind = size_t(y) * size_t(w) + size_t(x);
            if (!taken[ind]) pixels[ind] = 0;
        }
    }
}

void SLIC::segment(const unsigned int* pixels, int w, int h, int* labels, int& numlabels, bool givenK, int value) {
    width = w;
    height = h;
    numlabels = 0;
    if (w <= 0 || h <= 0) return;
    const size_t sz = size_t(w) * size_t(h);
    std::fill(labels, labels + sz, -1);
    delete[] lChannel;
    delete[] aChannel;
    delete[] bChannel;
    lChannel = aChannel = bChannel = nullptr;
    DoRGBtoLABConversion(pixels, lChannel, aChannel, bChannel);
    std::vector<double> edges;
    DetectLabEdges(lChannel, aChannel, bChannel, width, height, edges);

    std::vector<double> kl, ka, kb, kx, ky;
    const bool perturb = true;
    int S, K;
    if (givenK) {
        K = int(std::clamp<int64_t>(value, 1, int64_t(sz)));
        GetLABXYSeeds_ForGivenK(kl, ka, kb, kx, ky, K, perturb, edges);
        S = int(std::sqrt(double(sz) / double(K)) + 2.0);
    } else {
        S = std::max(value, 1);
        GetLABXYSeeds_ForGivenStepSize(kl, ka, kb, kx, ky, S, perturb, edges);
        K = int(std::max<int64_t>(int64_t(sz) / (int64_t(S) * S), 1));
    }
    PerformSuperpixelSegmentation_VariableSandM(kl, ka, kb, kx, ky, labels, S, kIterations);
    numlabels = int(kl.size());
    std::vector<int> connected(sz);
    EnforceLabelConnectivity(labels, width, height, connected.data(), numlabels, K);
    std::copy(connected.begin(), connected.end(), labels);
}

void SLIC::PerformSLICO_ForGivenK(const unsigned int* pixels, int w, int h, int* labels, int& numlabels, const int& K,
                                  const double&) {
    segment(pixels, w, h, labels, numlabels, true, K);
}

void SLIC::PerformSLICO_ForGivenStepSize(const unsigned int* pixels, int w, int h, int* labels, int& numlabels,
                                         const int& step, const double&) {
    segment(pixels, w, h, labels, numlabels, false, step);
}
