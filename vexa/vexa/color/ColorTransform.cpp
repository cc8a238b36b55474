#include <vexa/color/ColorTransform.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <lcms2.h>

#include <vexa/color/EmbeddedProfiles.h>
#include <vexa/color/KelvraToSRGB.h>
#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/PowerLanes.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

namespace vexa {

namespace {

int channelsOf(ImageDataType layout) { return layout == ImageDataType_RGBA || layout == ImageDataType_ARGB ? 4 : 3; }

cmsUInt32Number cmsFormat(ImageDataType layout, cmsTransformType type) {
    static const cmsUInt32Number kFormats[3][4] = {
        {TYPE_RGBA_8, TYPE_ARGB_8, TYPE_RGB_8, TYPE_BGR_8},
        {TYPE_RGBA_16, TYPE_ARGB_16, TYPE_RGB_16, TYPE_BGR_16},
        {TYPE_RGBA_FLT, TYPE_ARGB_FLT, TYPE_RGB_FLT, TYPE_BGR_FLT},
    };
    if (layout < 0 || layout > 3) {
        writeDiagnostic("Unsupported imageDataType");
        return 0;  // Little CMS refuses format 0
    }
    if (type < 0 || type > 2) return 0;
    return kFormats[type][layout];
}

bool validSize(Size size) { return size.width >= 0 && size.height >= 0; }

// Runs cmsDoTransform over [0, n) in chunks; one transform serves every worker.
void transformChunks(cmsHTRANSFORM t, const void* src, void* dst, size_t n, size_t inPixelBytes,
                     size_t outPixelBytes) {
    forEachRun(0, n, [&](size_t first, size_t last) {
        cmsDoTransform(t, static_cast<const char*>(src) + first * inPixelBytes,
                       static_cast<char*>(dst) + first * outPixelBytes, cmsUInt32Number(last - first));
    });
}

// Blocks of `block` pixels in parallel on the vector path, the remainder pixel by pixel.
template <typename Out, size_t block>
void fastKelvraToSRGB(const PixelRGB<float>* src, Out* dst, size_t n) {
    const size_t blocks = n / block;
    forEachRun(0, blocks, [&](size_t first, size_t last) {
        KelvraRGB_To_sRGB_SIMD(src + first * block, dst + first * block, (last - first) * block);
    });
    const size_t done = blocks * block;
    if (done < n) KelvraRGB_To_sRGB(src + done, dst + done, n - done);
}

// From the linear values of the space whose colorants (D50 XYZ, row-major) are `in` to those
// of the space of `out`: out^-1 x in, in double precision and rounded once. The determinant of
// `out` is returned, for the caller to refuse one too near zero.
double joinedMatrix(const double in[9], const double out[9], float m[9]) {
    const double* a = out;
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    double inv[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inv[i * 3 + j] = (a[r0 * 3 + c0] * a[r1 * 3 + c1] - a[r0 * 3 + c1] * a[r1 * 3 + c0]) / det;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += inv[i * 3 + k] * in[k * 3 + j];
            m[i * 3 + j] = float(sum);
        }
    return det;
}

// Float buffers between two built-in profiles without Little CMS: its closed-form curves
// evaluate in double precision, several times slower than this for the same result.
class ShaperTransform {
public:
    // `lanes`: the per-value steps eight at a time in AVX2 lanes where the processor has them
    // (the same operations in the same order: the same bits).
    ShaperTransform(const MatrixShaper& in, const MatrixShaper& out, bool lanes = true) : in_(in), out_(out) {
        joinedMatrix(in.toXYZ, out.toXYZ, m_);
        gammaIn_ = float(in.gamma);
        gammaOut_ = out.curve == MatrixShaper::Power ? float(1.0 / out.gamma) : 1.0f;
#if defined(__x86_64__)
        lanes_ = lanes && lanes8::available();
#else
        (void)lanes;
#endif
    }

    void run(const float* src, float* dst, size_t n, ImageDataType layout) const {
        // Offsets of r, g, b and alpha (-1: none) within a pixel.
        static const int kOffsets[4][4] = {{0, 1, 2, 3}, {1, 2, 3, 0}, {0, 1, 2, -1}, {2, 1, 0, -1}};
        const int* o = kOffsets[layout];
        const size_t step = size_t(channelsOf(layout));
        forEachRun(0, n, [&](size_t first, size_t last) {
            // A short run would spend more on filling the table than it spares.
            std::optional<DecodeMemo> memo;
            if (in_.curve != MatrixShaper::Linear && last - first >= 4096) memo.emplace(*this);
            // A block's values are decoded and encoded together, for the power curves' lanes.
            float channel[3 * kBlock], linear[3 * kBlock], alpha[kBlock];
            // Three-channel pixels in their own order are the block as it lies.
            const bool plainRGB = layout == ImageDataType_RGB;
            for (size_t b = first; b < last; b += kBlock) {
                const size_t count = std::min(kBlock, last - b);
                if (plainRGB) {
                    std::memcpy(channel, src + b * 3, 3 * count * sizeof(float));
                } else {
                    for (size_t i = 0; i < count; ++i) {
                        const float* s = src + (b + i) * step;
                        for (int c = 0; c < 3; ++c) channel[3 * i + c] = s[o[c]];
                        alpha[i] = o[3] >= 0 ? s[o[3]] : 0.0f;  // read before an in-place write
                    }
                }
                if (memo) memo->decode(channel, 3 * count);
                else decode(channel, 3 * count);
                size_t i = 0;
#if defined(__x86_64__)
                if (lanes_) i = matrix8(m_, channel, linear, count);
#endif
                for (; i < count; ++i) {
                    const float lr = channel[3 * i], lg = channel[3 * i + 1], lb = channel[3 * i + 2];
                    linear[3 * i] = m_[0] * lr + m_[1] * lg + m_[2] * lb;
                    linear[3 * i + 1] = m_[3] * lr + m_[4] * lg + m_[5] * lb;
                    linear[3 * i + 2] = m_[6] * lr + m_[7] * lg + m_[8] * lb;
                }
                encode(linear, 3 * count);
                if (plainRGB) {
                    std::memcpy(dst + b * 3, linear, 3 * count * sizeof(float));
                    continue;
                }
                for (size_t i = 0; i < count; ++i) {
                    float* d = dst + (b + i) * step;
                    for (int c = 0; c < 3; ++c) d[o[c]] = linear[3 * i + c];
                    if (o[3] >= 0) d[o[3]] = alpha[i];
                }
            }
        });
    }

private:
    static constexpr size_t kBlock = 512;

    // A picture read from an 8- or 16-bit file holds few distinct levels (a camera's JPEG
    // preview 256 a channel): the decode of each is remembered by the level's bits in a
    // direct-mapped table, exactly, and most of the power curve's calls are spared (they were
    // a tenth of a raw open's processor time, on its preview). The levels a block misses are
    // decoded together, in the lanes.
    class DecodeMemo {
    public:
        explicit DecodeMemo(const ShaperTransform& t) : t_(t) {
            float none = std::bit_cast<float>(kNone);
            t.decode(&none, 1);
            keys_.fill(kNone);
            values_.fill(none);
        }
        // In place over at most 3 kBlock values.
        void decode(float* v, size_t n) {
            size_t missed = 0;
            for (size_t i = 0; i < n; ++i) {
                const size_t slot = slotOf(v[i]);
                if (keys_[slot] == std::bit_cast<uint32_t>(v[i])) {
                    v[i] = values_[slot];
                } else {
                    where_[missed] = uint16_t(i);
                    misses_[missed++] = v[i];
                }
            }
            if (missed == 0) return;
            const float* levels = misses_.data();
            std::array<float, 3 * kBlock> decoded;
            std::copy(levels, levels + missed, decoded.begin());
            t_.decode(decoded.data(), missed);
            for (size_t j = 0; j < missed; ++j) {
                const size_t slot = slotOf(levels[j]);
                keys_[slot] = std::bit_cast<uint32_t>(levels[j]);
                values_[slot] = decoded[j];
                v[where_[j]] = decoded[j];
            }
        }

    private:
        static size_t slotOf(float x) {
            const uint32_t bits = std::bit_cast<uint32_t>(x);
            return size_t(((bits ^ (bits >> 15)) * 2654435761u) >> (32 - kLog2Slots));
        }
        static constexpr int kLog2Slots = 11;
        static constexpr uint32_t kNone = 0xFFFFFFFFu;  // a NaN: its slot holds its own decode
        const ShaperTransform& t_;
        std::array<uint32_t, size_t(1) << kLog2Slots> keys_;
        std::array<float, size_t(1) << kLog2Slots> values_;
        std::array<float, 3 * kBlock> misses_;
        std::array<uint16_t, 3 * kBlock> where_;
    };

    // In place over at most 3 kBlock values; powers go through powerSpan (std::pow's bits), and
    // the values a curve does not raise are given 1 to raise meanwhile. The same continuation
    // as Little CMS gives the closed-form curves: the sRGB curve's linear segment carries on
    // below 0, a power curve takes negative values to 0.
    void decode(float* v, size_t n) const {
        if (in_.curve == MatrixShaper::Linear) return;
        const bool power = in_.curve == MatrixShaper::Power;
        const float knee = power ? 0.0f : 0.04045f;
        float raised[3 * kBlock];
        size_t i = 0;
#if defined(__x86_64__)
        if (lanes_ && n >= 8) i = power ? powerArguments8(v, raised, n, knee) : srgbDecodeArguments8(v, raised, n, knee);
#endif
        for (; i < n; ++i) raised[i] = v[i] < knee ? 1.0f : power ? v[i] : (v[i] + 0.055f) / 1.055f;
        powerSpan(raised, raised, n, power ? gammaIn_ : 2.4f);
        i = 0;
        if (power) {
            takePowers(v, raised, n);
        } else {
#if defined(__x86_64__)
            if (lanes_ && n >= 8) i = srgbDecodeResults8(v, raised, n, knee);
#endif
            for (; i < n; ++i) v[i] = v[i] < knee ? v[i] / 12.92f : raised[i];
        }
    }
    // A power curve's results: negative values give 0, the rest their raised value.
    void takePowers(float* v, const float* raised, size_t n) const {
        size_t i = 0;
#if defined(__x86_64__)
        if (lanes_ && n >= 8) i = powerResults8(v, raised, n);
#endif
        for (; i < n; ++i) v[i] = v[i] < 0 ? 0.0f : raised[i];
    }
    void encode(float* v, size_t n) const {
        if (out_.curve == MatrixShaper::Linear) return;
        const bool power = out_.curve == MatrixShaper::Power;
        const float knee = power ? 0.0f : 0.0031308f;
        float raised[3 * kBlock];
        size_t i = 0;
#if defined(__x86_64__)
        if (lanes_ && n >= 8) i = powerArguments8(v, raised, n, knee);
#endif
        for (; i < n; ++i) raised[i] = v[i] < knee ? 1.0f : v[i];
        powerSpan(raised, raised, n, power ? gammaOut_ : 1.0f / 2.4f);
        i = 0;
        if (power) {
            takePowers(v, raised, n);
        } else {
#if defined(__x86_64__)
            if (lanes_ && n >= 8) i = srgbEncodeResults8(v, raised, n, knee);
#endif
            for (; i < n; ++i) v[i] = v[i] < knee ? v[i] * 12.92f : 1.055f * raised[i] - 0.055f;
        }
    }

#if defined(__x86_64__)
    // The loops above, eight values at a time; each answers how far it went.
    [[gnu::target("avx2")]] static size_t matrix8(const float* m, const float* in, float* out, size_t count) {
        const __m256 m0 = _mm256_set1_ps(m[0]), m1 = _mm256_set1_ps(m[1]), m2 = _mm256_set1_ps(m[2]);
        const __m256 m3 = _mm256_set1_ps(m[3]), m4 = _mm256_set1_ps(m[4]), m5 = _mm256_set1_ps(m[5]);
        const __m256 m6 = _mm256_set1_ps(m[6]), m7 = _mm256_set1_ps(m[7]), m8 = _mm256_set1_ps(m[8]);
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            __m256 r, g, b;
            lanes8::loadRGB8(in + 3 * i, r, g, b);
            const __m256 x = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m0, r), _mm256_mul_ps(m1, g)), _mm256_mul_ps(m2, b));
            const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m3, r), _mm256_mul_ps(m4, g)), _mm256_mul_ps(m5, b));
            const __m256 z = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m6, r), _mm256_mul_ps(m7, g)), _mm256_mul_ps(m8, b));
            lanes8::storeRGB8(out + 3 * i, x, y, z);
        }
        return i;
    }
    // v < knee ? 1 : v.
    [[gnu::target("avx2")]] static size_t powerArguments8(const float* v, float* raised, size_t n, float knee) {
        const __m256 k = _mm256_set1_ps(knee), one = _mm256_set1_ps(1.0f);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256 x = _mm256_loadu_ps(v + i);
            _mm256_storeu_ps(raised + i, lanes8::select(_mm256_cmp_ps(x, k, _CMP_LT_OQ), one, x));
        }
        return i;
    }
    // v < knee ? 1 : (v + 0.055) / 1.055.
    [[gnu::target("avx2")]] static size_t srgbDecodeArguments8(const float* v, float* raised, size_t n, float knee) {
        const __m256 k = _mm256_set1_ps(knee), one = _mm256_set1_ps(1.0f);
        const __m256 offset = _mm256_set1_ps(0.055f), scale = _mm256_set1_ps(1.055f);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256 x = _mm256_loadu_ps(v + i);
            const __m256 a = _mm256_div_ps(_mm256_add_ps(x, offset), scale);
            _mm256_storeu_ps(raised + i, lanes8::select(_mm256_cmp_ps(x, k, _CMP_LT_OQ), one, a));
        }
        return i;
    }
    // v < 0 ? 0 : raised.
    [[gnu::target("avx2")]] static size_t powerResults8(float* v, const float* raised, size_t n) {
        const __m256 zero = _mm256_setzero_ps();
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256 x = _mm256_loadu_ps(v + i);
            _mm256_storeu_ps(v + i, lanes8::select(_mm256_cmp_ps(x, zero, _CMP_LT_OQ), zero, _mm256_loadu_ps(raised + i)));
        }
        return i;
    }
    // v < knee ? v / 12.92 : raised.
    [[gnu::target("avx2")]] static size_t srgbDecodeResults8(float* v, const float* raised, size_t n, float knee) {
        const __m256 k = _mm256_set1_ps(knee), slope = _mm256_set1_ps(12.92f);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256 x = _mm256_loadu_ps(v + i);
            _mm256_storeu_ps(v + i, lanes8::select(_mm256_cmp_ps(x, k, _CMP_LT_OQ), _mm256_div_ps(x, slope),
                                                   _mm256_loadu_ps(raised + i)));
        }
        return i;
    }
    // v < knee ? v * 12.92 : 1.055 raised - 0.055.
    [[gnu::target("avx2")]] static size_t srgbEncodeResults8(float* v, const float* raised, size_t n, float knee) {
        const __m256 k = _mm256_set1_ps(knee), slope = _mm256_set1_ps(12.92f);
        const __m256 offset = _mm256_set1_ps(0.055f), scale = _mm256_set1_ps(1.055f);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256 x = _mm256_loadu_ps(v + i);
            const __m256 curve = _mm256_sub_ps(_mm256_mul_ps(scale, _mm256_loadu_ps(raised + i)), offset);
            _mm256_storeu_ps(v + i, lanes8::select(_mm256_cmp_ps(x, k, _CMP_LT_OQ), _mm256_mul_ps(x, slope), curve));
        }
        return i;
    }
#endif

    MatrixShaper in_, out_;
    float m_[9];
    float gammaIn_, gammaOut_;
    bool lanes_ = false;
};

}  // namespace

bool color_detail::builtinShaperTransform(const float* src, float* dst, ImageDataColorProfileType from,
                                          ImageDataColorProfileType to, ImageDataType layout, size_t n, bool lanes) {
    MatrixShaper in, out;
    if (!(layout >= 0 && layout <= 3 && builtinMatrixShaper(from, in) && builtinMatrixShaper(to, out))) return false;
    ShaperTransform(in, out, lanes).run(src, dst, n, layout);
    return true;
}

cmsHTRANSFORM createCmsTransform(const void* inProfile, size_t inSize, cmsTransformType inType,
                                 const void* outProfile, size_t outSize, cmsTransformType outType,
                                 ImageDataType layout) {
    // Float samples may lie outside [0, 1] (merged HDR pictures); integer ones cannot, and keep
    // the stored profiles exactly.
    const bool unbounded = inType == cmsTransformType_Float || outType == cmsTransformType_Float;
    auto open = [unbounded](const void* bytes, size_t size) -> cmsHPROFILE {
        if (!bytes) return nullptr;
        return unbounded ? openUnboundedProfile(bytes, size) : cmsOpenProfileFromMem(bytes, cmsUInt32Number(size));
    };
    cmsHPROFILE in = open(inProfile, inSize);
    cmsHPROFILE out = open(outProfile, outSize);
    cmsHTRANSFORM t = nullptr;
    if (!in || !out) {
        writeDiagnostic("Can't create transform!");
    } else {
        // Little CMS takes two zero formats as "set later" and would then transform through
        // no formatter at all: refuse them here instead.
        const cmsUInt32Number inFormat = cmsFormat(layout, inType), outFormat = cmsFormat(layout, outType);
        // The fourth channel of the four-channel layouts is copied, not left unwritten.
        const cmsUInt32Number flags = channelsOf(layout) == 4 ? cmsFLAGS_COPY_ALPHA : 0;
        if (inFormat != 0 && outFormat != 0)
            t = cmsCreateTransform(in, inFormat, out, outFormat, INTENT_PERCEPTUAL, flags);
    }
    if (in) cmsCloseProfile(in);
    if (out) cmsCloseProfile(out);
    return t;
}

cmsHTRANSFORM createCmsTransform(ImageDataColorProfileType from, ImageDataColorProfileType to, ImageDataType layout) {
    const void* inBytes = nullptr;
    const void* outBytes = nullptr;
    const size_t inSize = getEmbeddedColorProfile(inBytes, from);
    const size_t outSize = getEmbeddedColorProfile(outBytes, to);
    return createCmsTransform(inBytes, inSize, cmsTransformType_Float, outBytes, outSize, cmsTransformType_Float,
                              layout);
}

cmsHTRANSFORM createKelvraSRgbTransformFloat() {
    return createCmsTransform(ImageDataColorProfileType_KelvraRGB, ImageDataColorProfileType_sRGB, ImageDataType_RGB);
}

cmsHTRANSFORM createSRgbKelvraTransformFloat() {
    return createCmsTransform(ImageDataColorProfileType_sRGB, ImageDataColorProfileType_KelvraRGB, ImageDataType_RGB);
}

bool colorTransformIpp(const void* src, void* dst, const void* inProfile, size_t inSize, const void* outProfile,
                       size_t outSize, ImageDataType layout, Size size) {
    if (!src || !dst) {
        writeDiagnostic("Input or Output data is NULL!");
        return false;
    }
    if (!validSize(size)) return false;
    cmsHTRANSFORM t = createCmsTransform(inProfile, inSize, cmsTransformType_Float, outProfile, outSize,
                                         cmsTransformType_Float, layout);
    if (!t) return false;
    // Pixels advance by the layout's own size: four-channel layouts are 16 bytes a pixel.
    const size_t pixelBytes = size_t(channelsOf(layout)) * sizeof(float);
    transformChunks(t, src, dst, size_t(size.area()), pixelBytes, pixelBytes);
    cmsDeleteTransform(t);
    return true;
}

bool colorTransformIpp(const void* src, void* dst, ImageDataColorProfileType from, ImageDataColorProfileType to,
                       ImageDataType layout, Size size) {
    if (!src || !dst) {
        writeDiagnostic("Input or Output data is NULL!");
        return false;
    }
    if (!validSize(size)) return false;
    const size_t n = size_t(size.area());
    if (from == to && layout >= 0 && layout <= 3) {
        // One space on both sides: an exact copy instead of a round trip through the curves.
        if (src != dst) std::memmove(dst, src, n * channelsOf(layout) * sizeof(float));
        return true;
    }
    if (from == ImageDataColorProfileType_KelvraRGB && to == ImageDataColorProfileType_sRGB &&
        layout == ImageDataType_RGB) {
        fastKelvraToSRGB<PixelRGB<float>, 4>(static_cast<const PixelRGB<float>*>(src),
                                            static_cast<PixelRGB<float>*>(dst), n);
        return true;
    }
    if (color_detail::builtinShaperTransform(static_cast<const float*>(src), static_cast<float*>(dst), from, to, layout,
                                             n, true))
        return true;
    cmsHTRANSFORM t = createCmsTransform(from, to, layout);  // reports what is wrong
    if (!t) return false;
    const size_t pixelBytes = size_t(channelsOf(layout)) * sizeof(float);
    transformChunks(t, src, dst, n, pixelBytes, pixelBytes);
    cmsDeleteTransform(t);
    return true;
}

namespace {

// Integer outputs exist for the working space to sRGB in RGB layout only; others fail silently.
template <typename Out, size_t block>
bool integerOutput(const void* src, Out* dst, ImageDataColorProfileType from, ImageDataColorProfileType to,
                   ImageDataType layout, Size size) {
    if (from != ImageDataColorProfileType_KelvraRGB || to != ImageDataColorProfileType_sRGB ||
        layout != ImageDataType_RGB || !validSize(size))
        return false;
    fastKelvraToSRGB<Out, block>(static_cast<const PixelRGB<float>*>(src), dst, size_t(size.area()));
    return true;
}

// The kept transforms' key: both profiles' bytes, and where the first ends.
std::string profilePairKey(const void* inProfile, size_t inSize, const void* outProfile, size_t outSize) {
    std::string key(static_cast<const char*>(inProfile), inSize);
    key.append(static_cast<const char*>(outProfile), outSize);
    key.append(reinterpret_cast<const char*>(&inSize), sizeof inSize);
    return key;
}

}  // namespace

bool colorTransformIpp(const void* src, PixelRGB_8* dst, ImageDataColorProfileType from,
                       ImageDataColorProfileType to, ImageDataType layout, Size size) {
    if (!src || !dst) {
        writeDiagnostic("Input or Output data is NULL!");
        return false;
    }
    return integerOutput<PixelRGB_8, 16>(src, dst, from, to, layout, size);
}

bool colorTransformIpp(const void* src, PixelRGB_16* dst, ImageDataColorProfileType from,
                       ImageDataColorProfileType to, ImageDataType layout, Size size) {
    if (!src || !dst) {
        writeDiagnostic("Input or Output data is NULL!");
        return false;
    }
    return integerOutput<PixelRGB_16, 8>(src, dst, from, to, layout, size);
}

std::unique_ptr<FileToFloatTransform> FileToFloatTransform::make(const void* inProfile, size_t inSize,
                                                                 const void* outProfile, size_t outSize,
                                                                 ImageDataType layout) {
    cmsHTRANSFORM t = createCmsTransform(inProfile, inSize, cmsTransformType_16U, outProfile, outSize,
                                         cmsTransformType_16U, layout);
    if (!t) return nullptr;
    return std::unique_ptr<FileToFloatTransform>(new FileToFloatTransform(t, size_t(channelsOf(layout))));
}

std::shared_ptr<const FileToFloatTransform> FileToFloatTransform::shared(const void* inProfile, size_t inSize,
                                                                         const void* outProfile, size_t outSize,
                                                                         ImageDataType layout) {
    if (!inProfile || !outProfile) return nullptr;
    struct Entry {
        std::string key;
        std::shared_ptr<const FileToFloatTransform> transform;
    };
    constexpr size_t kKept = 4;
    static std::mutex lock;
    static std::vector<Entry> kept;  // the newest last
    std::string key = profilePairKey(inProfile, inSize, outProfile, outSize);
    key.append(reinterpret_cast<const char*>(&layout), sizeof layout);
    // Held while a transform is built: brackets loading side by side with one profile build it once.
    std::lock_guard guard(lock);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->key == key) {
            Entry e = std::move(*it);
            kept.erase(it);
            kept.push_back(std::move(e));
            return kept.back().transform;
        }
    std::shared_ptr<const FileToFloatTransform> t = make(inProfile, inSize, outProfile, outSize, layout);
    if (!t) return nullptr;
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.push_back({std::move(key), t});
    return t;
}

FileToFloatTransform::~FileToFloatTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void FileToFloatTransform::apply(const uint16_t* src, float* dst, size_t pixels) const {
    // Fixed-size runs, each through its own small buffer: the whole picture is never held twice.
    constexpr size_t kRun = 16384;
    const size_t runs = (pixels + kRun - 1) / kRun;
    forEachIndex(runs, [&](size_t r) {
        const size_t first = r * kRun, count = std::min(kRun, pixels - first);
        ManagedBuffer<unsigned short> t16(count * channels_);
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), src + first * channels_, t16.data(),
                       cmsUInt32Number(count));
        float* out = dst + first * channels_;
        for (size_t i = 0; i < count * channels_; ++i) out[i] = t16[i] * 1.5259022e-05f;
    });
}

bool colorTransformImageMagickToVexa(const void* src, void* dst, const void* inProfile, size_t inSize,
                                     const void* outProfile, size_t outSize, ImageDataType layout, Size size) {
    if (!src || !dst) {
        writeDiagnostic("Input or Output data is NULL!");
        return false;
    }
    if (!validSize(size)) return false;
    const auto t = FileToFloatTransform::make(inProfile, inSize, outProfile, outSize, layout);
    if (!t) return false;
    t->apply(static_cast<const uint16_t*>(src), static_cast<float*>(dst), size_t(size.area()));
    return true;
}

}  // namespace vexa

namespace vexa {

namespace {

// The output curves' grid: floats from 2^-24 up to 2, indexed by their bits, whose exponent and
// first ten mantissa bits pick the node and whose other thirteen bits interpolate linearly. Over
// a 1/1024 of an octave a power curve is straight to within 3e-8 of its value, below float
// rounding; values off the grid (black, negatives, far highlights) take the curve itself.
constexpr int kKeptMantissaBits = 10;
constexpr int kFractionBits = 23 - kKeptMantissaBits;
constexpr uint32_t kGridLowBits = uint32_t(127 - 24) << 23;
constexpr uint32_t kGridHighBits = uint32_t(127 + 1) << 23;
constexpr size_t kGridNodes = ((kGridHighBits - kGridLowBits) >> kFractionBits) + 1;

// Profiles Little CMS reads through tables for the transform's intent (or any intent, to be
// safe) instead of their colorants and curves.
bool hasTables(cmsHPROFILE h, bool input) {
    static const cmsTagSignature kInput[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag,
                                             cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag};
    static const cmsTagSignature kOutput[] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag,
                                              cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag};
    for (const cmsTagSignature tag : input ? kInput : kOutput)
        if (cmsIsTag(h, tag)) return true;
    return false;
}

bool plainMatrixShaper(cmsHPROFILE h, bool input) {
    return h && cmsGetColorSpace(h) == cmsSigRgbData && cmsGetPCS(h) == cmsSigXYZData && cmsIsMatrixShaper(h) &&
           !hasTables(h, input);
}

const cmsToneCurve* curveOf(cmsHPROFILE h, int channel) {
    static const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    return static_cast<const cmsToneCurve*>(cmsReadTag(h, tags[channel]));
}

struct ProfileCloser {
    void operator()(void* h) const {
        if (h) cmsCloseProfile(h);
    }
};
using OpenProfile = std::unique_ptr<void, ProfileCloser>;

}  // namespace

struct EightBitToFloatTransform::Tables {
    // column[c][v]: the joined matrix's column c times input channel c's linear value at code
    // v, for the three outputs (and 0): a pixel's outputs are the sums of its three columns.
    struct alignas(16) Column {
        float out[4];
    };
    Column column[3][256];
    // The output curves' grids, one after the other; channels with the same curve share one.
    std::vector<float> grids;
    const float* encode[3];           // into grids
    int32_t gridOffset[3];            // encode[c] - grids.data()
    cmsToneCurve* inverse[3] = {};    // the output curves' inverses, for values off the grid
    float black[3];

    ~Tables() {
        for (cmsToneCurve* c : inverse)
            if (c) cmsFreeToneCurve(c);
    }

    float encoded(int channel, float x) const {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        float v;
        // Negative values and NaN have bits above the grid's.
        if (bits >= kGridLowBits && bits < kGridHighBits) {
            const uint32_t offset = bits - kGridLowBits, k = offset >> kFractionBits;
            const float f = float(offset & ((1u << kFractionBits) - 1)) * (1.0f / float(1u << kFractionBits));
            const float* e = encode[channel];
            v = e[k] + f * (e[k + 1] - e[k]);
        } else if (x == 0.0f) {
            v = black[channel];  // common in the darker brackets
        } else {
            v = cmsEvalToneCurveFloat(inverse[channel], x);
        }
        return std::clamp(v, 0.0f, 1.0f);
    }

    void pixel(const uint8_t* s, float* d) const {
        const Column &r = column[0][s[0]], &g = column[1][s[1]], &b = column[2][s[2]];
        for (int c = 0; c < 3; ++c) d[c] = encoded(c, r.out[c] + g.out[c] + b.out[c]);
    }

#if defined(__SSE2__)
    // pixel() with the three outputs in lanes 0-2 (lane 3 is 0 throughout), the same
    // operations in the same order; a pixel with an output off the grid other than black
    // takes pixel() itself.
    [[gnu::always_inline]] __m128 pixelLanes(const uint8_t* s) const {
        const __m128 x = _mm_add_ps(_mm_add_ps(_mm_load_ps(column[0][s[0]].out), _mm_load_ps(column[1][s[1]].out)),
                                    _mm_load_ps(column[2][s[2]].out));
        const __m128i bits = _mm_castps_si128(x);
        // As signed integers negative floats lie below the grid and NaN above it.
        const __m128i on = _mm_and_si128(_mm_cmpgt_epi32(bits, _mm_set1_epi32(int32_t(kGridLowBits) - 1)),
                                         _mm_cmplt_epi32(bits, _mm_set1_epi32(int32_t(kGridHighBits))));
        const __m128 zero = _mm_cmpeq_ps(x, _mm_setzero_ps());
        if (_mm_movemask_epi8(_mm_or_si128(on, _mm_castps_si128(zero))) != 0xFFFF) {
            alignas(16) float d[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            pixel(s, d);
            return _mm_load_ps(d);
        }
        // Black lanes read the grid's first node, and take the curve's black.
        const __m128i low = _mm_set1_epi32(int32_t(kGridLowBits));
        const __m128i offset = _mm_sub_epi32(_mm_or_si128(_mm_and_si128(on, bits), _mm_andnot_si128(on, low)), low);
        alignas(16) int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), _mm_srli_epi32(offset, kFractionBits));
        const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(offset, _mm_set1_epi32((1 << kFractionBits) - 1))),
                                    _mm_set1_ps(1.0f / float(1u << kFractionBits)));
        const __m128 lo = _mm_set_ps(0.0f, encode[2][k[2]], encode[1][k[1]], encode[0][k[0]]);
        const __m128 hi = _mm_set_ps(0.0f, encode[2][k[2] + 1], encode[1][k[1] + 1], encode[0][k[0] + 1]);
        const __m128 blacks = _mm_set_ps(0.0f, black[2], black[1], black[0]);
        const __m128 v = lanes::select(zero, blacks, _mm_add_ps(lo, _mm_mul_ps(f, _mm_sub_ps(hi, lo))));
        return lanes::clamp(v, _mm_setzero_ps(), _mm_set1_ps(1.0f));
    }
#endif

#if defined(__x86_64__)
    // `pixels` pixels (a multiple of eight), the bits of pixelLanes: each pixel's column sums as
    // pixelLanes makes them, then eight pixels' 24 outputs (channels interleaved) looked up on
    // their grids three registers at a time. A group with an output off the grid other than black
    // takes pixelLanes pixel by pixel.
    [[gnu::target("avx2")]] void eights(const uint8_t* src, float* dst, size_t pixels) const {
        constexpr size_t kChunk = 64;
        alignas(32) float sums[kChunk * 3 + 4];
        // Float i of a group of 8 pixels is channel i % 3; the groups' three registers start at
        // channels 0, 2 and 1.
        __m256i offsets[3];
        __m256 blacks[3];
        for (int r = 0; r < 3; ++r) {
            alignas(32) int32_t o[8];
            alignas(32) float b[8];
            for (int l = 0; l < 8; ++l) {
                const int channel = (8 * r + l) % 3;
                o[l] = gridOffset[channel];
                b[l] = black[channel];
            }
            offsets[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(o));
            blacks[r] = _mm256_load_ps(b);
        }
        const __m256i below = _mm256_set1_epi32(int32_t(kGridLowBits) - 1), above = _mm256_set1_epi32(int32_t(kGridHighBits));
        const __m256i low = _mm256_set1_epi32(int32_t(kGridLowBits));
        const __m256i fractionMask = _mm256_set1_epi32((1 << kFractionBits) - 1);
        const __m256 fractionScale = _mm256_set1_ps(1.0f / float(1u << kFractionBits));
        const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
        const float* grid = grids.data();
        for (size_t first = 0; first < pixels; first += kChunk) {
            const size_t count = std::min(kChunk, pixels - first);
            const uint8_t* s = src + first * 3;
            for (size_t i = 0; i < count; ++i, s += 3) {
                const __m128 x = _mm_add_ps(_mm_add_ps(_mm_load_ps(column[0][s[0]].out), _mm_load_ps(column[1][s[1]].out)),
                                            _mm_load_ps(column[2][s[2]].out));
                _mm_storeu_ps(sums + i * 3, x);
            }
            for (size_t g = 0; g < count; g += 8) {
                __m256i bitsOf[3], onOf[3];
                __m256 blackOf[3];
                int fit = 0xFF;
                for (int r = 0; r < 3; ++r) {
                    const __m256i bits = _mm256_castps_si256(_mm256_load_ps(sums + g * 3 + 8 * r));
                    bitsOf[r] = bits;
                    onOf[r] = _mm256_and_si256(_mm256_cmpgt_epi32(bits, below), _mm256_cmpgt_epi32(above, bits));
                    blackOf[r] = _mm256_cmp_ps(_mm256_castsi256_ps(bits), zero, _CMP_EQ_OQ);
                    fit &= _mm256_movemask_ps(_mm256_or_ps(_mm256_castsi256_ps(onOf[r]), blackOf[r]));
                }
                float* out = dst + (first + g) * 3;
                if (fit != 0xFF) {
                    for (size_t i = 0; i < 8; ++i) {
                        alignas(16) float d[4];
                        _mm_store_ps(d, pixelLanes(src + (first + g + i) * 3));
                        std::memcpy(out + i * 3, d, 3 * sizeof(float));
                    }
                    continue;
                }
                for (int r = 0; r < 3; ++r) {
                    const __m256i bits = bitsOf[r], on = onOf[r];
                    const __m256 black = blackOf[r];
                    const __m256i offset = _mm256_sub_epi32(_mm256_blendv_epi8(low, bits, on), low);
                    const __m256i k = _mm256_add_epi32(_mm256_srli_epi32(offset, kFractionBits), offsets[r]);
                    const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(offset, fractionMask)), fractionScale);
                    // Each lane's two neighbouring nodes in one load (faster than two gathers),
                    // the nodes' places taken two lanes to a 64-bit move (none is negative): half
                    // the extractions of one a lane. A pair starts at any float: GCC's _mm_load_sd
                    // dereferences a double pointer, misaligned at an odd float, so the low pair
                    // takes the unaligned 64-bit load (the same instruction).
                    const __m128i kLow = _mm256_castsi256_si128(k), kHigh = _mm256_extracti128_si256(k, 1);
                    const uint64_t k01 = uint64_t(_mm_cvtsi128_si64(kLow)), k23 = uint64_t(_mm_extract_epi64(kLow, 1));
                    const uint64_t k45 = uint64_t(_mm_cvtsi128_si64(kHigh)), k67 = uint64_t(_mm_extract_epi64(kHigh, 1));
                    const auto two = [&](uint64_t pair) {
                        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadu_si64(grid + uint32_t(pair))),
                                            reinterpret_cast<const __m64*>(grid + (pair >> 32)));
                    };
                    const __m256 p0 = _mm256_insertf128_ps(_mm256_castps128_ps256(two(k01)), two(k45), 1);
                    const __m256 p1 = _mm256_insertf128_ps(_mm256_castps128_ps256(two(k23)), two(k67), 1);
                    const __m256 lo = _mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
                    const __m256 hi = _mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
                    const __m256 v = _mm256_blendv_ps(_mm256_add_ps(lo, _mm256_mul_ps(f, _mm256_sub_ps(hi, lo))), blacks[r], black);
                    _mm256_storeu_ps(out + 8 * r, lanes8::clamp(v, zero, one));
                }
            }
        }
    }
#endif
};

namespace {
std::atomic<uint64_t> gEightBitTransforms{0};
}  // namespace

EightBitToFloatTransform::EightBitToFloatTransform(std::unique_ptr<Tables> tables)
    : tables_(std::move(tables)), id_(++gEightBitTransforms) {}

std::shared_ptr<const EightBitToFloatTransform> EightBitToFloatTransform::shared(const void* inProfile, size_t inSize,
                                                                                 const void* outProfile, size_t outSize) {
    if (!inProfile || !outProfile) return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<const EightBitToFloatTransform>> made;
    std::string key = profilePairKey(inProfile, inSize, outProfile, outSize);
    // A merge lets go of its brackets, and with them of the transform, before the next one asks:
    // the last few asked for stay held.
    constexpr size_t kHeld = 2;
    static std::vector<std::shared_ptr<const EightBitToFloatTransform>> held;  // the newest last
    const auto hold = [](const std::shared_ptr<const EightBitToFloatTransform>& t) {
        std::erase(held, t);
        if (held.size() == kHeld) held.erase(held.begin());
        held.push_back(t);
    };
    std::lock_guard guard(lock);
    for (auto it = made.begin(); it != made.end();) it = it->second.expired() ? made.erase(it) : std::next(it);
    if (auto it = made.find(key); it != made.end()) {
        std::shared_ptr<const EightBitToFloatTransform> t = it->second.lock();
        hold(t);
        return t;
    }
    std::shared_ptr<const EightBitToFloatTransform> t = make(inProfile, inSize, outProfile, outSize);
    if (!t) return nullptr;
    made[key] = t;
    hold(t);
    return t;
}
EightBitToFloatTransform::~EightBitToFloatTransform() = default;

std::unique_ptr<EightBitToFloatTransform> EightBitToFloatTransform::make(const void* inProfile, size_t inSize,
                                                                         const void* outProfile, size_t outSize) {
    if (!inProfile || !outProfile) return nullptr;
    // Opened as the float transforms open them, so that the built-in profiles' curves are their
    // closed forms.
    const OpenProfile in(openUnboundedProfile(inProfile, inSize)), out(openUnboundedProfile(outProfile, outSize));
    if (!plainMatrixShaper(in.get(), true) || !plainMatrixShaper(out.get(), false)) return nullptr;
    double a[9], b[9];
    if (!readColorants(in.get(), a) || !readColorants(out.get(), b)) return nullptr;
    float matrix[9];
    if (!(std::abs(joinedMatrix(a, b, matrix)) > 1e-9)) return nullptr;

    auto t = std::make_unique<Tables>();
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* curve = curveOf(in.get(), c);
        if (!curve) return nullptr;
        for (int v = 0; v < 256; ++v) {
            // The input codes as the float transform reads them, through the curve as it
            // evaluates it.
            const float linear = cmsEvalToneCurveFloat(curve, float(v) / 255.0f);
            Tables::Column& col = t->column[c][v];
            for (int o = 0; o < 3; ++o) col.out[o] = matrix[o * 3 + c] * linear;
            col.out[3] = 0.0f;
        }
    }
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* curve = curveOf(out.get(), c);
        // A sampled curve's inverse is sampled too, and Little CMS evaluates it in 16 bits: no
        // exact grid to be had.
        if (!curve || cmsGetToneCurveParametricType(curve) == 0) return nullptr;
        t->inverse[c] = cmsReverseToneCurve(curve);
        if (!t->inverse[c] || cmsGetToneCurveParametricType(t->inverse[c]) == 0) return nullptr;
        t->black[c] = cmsEvalToneCurveFloat(t->inverse[c], 0.0f);
        std::vector<float> grid(kGridNodes);
        for (size_t k = 0; k < kGridNodes; ++k) {
            const uint32_t bits = kGridLowBits + uint32_t(k << kFractionBits);
            float x;
            std::memcpy(&x, &bits, sizeof x);
            grid[k] = cmsEvalToneCurveFloat(t->inverse[c], x);
        }
        t->gridOffset[c] = -1;
        for (int earlier = 0; earlier < c; ++earlier)
            if (std::equal(grid.begin(), grid.end(), t->grids.begin() + t->gridOffset[earlier])) {
                t->gridOffset[c] = t->gridOffset[earlier];
                break;
            }
        if (t->gridOffset[c] < 0) {
            t->gridOffset[c] = int32_t(t->grids.size());
            t->grids.insert(t->grids.end(), grid.begin(), grid.end());
        }
    }
    for (int c = 0; c < 3; ++c) t->encode[c] = t->grids.data() + t->gridOffset[c];
    return std::unique_ptr<EightBitToFloatTransform>(new EightBitToFloatTransform(std::move(t)));
}

void EightBitToFloatTransform::apply(const uint8_t* src, float* dst, size_t pixels) const {
    forEachRun(0, pixels, [&](size_t first, size_t last) { applyHere(src + first * 3, dst + first * 3, last - first); });
}

void EightBitToFloatTransform::applyHere(const uint8_t* src, float* dst, size_t pixels, unsigned lane) const {
    const Tables& t = *tables_;
    // With AVX2 the pixels are computed eight at a time, faster than the cache below finds them
    // (a look-up that misses the processor's caches costs more than the arithmetic), and the
    // last few one by one.
#if defined(__x86_64__)
    if (lanes8::available()) {
        const size_t whole = pixels / 8 * 8;
        t.eights(src, dst, whole);
        for (size_t k = whole; k < pixels; ++k) {
            alignas(16) float d[4];
            _mm_store_ps(d, t.pixelLanes(src + k * 3));
            std::memcpy(dst + k * 3, d, 3 * sizeof(float));
        }
        return;
    }
#endif
    size_t i = 0;
    // A photo repeats its colours: each thread keeps the floats of the colours it converted last
    // with this transform (three quarters or more of a bracket's pixels are found there), the
    // same bits as computing them again. A colour's floats and its key share 16 bytes, so a
    // look-up reads one cache line, and the cache (256 KB) leaves half of a 512 KB L2 to the rows
    // it is read for.
    constexpr int kBits = 14;
    constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no pixel's key: keys have 24 bits
    struct alignas(16) Slot {
        float value[3];
        uint32_t key;
    };
    struct Cache {
        uint64_t owner = 0;
        Slot slots[1u << kBits];
    };
    thread_local std::unique_ptr<Cache> caches[kLanes];
    std::unique_ptr<Cache>& cache = caches[std::min(lane, kLanes - 1)];
    if (!cache) cache = std::make_unique<Cache>();
    Cache& c = *cache;
    if (c.owner != id_) {
        c.owner = id_;
        for (Slot& slot : c.slots) slot.key = kEmpty;
    }
#if defined(__SSE2__)
    // All but the last pixel: the key read as four bytes (the fourth the next pixel's), the floats
    // stored as four (the fourth the next pixel's first, written over after). A slot is written
    // whole in one store, so that the load of the next pixel of its colour is forwarded from it.
    const __m128i keyLane = _mm_setr_epi32(0, 0, 0, -1);
    for (; i + 1 < pixels; ++i) {
        const uint8_t* s = src + i * 3;
        uint32_t key;
        std::memcpy(&key, s, sizeof key);
        key &= 0xFFFFFFu;
        Slot& e = c.slots[(key * 2654435761u) >> (32 - kBits)];
        __m128 v = _mm_load_ps(e.value);
        if (e.key != key) {
            v = _mm_or_ps(t.pixelLanes(s), _mm_and_ps(_mm_castsi128_ps(keyLane),
                                                      _mm_castsi128_ps(_mm_set1_epi32(int32_t(key)))));
            _mm_store_ps(e.value, v);
        }
        _mm_storeu_ps(dst + i * 3, v);
    }
#endif
    for (; i != pixels; ++i) {
        const uint8_t* s = src + i * 3;
        const uint32_t key = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
        Slot& e = c.slots[(key * 2654435761u) >> (32 - kBits)];
        if (e.key != key) {
#if defined(__SSE2__)
            alignas(16) float v[4];
            _mm_store_ps(v, t.pixelLanes(s));
            std::memcpy(e.value, v, sizeof e.value);
#else
            t.pixel(s, e.value);
#endif
            e.key = key;
        }
        std::memcpy(dst + i * 3, e.value, sizeof e.value);
    }
}

struct DisplayTransform::Shaper {
    static constexpr int kInNodes = 4096, kOutNodes = 1 << 16;
    // column[c][k]: the joined matrix's column c times input channel c's linear value at node k
    // (k / kInNodes), for the three outputs; a pixel's linear outputs are the sums of the three
    // interpolated columns.
    std::vector<std::array<float, 3>> column[3];
    const cmsToneCurve* curve[3] = {};  // the input curves (the profile stays open), for values off [0, 1]
    float matrix[9];
    // The output curves' inverses at k / kOutNodes of the linear range: uniform nodes keep the
    // error under a third of a level even at the steepest, next to black.
    std::vector<float> encode[3];
    cmsHPROFILE in = nullptr;

    ~Shaper() {
        if (in) cmsCloseProfile(in);
    }

    void pixel(const float* s, float* d) const {
        float linear[3] = {0.0f, 0.0f, 0.0f};
        for (int c = 0; c < 3; ++c) {
            const float x = s[c];
            if (x >= 0.0f && x <= 1.0f) {
                const float at = x * float(kInNodes);
                const int k = std::min(int(at), kInNodes - 1);
                const float f = at - float(k);
                const auto &a = column[c][size_t(k)], &b = column[c][size_t(k) + 1];
                for (int o = 0; o < 3; ++o) linear[o] += a[size_t(o)] + f * (b[size_t(o)] - a[size_t(o)]);
            } else if (x == x) {  // beyond the picture's range: the curve itself (NaN adds nothing)
                const float v = cmsEvalToneCurveFloat(curve[c], x);
                for (int o = 0; o < 3; ++o) linear[o] += matrix[o * 3 + c] * v;
            }
        }
        for (int o = 0; o < 3; ++o) {
            const float x = std::clamp(linear[o], 0.0f, 1.0f) * float(kOutNodes);
            const int k = std::min(int(x), kOutNodes - 1);
            const float f = x - float(k);
            const float* e = encode[o].data();
            d[o] = std::clamp(e[k] + f * (e[k + 1] - e[k]), 0.0f, 1.0f);
        }
    }
};

DisplayTransform::DisplayTransform(void* transform, std::unique_ptr<Shaper> shaper)
    : transform_(transform), shaper_(std::move(shaper)) {}

DisplayTransform::~DisplayTransform() {
    if (transform_) cmsDeleteTransform(transform_);
}

std::shared_ptr<const DisplayTransform> DisplayTransform::shared(ImageDataColorProfileType from,
                                                                 const void* displayProfile, size_t size) {
    if (!displayProfile || size == 0) return nullptr;
    struct Entry {
        ImageDataColorProfileType from;
        std::string profile;
        std::shared_ptr<const DisplayTransform> transform;
    };
    static std::mutex lock;
    static std::vector<Entry> kept;  // the newest last
    const std::string profile(static_cast<const char*>(displayProfile), size);
    std::lock_guard guard(lock);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->from == from && it->profile == profile) {
            Entry e = std::move(*it);
            kept.erase(it);
            kept.push_back(std::move(e));
            return kept.back().transform;
        }
    const void* inBytes = nullptr;
    const size_t inSize = getEmbeddedColorProfile(inBytes, from);
    if (inSize == 0) return nullptr;  // reported there
    std::shared_ptr<const DisplayTransform> made;
    {
        // Opened as the float transforms open them, so that the built-in curves are their closed
        // forms and carry values beyond [0, 1].
        auto shaper = std::make_unique<Shaper>();
        shaper->in = openUnboundedProfile(inBytes, inSize);
        const OpenProfile out(cmsOpenProfileFromMem(displayProfile, cmsUInt32Number(size)));
        double a[9], b[9];
        bool ok = plainMatrixShaper(shaper->in, true) && plainMatrixShaper(out.get(), false) &&
                  readColorants(shaper->in, a) && readColorants(out.get(), b) &&
                  std::abs(joinedMatrix(a, b, shaper->matrix)) > 1e-9;
        for (int c = 0; ok && c < 3; ++c) {
            shaper->curve[c] = curveOf(shaper->in, c);
            const cmsToneCurve* outCurve = curveOf(out.get(), c);
            cmsToneCurve* inverse = outCurve ? cmsReverseToneCurve(outCurve) : nullptr;
            ok = shaper->curve[c] && inverse;
            if (!ok) break;
            shaper->column[c].resize(Shaper::kInNodes + 1);
            for (int k = 0; k <= Shaper::kInNodes; ++k) {
                const float linear = cmsEvalToneCurveFloat(shaper->curve[c], float(k) / float(Shaper::kInNodes));
                for (int o = 0; o < 3; ++o) shaper->column[c][size_t(k)][size_t(o)] = shaper->matrix[o * 3 + c] * linear;
            }
            shaper->encode[c].resize(Shaper::kOutNodes + 1);
            for (int k = 0; k <= Shaper::kOutNodes; ++k)
                shaper->encode[c][size_t(k)] = cmsEvalToneCurveFloat(inverse, float(k) / float(Shaper::kOutNodes));
            cmsFreeToneCurve(inverse);
        }
        if (ok) made.reset(new DisplayTransform(nullptr, std::move(shaper)));
    }
    if (!made) {
        const OpenProfile in(cmsOpenProfileFromMem(inBytes, cmsUInt32Number(inSize)));
        const OpenProfile out(cmsOpenProfileFromMem(displayProfile, cmsUInt32Number(size)));
        // Threads share the transform: no one-pixel cache between their calls.
        cmsHTRANSFORM t = in && out ? cmsCreateTransform(in.get(), TYPE_RGB_16, out.get(), TYPE_RGB_16,
                                                         INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE)
                                    : nullptr;
        if (!t) {
            writeDiagnosticf(std::source_location::current(), "no transform into the display profile of %zu bytes",
                             size);
            return nullptr;
        }
        made.reset(new DisplayTransform(t, nullptr));
    }
    if (kept.size() >= 4) kept.erase(kept.begin());
    kept.push_back({from, profile, made});
    return made;
}

void DisplayTransform::apply(const PixelRGB<float>* src, PixelRGB<float>* dst, size_t pixels) const {
    if (shaper_) {
        const float* s = reinterpret_cast<const float*>(src);
        float* d = reinterpret_cast<float*>(dst);
        for (size_t i = 0; i < pixels; ++i) shaper_->pixel(s + i * 3, d + i * 3);
        return;
    }
    constexpr size_t kRun = 1024;
    uint16_t in[kRun * 3], out[kRun * 3];
    for (size_t done = 0; done < pixels; done += kRun) {
        const size_t n = std::min(kRun, pixels - done);
        const float* s = reinterpret_cast<const float*>(src + done);
        for (size_t i = 0; i < n * 3; ++i) {
            const float v = s[i];  // NaN falls to 0 with the negatives
            in[i] = v > 0.0f ? (v < 1.0f ? uint16_t(v * 65535.0f + 0.5f) : uint16_t(65535)) : uint16_t(0);
        }
        cmsDoTransform(transform_, in, out, cmsUInt32Number(n));
        float* d = reinterpret_cast<float*>(dst + done);
        for (size_t i = 0; i < n * 3; ++i) d[i] = float(out[i]) * (1.0f / 65535.0f);
    }
}

}  // namespace vexa
