/*
 * Smooths a plane by scattering each pixel, as its value and a weight of 1, onto the corners of a
 * lattice cell in five dimensions, blurring the lattice and reading it back. filterGray builds a
 * Lattice, calls splat for each pixel in row order, then blur once, then slice once per pixel.
 * Splat records where each pixel went and slice consumes that record, so both must visit the
 * pixels in the same order. LatticeTable stores just the vertices that pixels touch and identifies
 * them by offsets, which stay valid when it grows.
 */
#include <vexa/denoise_kernels/Permutohedral.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include <vexa/imaging/ZazeCout.h>

namespace permutohedral_bf {

namespace {

// Open addressing with linear probing; keys store the first d coordinates (the last follows
// from the zero sum), values vd floats per point, both in insertion order.
class LatticeTable {
public:
    // Key and value storage covers half the slots, because lookup grows the table before it is
    // half full. That also keeps free slots, without which the probe loop could not end on an
    // absent key.
    LatticeTable(int d, int vd, size_t capacity) : d_(d), vd_(vd), capacity_(capacity) {
        slots_.assign(capacity_, Slot{-1, -1});
        keys_.resize(capacity_ / 2 * d_);
        values_.assign(capacity_ / 2 * vd_, 0.f);
    }

    // Value index of the key, or -1 when it is absent and `create` is false.
    int lookup(const short* key, bool create) {
        // Growing must come before the hash is reduced, since the slot index depends on capacity_.
        // With 32768 slots the table doubles on the first creating lookup after 16383 keys are
        // stored.
        if (create && filled_ + 1 >= capacity_ / 2) grow();
        size_t h = hash(key) % capacity_;
        while (true) {
            Slot& s = slots_[h];
            if (s.key < 0) {
                if (!create) return -1;
                std::memcpy(&keys_[filled_ * d_], key, sizeof(short) * d_);
                // Key n starts at n * d_ and its values at n * vd_; blur relies on this to walk
                // the vertices by number.
                s = {int(filled_ * d_), int(filled_ * vd_)};
                filled_++;
                return s.value;
            }
            if (std::memcmp(&keys_[s.key], key, sizeof(short) * d_) == 0) return s.value;
            h = (h + 1) % capacity_;
        }
    }

    size_t size() const { return filled_; }
    const short* key(size_t n) const { return &keys_[n * d_]; }
    float* values() { return values_.data(); }
    std::vector<float>& valueStore() { return values_; }

private:
    struct Slot {
        int key;
        int value;
    };

    uint64_t hash(const short* key) const {
        uint64_t h = 0;
        for (int j = 0; j < d_; j++) h = (h + uint64_t(int64_t(key[j]))) * 2531011ull;
        return h;
    }

    void grow() {
        zaze::cout << "Resizing hash table" << std::endl;
        capacity_ *= 2;
        keys_.resize(capacity_ / 2 * d_);
        values_.resize(capacity_ / 2 * vd_, 0.f);
        std::vector<Slot> old;
        old.swap(slots_);
        // Slot positions depend on the capacity, so every used slot is placed again, but the
        // offsets it holds do not change.
        slots_.assign(capacity_, Slot{-1, -1});
        for (const Slot& s : old) {
            if (s.key < 0) continue;
            size_t h = hash(&keys_[s.key]) % capacity_;
            while (slots_[h].key >= 0) h = (h + 1) % capacity_;
            slots_[h] = s;
        }
    }

    int d_, vd_;
    size_t capacity_;
    size_t filled_ = 0;
    std::vector<Slot> slots_;
    std::vector<short> keys_;
    std::vector<float> values_;
};

class Lattice {
public:
    Lattice(int d, int vd, size_t points, size_t capacity)
        : d_(d), vd_(vd), scale_(d), canonical_((d + 1) * (d + 1)), elevated_(d + 1), greedy_(d + 1),
          place_(d + 1), bary_(d + 2), key_(d + 1), table_(d, vd, capacity) {
        // Divides out the length sqrt((i + 1)(i + 2)) of each column of the projection in splat,
        // then stretches the space so that one unit of p is about one standard deviation of the
        // filter. For d = 5 the factors run from 3.46 down to 0.89.
        for (int i = 0; i < d; i++) scale_[i] = float(d + 1) * 0.8164966f / std::sqrt(float((i + 1) * (i + 2)));
        // Row k gives, by rank, the step from a cell's base vertex to its corner k. For d = 5 and
        // k = 2, ranks 0 to 3 get 2 and ranks 4 and 5 get -4, which keeps the zero sum.
        for (int k = 0; k <= d; k++)
            for (int j = 0; j <= d; j++) canonical_[k * (d + 1) + j] = short(j <= d - k ? k : k - (d + 1));
        replay_.reserve(points * (d + 1));
    }

    void splat(const float* p, const float* v) {
        const int d = d_;
        float* e = elevated_.data();
        // Projects p onto the plane of d + 1 coordinates that sum to zero. Each coordinate builds
        // on the one after it, so they are filled from d down to 0.
        e[d] = -d * p[d - 1] * scale_[d - 1];
        for (int i = d - 1; i > 0; i--) e[i] = e[i + 1] - i * p[i - 1] * scale_[i - 1] + (i + 2) * p[i] * scale_[i];
        e[0] = e[1] + 2 * p[0] * scale_[0];

        const float s = 1.f / float(d + 1);
        int sum = 0;
        for (int i = 0; i <= d; i++) {
            // Rounds to the nearest multiple of d + 1, ties going down: for d = 5, 8 and 9 become
            // 6 and 10 becomes 12.
            const float up = std::ceil(e[i] * s) * float(d + 1), down = std::floor(e[i] * s) * float(d + 1);
            greedy_[i] = short(up - e[i] < e[i] - down ? up : down);
            sum += greedy_[i];
        }
        sum /= d + 1;
        std::fill(place_.begin(), place_.end(), 0);
        for (int i = 0; i < d; i++)
            for (int j = i + 1; j <= d; j++) {
                // Ranks the coordinates by rounding residue, largest first. A tie favours the
                // lower index, so the ranks stay a permutation of 0 to d.
                if (e[j] - greedy_[j] <= e[i] - greedy_[i])
                    place_[j]++;
                else
                    place_[i]++;
            }
        // Rounding left the zero-sum plane by sum steps, so the coordinates with the smallest
        // residues step down. Their residues become the largest and the ranks rotate: for d = 5
        // and sum = 1, rank 5 loses 6 and becomes rank 0, and the others move up by one.
        if (sum > 0) {
            for (int i = 0; i <= d; i++) {
                if (place_[i] >= d + 1 - sum) {
                    greedy_[i] = short(greedy_[i] - (d + 1));
                    place_[i] = int8_t(place_[i] + sum - (d + 1));
                } else {
                    place_[i] = int8_t(place_[i] + sum);
                }
            }
        } else if (sum < 0) {
            // The mirror case: for d = 5 and sum = -1, rank 0 gains 6 and becomes rank 5, and the
            // others move down by one.
            for (int i = 0; i <= d; i++) {
                if (place_[i] < -sum) {
                    greedy_[i] = short(greedy_[i] + (d + 1));
                    place_[i] = int8_t(place_[i] + (d + 1) + sum);
                } else {
                    place_[i] = int8_t(place_[i] + sum);
                }
            }
        }
        // Corner weights are differences between residues of adjacent ranks. The extra last slot
        // is folded into bary_[0], after which weights 0 to d sum to 1; a point exactly on a
        // vertex gives that vertex the full weight.
        std::fill(bary_.begin(), bary_.end(), 0.f);
        for (int i = 0; i <= d; i++) {
            const float t = (e[i] - greedy_[i]) * s;
            bary_[d - place_[i]] += t;
            bary_[d + 1 - place_[i]] -= t;
        }
        bary_[0] += 1.f + bary_[d + 1];
        for (int k = 0; k <= d; k++) {
            for (int j = 0; j < d; j++) key_[j] = short(greedy_[j] + canonical_[k * (d + 1) + place_[j]]);
            // values() may be read only after the lookup, because creating a vertex can move the
            // storage. For the same reason the replay keeps an offset and not a pointer.
            const int at = table_.lookup(key_.data(), true);
            float* block = table_.values() + at;
            for (int c = 0; c < vd_; c++) block[c] += bary_[k] * v[c];
            replay_.push_back({at, bary_[k]});
        }
    }

    // Runs a 1-2-1 kernel along each of the d + 1 lattice directions in turn. Its lookups never
    // create, so the vertex count stays fixed while it works, and an absent neighbour counts as
    // zero.
    void blur() {
        const int d = d_;
        const size_t n = table_.size();
        std::vector<float> next(table_.valueStore().size(), 0.f);
        std::vector<float> zero(vd_, 0.f);
        std::vector<short> lower(d), upper(d);
        for (int a = 0; a <= d; a++) {
            char label[16];
            std::snprintf(label, sizeof label, " %d", a);
            zaze::cout << label << std::flush;
            float* old = table_.values();
            for (size_t i = 0; i < n; i++) {
                const short* key = table_.key(i);
                for (int j = 0; j < d; j++) {
                    lower[j] = short(key[j] + 1);
                    upper[j] = short(key[j] - 1);
                }
                // Along axis a a neighbour differs by d one way and by 1 the other way elsewhere:
                // for d = 5 and a = 2 the step is 1, 1, -5, 1, 1 and an unstored 1. When a equals
                // d the special coordinate is the unstored one, so the stored ones all move by 1.
                if (a < d) {
                    lower[a] = short(key[a] - d);
                    upper[a] = short(key[a] + d);
                }
                const int lo = table_.lookup(lower.data(), false), hi = table_.lookup(upper.data(), false);
                const float* l = lo >= 0 ? old + lo : zero.data();
                const float* h = hi >= 0 ? old + hi : zero.data();
                const float* self = old + i * vd_;
                float* out = next.data() + i * vd_;
                for (int c = 0; c < vd_; c++) out[c] = 0.25f * l[c] + 0.5f * self[c] + 0.25f * h[c];
            }
            // Each pass reads only the finished result of the one before. The swap changes the
            // table's buffer, which is why old is fetched again per pass.
            next.swap(table_.valueStore());
        }
        zaze::cout << std::endl;
    }

    // Replays the next d + 1 recorded vertices of a pixel.
    void slice(float* out) {
        std::fill(out, out + vd_, 0.f);
        for (int k = 0; k <= d_; k++) {
            const Replay& r = replay_[cursor_++];
            const float* block = table_.values() + r.offset;
            for (int c = 0; c < vd_; c++) out[c] += r.weight * block[c];
        }
    }

private:
    struct Replay {
        int offset;
        float weight;
    };

    int d_, vd_;
    std::vector<float> scale_;
    std::vector<short> canonical_;
    std::vector<float> elevated_;
    std::vector<short> greedy_;
    std::vector<int8_t> place_;
    std::vector<float> bary_;
    std::vector<short> key_;
    LatticeTable table_;
    std::vector<Replay> replay_;
    size_t cursor_ = 0;
};

// Moves mark to the present as it measures, so consecutive calls time consecutive phases.
double millisecondsSince(std::chrono::steady_clock::time_point& mark) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return ms;
}

}  // namespace

void filterGray(const float* src, float* dst, int width, int height, float sigma_s, float sigma_r,
                size_t initialCapacity) {
    if (width <= 0 || height <= 0 || !dst) return;
    const size_t n = size_t(width) * size_t(height);
    std::vector<float> zeros;
    if (!src) {
        zeros.assign(n, 0.f);
        src = zeros.data();
    }
    // No kernel width to scale by: the plane passes unchanged.
    if (!(sigma_s > 0.f) || !(sigma_r > 0.f)) {
        std::memcpy(dst, src, n * sizeof(float));
        return;
    }
    auto mark = std::chrono::steady_clock::now();
    Lattice lattice(5, 2, n, initialCapacity);
    const double init = millisecondsSince(mark);
    zaze::cout << "Splatting..." << std::endl;
    const float is = 1.f / sigma_s, ir = 1.f / sigma_r;
    auto I = [&](int x, int y) { return src[size_t(y) * width + x]; };
    auto clamp01 = [](float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); };
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Position counts in units of sigma_s, value and slopes in units of sigma_r. At a
            // border the pixel itself replaces the missing neighbour. A flat area gives a slope of
            // 0.5 before scaling, and differences beyond 0.5 either way saturate.
            const float p[5] = {x * is, y * is, I(x, y) * ir,
                                clamp01(I(std::min(x + 1, width - 1), y) - I(std::max(x - 1, 0), y) + 0.5f) * ir,
                                clamp01(I(x, std::min(y + 1, height - 1)) - I(x, std::max(y - 1, 0)) + 0.5f) * ir};
            // The constant 1 goes through the same weights as the value, so dividing by it after
            // slicing cancels whatever weight was lost or gained. A flat plane of 0.5 comes back
            // as 0.5w / w = 0.5.
            const float v[2] = {I(x, y), 1.f};
            lattice.splat(p, v);
        }
    const double splat = millisecondsSince(mark);
    zaze::cout << "Blurring...";
    lattice.blur();
    const double blur = millisecondsSince(mark);
    zaze::cout << "Slicing..." << std::endl;
    std::vector<float> out(n);
    for (size_t i = 0; i < n; i++) {
        float sw[2];
        lattice.slice(sw);
        out[i] = sw[0] / sw[1];
    }
    const double slice = millisecondsSince(mark);
    const std::pair<const char*, double> lines[] = {{"Init  ", init}, {"Splat ", splat}, {"Blur  ", blur}, {"Slice ", slice}};
    for (auto [label, ms] : lines) {
        char text[64];
        std::snprintf(text, sizeof text, "%s: %3.3f ms", label, ms);
        zaze::cout << text << std::endl;
    }
    std::memcpy(dst, out.data(), n * sizeof(float));
}

}  // namespace permutohedral_bf

extern "C" void permutohedral_bf_gray(const float* src, float* dst, int width, int height, float sigma_s,
                                      float sigma_r) {
    // The table grows on demand, so this starting size affects the number of resizes and not the
    // result.
    permutohedral_bf::filterGray(src, dst, width, height, sigma_s, sigma_r, 32768);
}
