/*
 * Denoises by cutting small DCT coefficients in many overlapping 8x8 windows and averaging what
 * the windows say about each pixel. The transforms look their cosines up in a table built once per
 * size, and one table serves both directions. The window loop adds to a shared accumulator that
 * holds channel sums and a hit count, and a last pass divides the one by the other into the
 * output.
 */
#include <vexa/denoise_kernels/DctDenoise.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <source_location>
#include <string>
#include <vector>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/ZazeCout.h>

namespace {

// Row k holds the k-th cosine, scaled so that the rows are orthonormal. The inverse is therefore
// the transposed table, and no further scaling is needed in either direction.
template <int N>
struct DctTable {
    std::array<float, N * N> c;
    DctTable() {
        for (int k = 0; k < N; k++)
            for (int n = 0; n < N; n++) {
                const double a = k == 0 ? std::sqrt(1.0 / N) : std::sqrt(2.0 / N);
                c[k * N + n] = float(a * std::cos(M_PI * (2 * n + 1) * k / (2.0 * N)));
            }
    }
};

template <int N>
const DctTable<N>& table() {
    static const DctTable<N> t;
    return t;
}

// The entry points' one check of the direction: a bad one is reported once for the call (the
// console keeps its old trace line beside the diagnostic) and the call changes nothing.
bool directionIsValid(int flag, const std::source_location& where = std::source_location::current()) {
    if (flag == 1 || flag == -1) return true;
    zaze::cout << "Error: DCT1D flag should be 1 (forward) or -1 (inverse). " << std::endl;
    vexa::writeDiagnostic("flag " + std::to_string(flag) + " should be 1 (forward) or -1 (inverse)", where);
    return false;
}

// flag: 1 forward, -1 inverse (checked by the caller).
template <int N>
void dct1d(const float* src, float* dst, int flag) {
    // src and dst must not overlap: dst[k] is written while later sums still read the whole of
    // src.
    const float* c = table<N>().c.data();
    for (int k = 0; k < N; k++) {
        float sum = 0.f;
        for (int n = 0; n < N; n++) sum += (flag == 1 ? c[k * N + n] : c[n * N + k]) * src[n];
        dst[k] = sum;
    }
}

// Rows into a scratch block, transpose, rows again, transpose back.
template <int N>
void dct2d(float* block, int flag) {
    std::array<float, N * N> a, b;
    std::copy(block, block + N * N, a.begin());
    b = a;
    for (int r = 0; r < N; r++) dct1d<N>(block + r * N, b.data() + r * N, flag);
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) a[c * N + r] = b[r * N + c];
    b = a;
    for (int r = 0; r < N; r++) dct1d<N>(a.data() + r * N, b.data() + r * N, flag);
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) block[c * N + r] = b[r * N + c];
}

// channels: values per pixel; first: first denoised channel; count: denoised channels.
void denoise(const float* in, float* out, int width, int height, float sigma, int channels, int first, int count) {
    if (height <= 0) return;
    const float T = sigma * sigma;
    const int rec = count + 1;
    std::vector<float> acc(size_t(std::max(width, 0)) * height * rec, 0.f);
    // Room for three channels, so count must not exceed 3.
    float blocks[3][64];
    int by = 0;
    // Windows cover by - 4 to by + 3 and move on by 1 to 4, so neighbours leave no gap. The last
    // start is at least height - 4 and thus reaches the last row; the same holds for columns.
    do {
        int bx = 0;
        while (bx < width) {
            for (int i = 0; i < 8; i++) {
                const int r = std::clamp(by - 4 + i, 0, height - 1);
                for (int j = 0; j < 8; j++) {
                    const int c = std::clamp(bx - 4 + j, 0, width - 1);
                    const float* px = in + (size_t(r) * width + c) * channels;
                    for (int k = 0; k < count; k++) blocks[k][i * 8 + j] = px[first + k];
                }
            }
            for (int k = 0; k < count; k++) {
                DCT2D8x8(blocks[k], 1);
                for (float& v : blocks[k])
                    if (!(T < v * v)) v = 0.f;
                DCT2D8x8(blocks[k], -1);
            }
            for (int i = 0; i < 8; i++) {
                const int r = std::clamp(by - 4 + i, 0, height - 1);
                for (int j = 0; j < 8; j++) {
                    const int c = std::clamp(bx - 4 + j, 0, width - 1);
                    float* a = acc.data() + (size_t(r) * width + c) * rec;
                    // At the borders several window cells clamp to the same pixel; each adds its
                    // value and its count, so the average stays balanced.
                    for (int k = 0; k < count; k++) a[k] += blocks[k][i * 8 + j];
                    a[count] += 1.f;
                }
            }
            bx += 1 + std::rand() % 4;
        }
        by += 1 + std::rand() % 4;
    } while (by < height);
    if (width <= 0) return;
    // The input is no longer read at this point, so in and out may be the same buffer.
    vexa::forEachRow(height, [&](int y) {
        for (int x = 0; x < width; x++) {
            const float* a = acc.data() + (size_t(y) * width + x) * rec;
            // The window steps give each pixel at least one hit, so the count is not zero.
            const float inv = 1.f / a[count];
            float* o = out + (size_t(y) * width + x) * channels;
            for (int k = 0; k < count; k++) o[first + k] = a[k] * inv;
        }
    });
}

}  // namespace

extern "C" {

// An invalid flag leaves the output (the block) as it was.
void DCT1D(float* src, float* dst, int flag) {
    // Reads and writes 8 values; src and dst must be separate.
    if (directionIsValid(flag)) dct1d<8>(src, dst, flag);
}
// As DCT1D, for 16 values.
void DCT1D16(float* src, float* dst, int flag) {
    if (directionIsValid(flag)) dct1d<16>(src, dst, flag);
}
// Transforms 64 values in place, with rows stored one after the other.
void DCT2D8x8(float* block, int flag) {
    if (directionIsValid(flag)) dct2d<8>(block, flag);
}
void DCT2D16x16(float* block, int flag) {
    if (directionIsValid(flag)) dct2d<16>(block, flag);
}

// Four values per pixel, starting at channel 1, three of them denoised.
void fdct_denoise(const float* in, float* out, int width, int height, float sigma) {
    denoise(in, out, width, height, sigma, 4, 1, 3);
}

void fdct_denoise_gray(const float* in, float* out, int width, int height, float sigma) {
    denoise(in, out, width, height, sigma, 1, 0, 1);
}
}
