#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace zaze {

// A pixel of N floats; all arithmetic is lane by lane, so one template serves the one-float,
// RGB and ARGB layouts of the C-style imaging layer.
template <int N>
struct pixel_n {
    float c[N];

    static constexpr int channels = N;
    static pixel_n splat(float v) { pixel_n p; for (int i = 0; i < N; ++i) p.c[i] = v; return p; }

    pixel_n& operator+=(const pixel_n& o) { for (int i = 0; i < N; ++i) c[i] += o.c[i]; return *this; }
    pixel_n& operator-=(const pixel_n& o) { for (int i = 0; i < N; ++i) c[i] -= o.c[i]; return *this; }
    friend pixel_n operator+(pixel_n a, const pixel_n& b) { return a += b; }
    friend pixel_n operator-(pixel_n a, const pixel_n& b) { return a -= b; }
    friend pixel_n operator*(pixel_n a, const pixel_n& b) { for (int i = 0; i < N; ++i) a.c[i] *= b.c[i]; return a; }
    friend pixel_n operator/(pixel_n a, const pixel_n& b) { for (int i = 0; i < N; ++i) a.c[i] /= b.c[i]; return a; }
    friend pixel_n operator*(pixel_n a, float k) { for (int i = 0; i < N; ++i) a.c[i] *= k; return a; }
    friend pixel_n operator+(pixel_n a, float k) { for (int i = 0; i < N; ++i) a.c[i] += k; return a; }
};

using pixel_gray_t = pixel_n<1>;  // one float
using pixel_rgb_t = pixel_n<3>;   // r, g, b
using pixel_t = pixel_n<4>;       // a, r, g, b

static_assert(sizeof(pixel_gray_t) == 4 && sizeof(pixel_rgb_t) == 12 && sizeof(pixel_t) == 16);

// Scratch of `count` pixels by the layout's rule: one-float and RGB buffers come from the pooled
// memory manager, four-float buffers from the system allocator with 16-byte alignment.
template <typename P>
class scratch_t {
public:
    explicit scratch_t(size_t count) : count_(count) {
        const size_t bytes = (count ? count : 1) * sizeof(P);
        if constexpr (P::channels == 4) {
            data_ = static_cast<P*>(std::aligned_alloc(16, (bytes + 15) / 16 * 16));
            if (!data_) throw std::bad_alloc();
        } else {
            data_ = reinterpret_cast<P*>(vexa::MemoryManager::instance()->allocate(bytes, false));
        }
    }
    ~scratch_t() {
        if constexpr (P::channels == 4) std::free(data_);
        else vexa::MemoryManager::instance()->free(reinterpret_cast<uint8_t*>(data_));
    }
    scratch_t(const scratch_t&) = delete;
    scratch_t& operator=(const scratch_t&) = delete;

    P* data() { return data_; }
    float* floats() { return reinterpret_cast<float*>(data_); }
    P& operator[](size_t i) { return data_[i]; }
    size_t size() const { return count_; }

private:
    P* data_ = nullptr;
    size_t count_ = 0;
};

}  // namespace zaze
