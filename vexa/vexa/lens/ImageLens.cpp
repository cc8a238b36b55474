#include <vexa/lens/ImageLens.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include <emmintrin.h>
#include <exiv2/exiv2.hpp>

#include <vexa/imaging/Resample.h>
#include <vexa/imaging/SimdLanes.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/imaging/ZazePixels.h>
#include <vexa/lens/LensMapper.h>
#include <vexa/camera_profiles/CamerasProfiles.h>
#include <vexa/utils/Hash/FHash.h>
#include <Platform/Text/Text.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

std::string hashText(const std::string& canonical) { return std::to_string(FHash::GetHash(canonical)); }

void removeAll(std::string& s, char c) { s.erase(std::remove(s.begin(), s.end(), c), s.end()); }

// Crop factors of the bodies lensfun knows, by make and model, from lensfun's camera entries
// (scripts/lens-database/make-crop-factors.py).
const std::map<std::string, float>& cropFactorTable() {
    static const std::map<std::string, float> table = {
#include "CropFactorTable.inc"
    };
    return table;
}

}  // namespace

void ImageLens::canonizeName(std::string& name) {
    CamerasProfiles::canonizeName(name);
    removeAll(name, '-');
    removeAll(name, '/');
}

namespace {

// lensfun's words of a name: runs of digits with their decimal point (a trailing ".0"
// dropped), of punctuation, or of other characters, in lower case and sorted; a lone
// punctuation mark or "f" says nothing ("f/2.8" and "F2.8" are both "2.8").
std::vector<std::string> lensWords(const std::string& s) {
    std::vector<std::string> out;
    auto at = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        while (i < n && std::isspace(at(i))) ++i;
        if (i >= n) break;
        const size_t start = i++;
        size_t strip = 0;
        if (std::isdigit(at(start))) {
            while (i < n && (std::isdigit(at(i)) || s[i] == '.')) ++i;
            if (i - start >= 2 && s[i - 2] == '.' && s[i - 1] == '0') strip = 2;
        } else if (std::ispunct(at(start))) {
            while (i < n && std::ispunct(at(i))) ++i;
        } else {
            while (i < n && !std::isspace(at(i)) && !std::isdigit(at(i)) && !std::ispunct(at(i))) ++i;
        }
        if (i - start == 1 && (std::ispunct(at(start)) || std::tolower(at(start)) == 'f') && s[start] != '*' &&
            s[start] != '+')
            continue;
        out.push_back(text::lowerCase(s.substr(start, i - start - strip)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// lensfun's score with every word required: 0 unless each word of the pattern is in the match;
// more for a match with fewer other words.
int wordScore(const std::vector<std::string>& pattern, const std::vector<std::string>& match) {
    if (pattern.empty() || match.empty() || !std::includes(match.begin(), match.end(), pattern.begin(), pattern.end()))
        return 0;
    return int(pattern.size() * 200 / (pattern.size() + match.size()));
}

// Focal lengths agree within 5 % and half a millimetre (makers round the ends of a range).
bool sameFocal(float a, float b) { return std::fabs(a - b) <= 0.05f * std::max(a, b) + 0.5f; }

bool rangeFits(float minimum, float maximum, const ImageLens::FocalLengths& focal) {
    if (focal.shot > 0 && (focal.shot < minimum * 0.95f - 0.5f || focal.shot > maximum * 1.05f + 0.5f)) return false;
    if (focal.minimum > 0 && focal.maximum > 0 &&
        (!sameFocal(minimum, focal.minimum) || !sameFocal(maximum, focal.maximum)))
        return false;
    return true;
}

// True when the name states no focal range or one that fits the file's focal lengths.
bool nameFits(const std::string& name, const ImageLens::FocalLengths& focal) {
    float minimum = 0, maximum = 0;
    return name.empty() || !ImageLens::focalRangeOfName(name, minimum, maximum) || rangeFits(minimum, maximum, focal);
}

}  // namespace

bool ImageLens::focalRangeOfName(const std::string& name, float& minimum, float& maximum) {
    static const std::regex range(R"((\d+(?:\.\d+)?)(?:\s*-\s*(\d+(?:\.\d+)?))?\s*mm)", std::regex::icase);
    std::smatch m;
    if (!std::regex_search(name, m, range)) return false;
    const float a = std::strtof(m[1].str().c_str(), nullptr);
    const float b = m[2].matched ? std::strtof(m[2].str().c_str(), nullptr) : a;
    if (!(a > 0) || !(b >= a)) return false;
    minimum = a;
    maximum = b;
    return true;
}

std::string ImageLens::canonicalMaker(const std::string& make) {
    std::string m = make;
    canonizeName(m);
    struct Rename { const char* prefix; const char* maker; };
    for (const Rename& r : {Rename{"eastmankodak", "kodak"}, Rename{"asahioptical", "pentax"},
                            Rename{"seikoepson", "epson"}, Rename{"fujiphotofilm", "fujifilm"},
                            Rename{"konicaminolta", "konicaminolta"}})
        if (m.starts_with(r.prefix)) return r.maker;
    for (const char* suffix : {"imagingcompany,ltd.", "imagingcompany,ltd", "opticalco.,ltd.", "opticalco.,ltd",
                               "computerco.,ltd.", "computerco.,ltd", "co.,ltd.", "co.,ltd", "corporation",
                               "imagingcorp.", "imagingcorp", "corp.", "cameraag", "camera,inc.", "techwinco.",
                               "techwin", "mobile"})
        if (m.size() > std::strlen(suffix) && m.ends_with(suffix)) {
            m.erase(m.size() - std::strlen(suffix));
            break;
        }
    while (!m.empty() && (m.back() == ',' || m.back() == '.')) m.pop_back();
    return m;
}

LensProfilePtr ImageLens::getLensProfile(std::string make, std::string model, std::string lensMaker,
                                         std::string lensModel, std::string lensName, int lensId,
                                         const FocalLengths& focal) {
    LensStore* store = LensStore::getInstance();
    if (lensMaker.empty()) lensMaker = make;
    if (lensModel.empty()) lensModel = model;
    if (lensName.empty()) lensName = lensMaker + " " + lensModel;
    std::string combined = make + lensName;
    zaze::cout << "Lens profile search: '" << make << "', '" << lensMaker << "', '" << lensModel << "', '" << lensName
               << "', " << lensId << "\n";
    const std::string writtenName = lensName;
    canonizeName(lensName);
    canonizeName(combined);
    if (lensName.empty()) return {};
    const std::string hName = hashText(lensName), hCombined = hashText(combined);
    const bool nameFitsShot = nameFits(writtenName, focal);
    if (!nameFitsShot)
        zaze::cout << "Lens name does not fit the focal length " << focal.shot << " (" << focal.minimum << "-"
                   << focal.maximum << "): '" << writtenName << "'\n";

    std::vector<LensProfilePtr> candidates;
    for (const auto& [key, profile] : store->profiles) {
        std::string n = profile->lensName;
        canonizeName(n);
        if (n == lensName || n == combined) {
            zaze::cout << "Matched: " << profile->makerName << ", " << profile->lensName << ", " << profile->lensId << "\n";
        } else if (n == hName) {
            zaze::cout << "Matched: " << lensName << ", " << profile->lensId << "\n";
        } else if (n == hCombined) {
            zaze::cout << "Matched: " << combined << ", " << profile->lensId << "\n";
        } else {
            continue;
        }
        const std::string& plain = store->plainName(profile->lensName);
        if (nameFits(plain.empty() ? writtenName : plain, focal)) candidates.push_back(profile);
    }

    if (lensId != -1 && std::any_of(candidates.begin(), candidates.end(), [&](const auto& p) { return p->lensId == lensId; }))
        std::erase_if(candidates, [&](const auto& p) { return p->lensId != lensId; });

    if (candidates.size() >= 2) {
        std::string a = make, b = make + "CORPORATION";
        canonizeName(a);
        canonizeName(b);
        const std::string ha = hashText(a), hb = hashText(b);
        for (const auto& p : candidates) {
            std::string m = p->makerName;
            canonizeName(m);
            if (m == a || m == ha || m == b || m == hb) return p;
        }
    }
    if (!candidates.empty()) return candidates.front();

    // lensfun's own matching: every word of a name the file gives (one that states a focal
    // range that fits) among the words of a stored lens's name, the fewest other words winning.
    LensProfilePtr best;
    int bestScore = 0;
    for (const std::string& query : {writtenName, lensModel}) {
        float minimum = 0, maximum = 0;
        if (!focalRangeOfName(query, minimum, maximum) || !rangeFits(minimum, maximum, focal)) continue;
        const std::vector<std::string> words = lensWords(query);
        for (const auto& [key, profile] : store->profiles) {
            const std::string& plain = store->plainName(profile->lensName);
            if (plain.empty() || !nameFits(plain, focal)) continue;
            const int score = wordScore(words, lensWords(plain));
            if (score > bestScore) {
                bestScore = score;
                best = profile;
            }
        }
        if (best) {
            zaze::cout << "Matched by words: '" << query << "' as '" << store->plainName(best->lensName) << "'\n";
            return best;
        }
    }

    // The file's own focal range, among the lenses of the camera's maker.
    if (focal.minimum > 0 && focal.maximum > 0) {
        const std::string makerHash = hashText(canonicalMaker(make));
        for (const auto& [key, profile] : store->profiles) {
            const std::string& plain = store->plainName(profile->lensName);
            float minimum = 0, maximum = 0;
            if (plain.empty() || profile->makerName != makerHash || !focalRangeOfName(plain, minimum, maximum) ||
                !rangeFits(minimum, maximum, focal))
                continue;
            zaze::cout << "Matched by focal range " << focal.minimum << "-" << focal.maximum << ": '" << plain << "'\n";
            return profile;
        }
    }
    return {};
}

bool ImageLens::getLensInfo(const Exiv2::ExifData* exif, std::string make, std::string model, std::string& lensName,
                            float& focalLen, float& focalLen35mm, float& focusDist, float& fNumber, int& lensId) {
    if (!exif) return false;
    auto lens = Exiv2::lensName(*exif);
    if (lens != exif->end()) {
        const std::string interpreted = lens->print(exif);
        zaze::cout << "exiv2 lensType: '" << lens->toString() << "'" << "\n";
        zaze::cout << "exiv2 lensName: '" << interpreted << "'" << "\n";
        // exiv2 reads a lens number that names no lens ("n/a": Canon compacts write 65535 for
        // their fixed lens) as text too; taking it would hide the camera's own name from the search.
        if (!interpreted.empty() && interpreted != "n/a") {
            lensName = interpreted;
            if (lens->typeId() != Exiv2::asciiString && lens->count() > 0) lensId = int(lens->toLong(0));
        }
    }
    auto focal = Exiv2::focalLength(*exif);
    if (focal != exif->end()) {
        zaze::cout << "exiv2 focalLen: '" << focal->toString() << "'" << "\n";
        if (focal->key() != "Exif.Canon.FocalLength" && focal->count() > 0) focalLen = focal->toFloat(0);
    }
    float v = focusDist;
    auto distance = Exiv2::subjectDistance(*exif);
    if (distance != exif->end() && distance->count() > 0) {
        zaze::cout << "exiv2 focusDist: '" << distance->toString() << "'" << "\n";
        v = distance->toFloat(0);
    }
    focusDist = float(std::min(0.01 * std::pow(10.0, 0.025 * double(v)), 10000.0));
    auto fnum = Exiv2::fNumber(*exif);
    if (fnum != exif->end() && fnum->count() > 0) {
        zaze::cout << "exiv2 fNumber: '" << fnum->toString() << "'" << "\n";
        fNumber = fnum->toFloat(0);
    }
    if (focalLen35mm < 0) {
        const float c = getCropFactor(make, model);
        focalLen35mm = (c < 0 ? 1.0f : c) * focalLen;
    }
    return true;
}

float ImageLens::getCropFactor(std::string make, std::string model) {
    // The table by canonical name, the first row in name order keeping a name two rows share.
    static const std::map<std::string, float> byCanonicalName = [] {
        std::map<std::string, float> index;
        for (const auto& [name, value] : cropFactorTable()) {
            std::string n = name;
            canonizeName(n);
            index.emplace(std::move(n), value);
        }
        return index;
    }();
    auto found = [](const std::string& q) -> const float* {
        const auto it = byCanonicalName.find(q);
        if (it == byCanonicalName.end()) return nullptr;
        zaze::cout << "CropFactor found: " << it->second << "\n";
        return &it->second;
    };
    std::string q = make + model;
    canonizeName(q);
    if (const float* f = found(q)) return *f;
    // The rows are written with the make LibRaw reports; a file's make may carry the company's
    // legal name, and its model the make again. Ricoh Imaging's bodies include Pentax's.
    canonizeName(model);
    const std::string maker = canonicalMaker(make);
    for (const std::string& m : {maker, maker == "ricoh" ? std::string("pentax") : std::string()}) {
        if (m.empty()) continue;
        const std::string rest = model.starts_with(m) ? model.substr(m.size()) : model;
        if (const float* f = found(m + rest)) return *f;
    }
    return 1.0f;
}

void ImageLens::loadLensCorrectionInfo(const QuarnelExifData& record) {
    LensProfilePtr profile = getLensProfile(record.cameraName, record.cameraModel, record.lensMaker, record.lensModel,
                                            record.lensName, record.lensId,
                                            {record.focalLen, record.minFocalLen, record.maxFocalLen});
    if (!profile) {
        zaze::cout << "Lens profile not found" << "\n";
        return;
    }
    std::ostringstream block;
    auto label = [&block](const char* text) -> std::ostream& { return block << std::left << std::setw(21) << text; };
    block << "Lens profile found: " << "\n";
    label(" sensorFormatFactor") << profile->sensorFormatFactor << "\n";
    label(" isFisheye") << (profile->isFisheye ? 1 : 0) << "\n";
    block << "Image Lens info:" << "\n";
    label(" width") << record.sizeRawMatrix.first << "\n";
    label(" height") << record.sizeRawMatrix.second << "\n";
    label(" focalLen") << record.focalLen << "\n";
    label(" focalLen35mm") << record.focalLen35mm << "\n";
    label(" aperture") << record.aperture << "\n";
    label(" focusDist") << record.focusDistance << "\n";
    zaze::cout << block.str();
    {
        std::lock_guard lock(LensStore::getInstance()->mutex);
        std::sort(profile->frames.begin(), profile->frames.end(), [](const auto& a, const auto& b) {
            if (a->focLen != b->focLen) return a->focLen < b->focLen;
            if (a->focDist != b->focDist) return a->focDist < b->focDist;
            return a->aperture < b->aperture;
        });
    }
    zaze::cout << " ===" << "\n";
    const auto [width, height] = record.sizeRawMatrix;
    const CoarseTransformParams upright;
    LensCorrectionData& lens = record.lensCorrection;
    lens.mapper = std::make_shared<LensMapper>(profile, record.focalLen, record.focalLen35mm, record.focusDistance,
                                               record.aperture, false, false, width, height, upright, 0);
    lens.mapperAlt = std::make_shared<LensMapper>(profile, record.focalLen, record.focalLen35mm, record.focusDistance,
                                                  record.aperture, true, false, width, height, upright, 0);
    std::ostringstream frames;
    frames << " ===" << "\n";
    for (const auto& f : profile->frames) {
        frames << " focLen " << f->focLen << " focDist " << std::left << std::setw(8) << f->focDist << " aperture "
               << std::setw(8) << f->aperture;
        for (float k : {f->distortion.radial1, f->distortion.radial2, f->distortion.radial3, f->distortion.tangential1,
                        f->distortion.tangential2})
            frames << " " << k;
        frames << "\n";
    }
    frames << " ===" << "\n";
    zaze::cout << frames.str();
}

void ImageLens::getAutoLensDistortion(int W, int H, float amount, float scale, float x, float y, float& outX,
                                      float& outY) {
    float k = 3.0f * amount;
    if (k == 0.0f) k = 0.00001f;
    const float u = 1.0f / float(W);
    const float xn = x * u, yn = y * u;
    const float hu = float(H) * u;
    const float D = std::sqrt(1.0f + hu * hu);
    const float dx = xn - 0.5f, dy = yn - 0.5f * hu;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float t = k * r / D;
    const float ratio = t > 0.0f ? std::atan(t) / t : 1.0f;
    outX = (dx * scale * ratio + 0.5f) * float(W);
    outY = (dy * scale * ratio + 0.5f * hu) * float(W);
}

void ImageLens::applyAutoLensDistortion(const PixelRGB<float>* src, PixelRGB<float>* dst, int W, int H, float amount,
                                        float scale, const std::shared_ptr<ImageProcessingStatus>& status) {
    if (H <= 0) return;
    const ImageProcessingStatus* st = status.get();
    if (W <= 0) {
        for (int i = 0; i < H; ++i) ImageProcessingStatus::throwIfCancelled(st);
        return;
    }
    const float* s = reinterpret_cast<const float*>(src);
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            float sx, sy;
            getAutoLensDistortion(W, H, amount, scale, float(j), float(i), sx, sy);
            const auto p = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(s, W, H, sx, sy);
            dst[size_t(i) * size_t(W) + size_t(j)] = {p.c[0], p.c[1], p.c[2]};
        }
        ImageProcessingStatus::throwIfCancelled(st);
    }
}

namespace {

// The brightest channel of zaze::bilinear_interpolation's sample, with the same arithmetic,
// inlined: the distortion search takes 9,100 samples a pixel.
inline float brightestBilinear(const PixelRGB<float>* p, int width, int height, float x, float y) {
    const zaze::BilinearTaps t = zaze::bilinear_taps(width, height, x, y);
    const PixelRGB<float>&a = p[t.at[0]], &b = p[t.at[1]], &d = p[t.at[2]], &e = p[t.at[3]];
    const float* w = t.weight;
    const float red = a.r * w[0] + b.r * w[1] + d.r * w[2] + e.r * w[3];
    const float green = a.g * w[0] + b.g * w[1] + d.g * w[2] + e.g * w[3];
    const float blue = a.b * w[0] + b.b * w[1] + d.b * w[2] + e.b * w[3];
    return std::max({red, green, blue});
}

// What the distortion search's per-pixel step reads: the copy's pixels with a fourth float,
// and per pixel the reference's brightest channel and the radial weight.
struct SearchPlanes {
    const float* wide;
    const float* columnOffset;
    const float* referenceBrightest;
    const float* radialWeight;
    int w, h;
    float hu, invW2, invArea;
};

// Per cell of the copy (the taps from pixel (c, r) to the right and down, as the sample clamps
// them) and channel: the largest step across and down, and a slack for the weights' rounding,
// which can carry a sample a few units in the last place past its taps; and the range of the
// brightest channel with that slack. Four floats a row, for the lanes.
struct alignas(16) FloorCell {
    float stepX[4], stepY[4], slack[4];
    float low, high, unused[2];
};

// The sample's position clamped to the picture as the search clamps it.
inline float clampTo(float v, int size) {
    v = v > 0.0f ? v : 0.0f;
    return v < float(size - 1) ? v : float(size - 1);
}

// The range of the brightest channel of every bilinear sample taken in the box from (ax, ay) to
// (bx, by) (clamped positions): inside one cell, a channel's sample differs from the one at
// (ax, ay) by at most the cell's steps across and down times the box's sides; across cells, it
// stays within the range of its cell's four taps.
inline void floorRange(const SearchPlanes& p, const FloorCell* cells, float ax, float bx, float ay, float by,
                       float& lo, float& hi) {
    const int w = p.w, h = p.h;
    const int c0 = std::min(int(std::min(ax, bx)), w - 1), c1 = std::min(int(std::max(ax, bx)), w - 1);
    const int r0 = std::min(int(std::min(ay, by)), h - 1), r1 = std::min(int(std::max(ay, by)), h - 1);
    lo = FLT_MAX;
    hi = -FLT_MAX;
    if (c0 == c1 && r0 == r1) {
        const FloorCell& cell = cells[size_t(r0) * size_t(w) + size_t(c0)];
        const zaze::BilinearTaps t = zaze::bilinear_taps(w, h, ax, ay);
        const float ex = std::fabs(bx - ax), ey = std::fabs(by - ay);
        lo = hi = -FLT_MAX;
        for (int k = 0; k < 3; ++k) {
            const float* q = p.wide + k;
            const float v = q[4 * t.at[0]] * t.weight[0] + q[4 * t.at[1]] * t.weight[1] + q[4 * t.at[2]] * t.weight[2] +
                            q[4 * t.at[3]] * t.weight[3];
            // Twice the slack: the corner's sample rounds as well.
            const float e = cell.stepX[k] * ex + cell.stepY[k] * ey + 2.0f * cell.slack[k];
            lo = std::max(lo, v - e);
            hi = std::max(hi, v + e);
        }
        return;
    }
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            lo = std::min(lo, cells[size_t(r) * size_t(w) + size_t(c)].low);
            hi = std::max(hi, cells[size_t(r) * size_t(w) + size_t(c)].high);
        }
}

// What a floor of range [lo, hi] leaves of the pixel's term at least.
inline float floorTerm(const SearchPlanes& p, size_t at, float lo, float hi) {
    const float ref = p.referenceBrightest[at];
    const float d = ref > hi ? ref - hi : (ref < lo ? lo - ref : 0.0f);
    return d * d * p.radialWeight[at] * p.invW2 * p.invArea;
}

#if defined(__x86_64__)
[[VX_LANES8]] inline __m256i selectInt8(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

// The taps' float offsets in `wide`, 4 (row w + column): row and column as the two halves of
// each lane, weighed by w and 1 in one multiply-add (both under 2^15).
[[VX_LANES8]] inline __m256i tapOffsets8(__m256i row, __m256i col, __m256i perRow) {
    return _mm256_slli_epi32(_mm256_madd_epi16(_mm256_or_si256(row, _mm256_slli_epi32(col, 16)), perRow), 2);
}

// One tap of eight pixels weighed, channel by channel: pixels i and i + 4 share a register,
// so that the channels come apart with half the shuffles of four lanes.
[[VX_LANES8]] inline void weighedTap8(const float* base, const int32_t* o, __m256 weight, __m256& red, __m256& green,
                                      __m256& blue) {
    const __m256 q0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + o[0])), _mm_loadu_ps(base + o[4]), 1);
    const __m256 q1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + o[1])), _mm_loadu_ps(base + o[5]), 1);
    const __m256 q2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + o[2])), _mm_loadu_ps(base + o[6]), 1);
    const __m256 q3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + o[3])), _mm_loadu_ps(base + o[7]), 1);
    const __m256 t0 = _mm256_unpacklo_ps(q0, q1), t1 = _mm256_unpacklo_ps(q2, q3);
    const __m256 t2 = _mm256_unpackhi_ps(q0, q1), t3 = _mm256_unpackhi_ps(q2, q3);
    red = _mm256_mul_ps(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)), weight);
    green = _mm256_mul_ps(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)), weight);
    blue = _mm256_mul_ps(_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)), weight);
}

// The bilinear sample of eight pixels from their four taps, channel by channel, in the
// four-pixel step's order: top left, top right, bottom left, bottom right.
[[VX_LANES8]] inline void bilinear8(const float* base, const int32_t* at00, const int32_t* at01, const int32_t* at10,
                                    const int32_t* at11, __m256 fx, __m256 fy, __m256& red, __m256& green,
                                    __m256& blue) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    __m256 r2, g2, b2;
    weighedTap8(base, at00, _mm256_mul_ps(gx, gy), red, green, blue);
    weighedTap8(base, at01, _mm256_mul_ps(fx, gy), r2, g2, b2);
    red = _mm256_add_ps(red, r2);
    green = _mm256_add_ps(green, g2);
    blue = _mm256_add_ps(blue, b2);
    weighedTap8(base, at10, _mm256_mul_ps(gx, fy), r2, g2, b2);
    red = _mm256_add_ps(red, r2);
    green = _mm256_add_ps(green, g2);
    blue = _mm256_add_ps(blue, b2);
    weighedTap8(base, at11, _mm256_mul_ps(fx, fy), r2, g2, b2);
    red = _mm256_add_ps(red, r2);
    green = _mm256_add_ps(green, g2);
    blue = _mm256_add_ps(blue, b2);
}

// Eight pixels of row y at a time from column 0, each with the four-pixel step's operations in
// its order (no fused multiply-add, which would round differently): the terms go to `kept`,
// their sum is returned, and `x` says where the eights stopped. A pixel's ratio is the amount's
// entry (`ratio`) for the pixel's distance (`slot`).
[[gnu::target("avx2")]] double eightTermsRow(const SearchPlanes& p, int y, float s, const float* ratio,
                                             const uint32_t* slot, float dy, float* kept, int& x) {
    const int w = p.w, h = p.h;
    const size_t rowAt = size_t(y) * size_t(w);
    const __m256 zero = _mm256_setzero_ps(), fw = _mm256_set1_ps(float(w));
    const __m256 vs = _mm256_set1_ps(s), half = _mm256_set1_ps(0.5f), halfH = _mm256_set1_ps(0.5f * p.hu);
    const __m256 lastX = _mm256_set1_ps(float(w - 1)), lastY = _mm256_set1_ps(float(h - 1));
    const __m256 vdy = _mm256_mul_ps(_mm256_set1_ps(dy), vs), invW2 = _mm256_set1_ps(p.invW2),
                 invArea = _mm256_set1_ps(p.invArea);
    const __m256i wI = _mm256_set1_epi32(w), hI = _mm256_set1_epi32(h), oneI = _mm256_set1_epi32(1);
    const __m256i lastC = _mm256_set1_epi32(w - 1), lastR = _mm256_set1_epi32(h - 1);
    const __m256i perRow = _mm256_set1_epi32(w | (1 << 16));
    __m256d low = _mm256_setzero_pd(), high = _mm256_setzero_pd();
    int x0 = 0;
    for (; x0 + 8 <= w; x0 += 8) {
        const size_t at = rowAt + size_t(x0);
        const __m256 r =
            _mm256_i32gather_ps(ratio, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slot + at)), 4);
        __m256 sx = _mm256_mul_ps(
            _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(p.columnOffset + x0), vs), r), half), fw);
        __m256 sy = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(vdy, r), halfH), fw);
        sx = _mm256_min_ps(_mm256_and_ps(_mm256_cmp_ps(sx, zero, _CMP_GT_OQ), sx), lastX);
        sy = _mm256_min_ps(_mm256_and_ps(_mm256_cmp_ps(sy, zero, _CMP_GT_OQ), sy), lastY);
        __m256i c = _mm256_cvttps_epi32(sx), rw = _mm256_cvttps_epi32(sy);
        c = selectInt8(_mm256_cmpgt_epi32(wI, c), c, lastC);
        rw = selectInt8(_mm256_cmpgt_epi32(hI, rw), rw, lastR);
        const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(c)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(rw));
        const __m256i cn = _mm256_add_epi32(c, oneI), rn = _mm256_add_epi32(rw, oneI);
        const __m256i c1 = selectInt8(_mm256_cmpgt_epi32(wI, cn), cn, c);
        const __m256i r1 = selectInt8(_mm256_cmpgt_epi32(hI, rn), rn, rw);
        alignas(32) int32_t at00[8], at01[8], at10[8], at11[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at00), tapOffsets8(rw, c, perRow));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at01), tapOffsets8(rw, c1, perRow));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at10), tapOffsets8(r1, c, perRow));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at11), tapOffsets8(r1, c1, perRow));
        __m256 red, green, blue;
        bilinear8(p.wide, at00, at01, at10, at11, fx, fy, red, green, blue);
        // std::max({r, g, b}) as in the four-pixel step: the later channel first.
        const __m256 brightest = _mm256_max_ps(blue, _mm256_max_ps(green, red));
        const __m256 d = _mm256_sub_ps(brightest, _mm256_loadu_ps(p.referenceBrightest + at));
        const __m256 t = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(d, d), _mm256_loadu_ps(p.radialWeight + at)), invW2), invArea);
        _mm256_storeu_ps(kept + at, t);
        low = _mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(t)));
        high = _mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(t, 1)));
    }
    x = x0;
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, _mm256_add_pd(low, high));
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// clampTo on eight lanes.
[[VX_LANES8]] inline __m256 clampTo8(__m256 v, __m256 last) {
    return _mm256_min_ps(_mm256_and_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ), v), last);
}

// How far a channel's sample can be from the corner's in the box of sides ex and ey, with twice
// the slack (the corner's sample rounds as well).
[[VX_LANES8]] inline __m256 reach8(__m256 stepX, __m256 stepY, __m256 slack, __m256 ex, __m256 ey) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(stepX, ex), _mm256_mul_ps(stepY, ey)),
                         _mm256_mul_ps(_mm256_set1_ps(2.0f), slack));
}

// floorRange and floorTerm for eight pixels of row y at a time from column 0 (the lanes whose
// box spans cells go the scalar way): their sum, and in `x` where the eights stopped.
// `low` and `high` are the group's ratio planes, `dys` the row's offset times the scale.
[[gnu::target("avx2")]] double eightFloorsRow(const SearchPlanes& p, const FloorCell* cells, int y, float s,
                                              const float* low, const float* high, float dys, int& x) {
    const int w = p.w, h = p.h;
    const size_t rowAt = size_t(y) * size_t(w);
    const __m256 one = _mm256_set1_ps(1.0f), fw = _mm256_set1_ps(float(w));
    const __m256 vs = _mm256_set1_ps(s), half = _mm256_set1_ps(0.5f), halfH = _mm256_set1_ps(0.5f * p.hu);
    const __m256 lastX = _mm256_set1_ps(float(w - 1)), lastY = _mm256_set1_ps(float(h - 1));
    const __m256 vdy = _mm256_set1_ps(dys), invW2 = _mm256_set1_ps(p.invW2),
                 invArea = _mm256_set1_ps(p.invArea);
    const __m256i wI = _mm256_set1_epi32(w), hI = _mm256_set1_epi32(h), oneI = _mm256_set1_epi32(1);
    const __m256i lastC = _mm256_set1_epi32(w - 1), lastR = _mm256_set1_epi32(h - 1);
    const __m256i perRow = _mm256_set1_epi32(w | (1 << 16)), cellFloats = _mm256_set1_epi32(int(sizeof(FloorCell) / 4));
    __m256d sumLow = _mm256_setzero_pd(), sumHigh = _mm256_setzero_pd();
    int x0 = 0;
    for (; x0 + 8 <= w; x0 += 8) {
        const size_t at = rowAt + size_t(x0);
        const __m256 rl = _mm256_loadu_ps(low + at), rh = _mm256_loadu_ps(high + at);
        const __m256 dxs = _mm256_mul_ps(_mm256_loadu_ps(p.columnOffset + x0), vs);
        const __m256 ax = clampTo8(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(dxs, rl), half), fw), lastX);
        const __m256 bx = clampTo8(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(dxs, rh), half), fw), lastX);
        const __m256 ay = clampTo8(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(vdy, rl), halfH), fw), lastY);
        const __m256 by = clampTo8(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(vdy, rh), halfH), fw), lastY);
        // The cells of the box's corners; ax and ay's cell is the corner sample's.
        __m256i c = _mm256_cvttps_epi32(ax), rw = _mm256_cvttps_epi32(ay);
        c = selectInt8(_mm256_cmpgt_epi32(wI, c), c, lastC);
        rw = selectInt8(_mm256_cmpgt_epi32(hI, rw), rw, lastR);
        __m256i cb = _mm256_cvttps_epi32(bx), rb = _mm256_cvttps_epi32(by);
        cb = selectInt8(_mm256_cmpgt_epi32(wI, cb), cb, lastC);
        rb = selectInt8(_mm256_cmpgt_epi32(hI, rb), rb, lastR);
        const __m256i same = _mm256_cmpeq_epi32(_mm256_or_si256(_mm256_xor_si256(c, cb), _mm256_xor_si256(rw, rb)),
                                                _mm256_setzero_si256());
        const int apart = ~_mm256_movemask_ps(_mm256_castsi256_ps(same)) & 0xff;
        const __m256 fx = _mm256_sub_ps(ax, _mm256_cvtepi32_ps(c)), fy = _mm256_sub_ps(ay, _mm256_cvtepi32_ps(rw));
        const __m256i cn = _mm256_add_epi32(c, oneI), rn = _mm256_add_epi32(rw, oneI);
        const __m256i c1 = selectInt8(_mm256_cmpgt_epi32(wI, cn), cn, c);
        const __m256i r1 = selectInt8(_mm256_cmpgt_epi32(hI, rn), rn, rw);
        alignas(32) int32_t at00[8], at01[8], at10[8], at11[8], cellAt[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at00), tapOffsets8(rw, c, perRow));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at01), tapOffsets8(rw, c1, perRow));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at10), tapOffsets8(r1, c, perRow));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at11), tapOffsets8(r1, c1, perRow));
        _mm256_store_si256(reinterpret_cast<__m256i*>(cellAt),
                           _mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(rw, wI), c), cellFloats));
        __m256 red, green, blue;
        bilinear8(p.wide, at00, at01, at10, at11, fx, fy, red, green, blue);
        // The cells' steps and slacks, channel by channel (weighed by 1).
        const float* cellBase = reinterpret_cast<const float*>(cells);
        __m256 sxR, sxG, sxB, syR, syG, syB, slR, slG, slB;
        weighedTap8(cellBase, cellAt, one, sxR, sxG, sxB);
        weighedTap8(cellBase + 4, cellAt, one, syR, syG, syB);
        weighedTap8(cellBase + 8, cellAt, one, slR, slG, slB);
        const __m256 ex = _mm256_max_ps(_mm256_sub_ps(bx, ax), _mm256_sub_ps(ax, bx));
        const __m256 ey = _mm256_max_ps(_mm256_sub_ps(by, ay), _mm256_sub_ps(ay, by));
        const __m256 eR = reach8(sxR, syR, slR, ex, ey), eG = reach8(sxG, syG, slG, ex, ey),
                     eB = reach8(sxB, syB, slB, ex, ey);
        __m256 lo = _mm256_max_ps(_mm256_max_ps(_mm256_sub_ps(red, eR), _mm256_sub_ps(green, eG)),
                                  _mm256_sub_ps(blue, eB));
        __m256 hi = _mm256_max_ps(_mm256_max_ps(_mm256_add_ps(red, eR), _mm256_add_ps(green, eG)),
                                  _mm256_add_ps(blue, eB));
        if (apart) {
            alignas(32) float los[8], his[8], axs[8], bxs[8], ays[8], bys[8];
            _mm256_store_ps(los, lo);
            _mm256_store_ps(his, hi);
            _mm256_store_ps(axs, ax);
            _mm256_store_ps(bxs, bx);
            _mm256_store_ps(ays, ay);
            _mm256_store_ps(bys, by);
            for (int i = 0; i < 8; ++i)
                if (apart & (1 << i)) floorRange(p, cells, axs[i], bxs[i], ays[i], bys[i], los[i], his[i]);
            lo = _mm256_load_ps(los);
            hi = _mm256_load_ps(his);
        }
        const __m256 ref = _mm256_loadu_ps(p.referenceBrightest + at);
        const __m256 d = _mm256_or_ps(
            _mm256_and_ps(_mm256_cmp_ps(ref, hi, _CMP_GT_OQ), _mm256_sub_ps(ref, hi)),
            _mm256_and_ps(_mm256_cmp_ps(ref, lo, _CMP_LT_OQ), _mm256_sub_ps(lo, ref)));
        const __m256 t = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(d, d), _mm256_loadu_ps(p.radialWeight + at)), invW2), invArea);
        sumLow = _mm256_add_pd(sumLow, _mm256_cvtps_pd(_mm256_castps256_ps128(t)));
        sumHigh = _mm256_add_pd(sumHigh, _mm256_cvtps_pd(_mm256_extractf128_ps(t, 1)));
    }
    x = x0;
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, _mm256_add_pd(sumLow, sumHigh));
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}
#endif

}  // namespace

std::pair<ImageDataPtrConst, ImageDataPtrConst> ImageLens::distortionComparisonPair(const ImageDataPtrConst& image,
                                                                                   const ImageDataPtrConst& reference) {
    if (!reference || !image) return {image, reference};
    const Size small = distortionComparisonSize(image->size(), reference->size());
    if (small.width <= 0) return {image, reference};
    ImageDataPtrConst I = image->resize(small, Rect(), true), R = reference->resize(small, Rect(), true);
    if (!I || !R) return {image, reference};
    return {std::move(I), std::move(R)};
}

Size ImageLens::distortionComparisonSize(Size image, Size reference) {
    if (image.width <= 0) return {};
    const int w = std::min({image.width, reference.width, 64});
    const int h = image.height * w / image.width;
    if (w <= 0 || h <= 0) return {};
    return {w, h};
}

void ImageLens::estimateAutoLensDistortion(const ImageDataPtrConst& image, const ImageDataPtrConst& reference,
                                           float& amount, float& scale,
                                           const std::shared_ptr<ImageProcessingStatus>& status) {
    if (!reference || !image) return;
    const int w = std::min({image->width(), reference->width(), 64});
    if (image->width() <= 0) return;
    const int h = image->height() * w / image->width();
    const ImageProcessingStatus* st = status.get();

    _ImageData<PixelRGB<float>>::Ptr I, R;
    if (w > 0 && h > 0) {
        I = image->resize(Size(w, h), Rect(), true);
        R = reference->resize(Size(w, h), Rect(), true);
        if (!I || !R) return;
    }
    auto brightest = [](const PixelRGB<float>& p) { return std::max({p.r, p.g, p.b}); };

    double best = DBL_MAX;
    // No correction when no candidate gets a sum (a NaN that every one samples): scale 0 would
    // shrink the corrected picture to its centre.
    float bestAmount = 0, bestScale = 1;
    const float invArea = w > 0 && h > 0 ? 1.0f / float(w * h) : 0.0f;
    const float invW2 = w > 0 ? 1.0f / float(w * w) : 0.0f;
    std::vector<float> amounts;
    for (float a = 0.0f; a < 0.7f; a += 0.001f) amounts.push_back(a);
    const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    // The radial ratio of a pixel depends on the amount and the squared distance alone, not on the
    // scale, and the pixels of a small grid share distances many times over (mirrored quadrants,
    // equal sums of squares): one arc tangent for each amount and distinct distance, looked up
    // through the pixel's slot (701 planes of the copy's size were 7.7 MB written, of which the
    // floors leave most unread).
    std::vector<float> distinct;
    std::vector<uint32_t> slot(n);
    std::vector<float> byDistance;
    if (I) {
        const float u = 1.0f / float(w), hu = float(h) * u, D = std::sqrt(1.0f + hu * hu);
        std::vector<float> squared(n);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const float dx = float(j) * u - 0.5f, dy = float(i) * u - 0.5f * hu;
                squared[size_t(i) * size_t(w) + size_t(j)] = dx * dx + dy * dy;
            }
        distinct = squared;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (size_t i = 0; i < n; ++i)
            slot[i] = uint32_t(std::lower_bound(distinct.begin(), distinct.end(), squared[i]) - distinct.begin());
        byDistance.resize(amounts.size() * distinct.size());
        loops::parallelFor(size_t(0), amounts.size(), [&](size_t k) {
            float kk = 3.0f * amounts[k];
            if (kk == 0.0f) kk = 0.00001f;
            float* table = byDistance.data() + k * distinct.size();
            for (size_t d = 0; d < distinct.size(); ++d) {
                const float t = kk * std::sqrt(distinct[d]) / D;
                table[d] = t > 0.0f ? std::atan(t) / t : 1.0f;
            }
            ImageProcessingStatus::throwIfCancelled(st);
        });
    }
    std::vector<float> scales;
    for (float s = 0.85f; s <= 1.0f; s += 0.012f) scales.push_back(s);
    // Every candidate is measured on its own (in parallel); the first best in the order scale,
    // then amount, wins as in a plain double loop. The sum only grows, so a candidate whose sum
    // already passes the smallest whole one measured so far cannot win and stops there; no
    // correction at the largest scale, usually close to the best, is measured first to start it.
    std::vector<double> ssds(scales.size() * amounts.size(), DBL_MAX);
    std::atomic<double> smallest{DBL_MAX};
    const float u = w > 0 ? 1.0f / float(w) : 0.0f, hu = float(h) * u;
    // What every candidate needs of each pixel and does not change with it, worked out once.
    std::vector<float> referenceBrightest(n), radialWeight(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            referenceBrightest[at] = brightest(R->row(y)[x]);
            radialWeight[at] = float(w / 2 - x) * float(w / 2 - x) + float(h / 2 - y) * float(h / 2 - y);
        }
    // I's pixels with a fourth float, so that one pixel loads into the lanes whole; the columns'
    // offsets from the centre.
    std::vector<float> wide(4 * n + 4, 0.0f), columnOffset(size_t(std::max(w, 0)));
    for (size_t i = 0; I && i < n; ++i) std::memcpy(&wide[4 * i], &I->data()[i], 3 * sizeof(float));
    for (int x = 0; x < w; ++x) columnOffset[size_t(x)] = float(x) * u - 0.5f;
    // A floor under what the rows still to come can add to a candidate's sum, so that one stops
    // as soon as its rows so far plus that floor pass the smallest sum: where the thumbnail differs
    // from the development everywhere (another tone, another white balance), most of a sum is a
    // part no warp can take away. Each floor holds for a group of kGroup neighbouring amounts at
    // one scale: at a pixel their samples lie in a box a fraction of a pixel wide. Where the box
    // is inside one cell, a channel's bilinear sample in it differs from the sample at one corner
    // by at most the cell's steps across and down times the box's sides; where it spans cells, the
    // sample stays within the range of its cell's four taps. (One floor for all candidates, from
    // the smallest to the largest scale, left the corners, which weigh most, nearly none.)
    constexpr size_t kGroup = 16;
    const size_t groupsPerScale = (amounts.size() + kGroup - 1) / kGroup, groups = scales.size() * groupsPerScale;
    std::vector<FloorCell> cells;
    std::vector<float> ratioLow, ratioHigh;
    bool floors = false;
    if (I && w > 0 && h > 0 && !amounts.empty() && !scales.empty()) {
        bool finite = true;
        for (size_t i = 0; i < n && finite; ++i)
            finite = std::isfinite(wide[4 * i]) && std::isfinite(wide[4 * i + 1]) && std::isfinite(wide[4 * i + 2]) &&
                     std::isfinite(referenceBrightest[i]);
        if (finite) {
            floors = true;
            cells.assign(n, FloorCell{});
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const int c1 = c + 1 < w ? c + 1 : c, r1 = r + 1 < h ? r + 1 : r;
                    const float* t00 = &wide[4 * (size_t(r) * size_t(w) + size_t(c))];
                    const float* t01 = &wide[4 * (size_t(r) * size_t(w) + size_t(c1))];
                    const float* t10 = &wide[4 * (size_t(r1) * size_t(w) + size_t(c))];
                    const float* t11 = &wide[4 * (size_t(r1) * size_t(w) + size_t(c1))];
                    FloorCell& cell = cells[size_t(r) * size_t(w) + size_t(c)];
                    cell.low = cell.high = -FLT_MAX;
                    for (int k = 0; k < 3; ++k) {
                        cell.stepX[k] = std::max(std::fabs(t01[k] - t00[k]), std::fabs(t11[k] - t10[k]));
                        cell.stepY[k] = std::max(std::fabs(t10[k] - t00[k]), std::fabs(t11[k] - t01[k]));
                        const float low = std::min({t00[k], t01[k], t10[k], t11[k]});
                        const float high = std::max({t00[k], t01[k], t10[k], t11[k]});
                        cell.slack[k] = 1e-4f * std::max(std::fabs(low), std::fabs(high)) + 1e-30f;
                        cell.low = std::max(cell.low, low - cell.slack[k]);
                        cell.high = std::max(cell.high, high + cell.slack[k]);
                    }
                }
            // Per group of amounts, the smallest and largest ratio of each pixel: the scales share them.
            ratioLow.resize(groupsPerScale * n);
            ratioHigh.resize(groupsPerScale * n);
            loops::parallelFor(size_t(0), groupsPerScale, [&](size_t a) {
                const size_t k0 = a * kGroup, k1 = std::min(k0 + kGroup, amounts.size());
                std::vector<float> lows(distinct.size(), FLT_MAX), highs(distinct.size(), -FLT_MAX);
                for (size_t k = k0; k < k1; ++k)
                    for (size_t d = 0; d < distinct.size(); ++d) {
                        lows[d] = std::min(lows[d], byDistance[k * distinct.size() + d]);
                        highs[d] = std::max(highs[d], byDistance[k * distinct.size() + d]);
                    }
                for (size_t at = 0; at < n; ++at) {
                    ratioLow[a * n + at] = lows[slot[at]];
                    ratioHigh[a * n + at] = highs[slot[at]];
                }
            });
        }
    }
    // Group g's floor of row y.
    const SearchPlanes planes{wide.data(), columnOffset.data(), referenceBrightest.data(), radialWeight.data(), w, h,
                              hu, invW2, invArea};
#if defined(__x86_64__)
    const bool eights = w < (1 << 15) && h < (1 << 15) && lanes8::available();
#endif
    auto rowFloor = [&](size_t g, int y) {
        const float s = scales[g / groupsPerScale];
        const float* low = ratioLow.data() + (g % groupsPerScale) * n;
        const float* high = ratioHigh.data() + (g % groupsPerScale) * n;
        double sum = 0;
        const float dys = (float(y) * u - 0.5f * hu) * s;
        int x0 = 0;
#if defined(__x86_64__)
        if (eights) sum = eightFloorsRow(planes, cells.data(), y, s, low, high, dys, x0);
#endif
        for (int x = x0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            // The candidates' positions with their operations: each rounding is monotonic, so
            // a ratio between two gives a position between theirs.
            const float dxs = columnOffset[size_t(x)] * s;
            const float ax = clampTo((dxs * low[at] + 0.5f) * float(w), w);
            const float bx = clampTo((dxs * high[at] + 0.5f) * float(w), w);
            const float ay = clampTo((dys * low[at] + 0.5f * hu) * float(w), h);
            const float by = clampTo((dys * high[at] + 0.5f * hu) * float(w), h);
            float lo, hi;
            floorRange(planes, cells.data(), ax, bx, ay, by, lo, hi);
            sum += double(floorTerm(planes, at, lo, hi));
        }
        return sum;
    };
    // Four pixels of row y from column x, with the scalar form's operations in its order (SSE has
    // no fused multiply-add to fold them differently): the same bits, about twice as fast. Where
    // the processor has AVX2, eightTermsRow takes the row eight at a time and this the rest.
    auto fourTerms = [&](int x, int y, float s, const float* table, float dy, float terms[4]) {
        const size_t at = size_t(y) * size_t(w) + size_t(x);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), fw = _mm_set1_ps(float(w));
        const __m128 r = _mm_setr_ps(table[slot[at]], table[slot[at + 1]], table[slot[at + 2]], table[slot[at + 3]]);
        const __m128 vs = _mm_set1_ps(s);
        __m128 sx = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(&columnOffset[size_t(x)]), vs), r),
                                          _mm_set1_ps(0.5f)),
                               fw);
        __m128 sy = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(dy), vs), r), _mm_set1_ps(0.5f * hu)), fw);
        // zaze::bilinear_taps: clamped to the picture (a NaN to 0), then the cell and weights.
        sx = _mm_min_ps(_mm_and_ps(_mm_cmpgt_ps(sx, zero), sx), _mm_set1_ps(float(w - 1)));
        sy = _mm_min_ps(_mm_and_ps(_mm_cmpgt_ps(sy, zero), sy), _mm_set1_ps(float(h - 1)));
        auto select = [](__m128i mask, __m128i a, __m128i b) {
            return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
        };
        const __m128i wI = _mm_set1_epi32(w), hI = _mm_set1_epi32(h), oneI = _mm_set1_epi32(1);
        __m128i c = _mm_cvttps_epi32(sx), rw = _mm_cvttps_epi32(sy);
        c = select(_mm_cmplt_epi32(c, wI), c, _mm_set1_epi32(w - 1));
        rw = select(_mm_cmplt_epi32(rw, hI), rw, _mm_set1_epi32(h - 1));
        const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(c)), fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(rw));
        const __m128i cn = _mm_add_epi32(c, oneI), rn = _mm_add_epi32(rw, oneI);
        const __m128i c1 = select(_mm_cmplt_epi32(cn, wI), cn, c), r1 = select(_mm_cmplt_epi32(rn, hI), rn, rw);
        // The taps' float offsets in `wide`, 4 (row w + column), side by side: row and column
        // as the two halves of each lane, weighed by w and 1 in one multiply-add (both under
        // 2^15 here, checked below).
        const __m128i perRow = _mm_set1_epi32(w | (1 << 16));
        auto offsets = [&](__m128i row, __m128i col) {
            return _mm_slli_epi32(_mm_madd_epi16(_mm_or_si128(row, _mm_slli_epi32(col, 16)), perRow), 2);
        };
        alignas(16) int32_t at00[4], at01[4], at10[4], at11[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at00), offsets(rw, c));
        _mm_store_si128(reinterpret_cast<__m128i*>(at01), offsets(rw, c1));
        _mm_store_si128(reinterpret_cast<__m128i*>(at10), offsets(r1, c));
        _mm_store_si128(reinterpret_cast<__m128i*>(at11), offsets(r1, c1));
        const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
        const __m128 w0 = _mm_mul_ps(gx, gy), w1 = _mm_mul_ps(fx, gy), w2 = _mm_mul_ps(gx, fy), w3 = _mm_mul_ps(fx, fy);
        // Each tap of the four pixels turned into a red, a green and a blue lane set, so that
        // the four samples are weighed side by side, in the scalar form's order per channel.
        const float* base = wide.data();
        __m128 red = zero, green = zero, blue = zero;
        auto tap = [&](const int32_t* offset, __m128 weight, bool first) {
            __m128 p0 = _mm_loadu_ps(base + offset[0]), p1 = _mm_loadu_ps(base + offset[1]);
            __m128 p2 = _mm_loadu_ps(base + offset[2]), p3 = _mm_loadu_ps(base + offset[3]);
            _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
            const __m128 r = _mm_mul_ps(p0, weight), g = _mm_mul_ps(p1, weight), b = _mm_mul_ps(p2, weight);
            if (first) {
                red = r;
                green = g;
                blue = b;
            } else {
                red = _mm_add_ps(red, r);
                green = _mm_add_ps(green, g);
                blue = _mm_add_ps(blue, b);
            }
        };
        tap(at00, w0, true);
        tap(at01, w1, false);
        tap(at10, w2, false);
        tap(at11, w3, false);
        // std::max({r, g, b}): a later channel wins only when it is greater (a NaN or an equal
        // one keeps the earlier), which is maxps with the later channel first.
        const __m128 brightest = _mm_max_ps(blue, _mm_max_ps(green, red));
        const __m128 d = _mm_sub_ps(brightest, _mm_loadu_ps(&referenceBrightest[at]));
        const __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(d, d), _mm_loadu_ps(&radialWeight[at])),
                                               _mm_set1_ps(invW2)),
                                    _mm_set1_ps(invArea));
        _mm_storeu_ps(terms, t);
        return t;
    };
    // The rows in the order a candidate is measured, and the floor of the rows after each: the
    // rows that weigh most come first, so that a candidate that cannot win shows it early.
    std::vector<int> order(size_t(std::max(h, 0)));
    for (int y = 0; y < h; ++y) order[size_t(y)] = y;
    auto arrange = [&](const std::vector<double>& weight) {
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return weight[size_t(a)] > weight[size_t(b)]; });
    };
    // Per group, the floor of the rows from the i-th in that order on; a group whose floor of the
    // first rows alone passes the smallest sum has no candidate that can win, and the rest of its
    // floor is not worked out.
    const size_t rows = order.size();
    std::vector<double> floorAfter(groups * (rows + 1), 0.0);
    std::vector<char> hopeless(groups, 0);
    auto groupFloor = [&](size_t g) {
        ImageProcessingStatus::throwIfCancelled(st);
        if (!floors) return;
        thread_local std::vector<double> perRow;
        perRow.resize(rows);
        double total = 0;
        for (size_t i = 0; i < rows; ++i) {
            perRow[i] = rowFloor(g, order[i]);
            total += perRow[i];
            if (total * (1.0 - 1e-9) > smallest.load(std::memory_order_relaxed)) {
                hopeless[g] = 1;
                return;
            }
        }
        double* after = floorAfter.data() + g * (rows + 1);
        for (size_t i = rows; i-- > 0;) after[i] = after[i + 1] + perRow[i];
    };
    const bool lanes16 = w < (1 << 15) && h < (1 << 15);
    auto measure = [&](size_t c, std::vector<double>* rowSums) {
        const size_t k = c % amounts.size();
        const float s = scales[c / amounts.size()];
        const float* ratio = byDistance.data() + k * distinct.size();
        ImageProcessingStatus::throwIfCancelled(st);
        // The candidate's warp of I, measured pixel by pixel as it is made; its terms are kept to
        // be summed in the picture's order at the end, which gives the same sum whichever order
        // the rows were measured in.
        thread_local std::vector<float> keptBuffer;
        keptBuffer.resize(n);
        // Once per candidate: the thread's buffer is a call into the dynamic linker each time.
        float* const kept = keptBuffer.data();
        const size_t g = (c / amounts.size()) * groupsPerScale + k / kGroup;
        const double* floorAfterRow = floorAfter.data() + g * (rows + 1);
        // A group's floor alone can pass the smallest sum: then no row need be measured.
        if (hopeless[g] || floorAfterRow[0] * (1.0 - 1e-9) > smallest.load(std::memory_order_relaxed)) return DBL_MAX;
        double partial = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const int y = order[i];
            double row = 0;
            if (w > 0) {
                int x0 = 0;
                const float rowOffset = float(y) * u - 0.5f * hu;
#if defined(__x86_64__)
                if (eights) row = eightTermsRow(planes, y, s, ratio, slot.data(), rowOffset, kept, x0);
#endif
                // The row's sum only orders the rows and decides when to stop (with a margin for
                // the order of the sum): two lanes of doubles.
                __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
                for (; lanes16 && x0 + 4 <= w; x0 += 4) {
                    const __m128 t = fourTerms(x0, y, s, ratio, rowOffset, kept + size_t(y) * size_t(w) + size_t(x0));
                    low = _mm_add_pd(low, _mm_cvtps_pd(t));
                    high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(t, t)));
                }
                alignas(16) double lanes[2];
                _mm_store_pd(lanes, _mm_add_pd(low, high));
                row += lanes[0] + lanes[1];
                for (int x = x0; x < w; ++x) {
                    const size_t at = size_t(y) * size_t(w) + size_t(x);
                    const float dx = float(x) * u - 0.5f, dy = float(y) * u - 0.5f * hu;
                    const float sx = (dx * s * ratio[slot[at]] + 0.5f) * float(w);
                    const float sy = (dy * s * ratio[slot[at]] + 0.5f * hu) * float(w);
                    const float d = brightestBilinear(I->data(), w, h, sx, sy) - referenceBrightest[at];
                    kept[at] = d * d * radialWeight[at] * invW2 * invArea;
                    row += double(kept[at]);
                }
            }
            partial += row;
            if (rowSums) (*rowSums)[size_t(y)] = row;
            ImageProcessingStatus::throwIfCancelled(st);
            // A little under, for the rounding of sums taken in another order than the final one.
            if ((partial + floorAfterRow[i + 1]) * (1.0 - 1e-9) > smallest.load(std::memory_order_relaxed))
                return DBL_MAX;
        }
        double ssd = 0;
        for (size_t at = 0; at < n; ++at) ssd += double(kept[at]);
        for (double known = smallest.load(std::memory_order_relaxed);
             ssd < known && !smallest.compare_exchange_weak(known, ssd, std::memory_order_relaxed);) {
        }
        return ssd;
    };
    const size_t first = ssds.empty() ? 0 : (scales.size() - 1) * amounts.size();
    if (!ssds.empty()) {
        std::vector<double> rowSums(order.size(), 0.0);
        ssds[first] = measure(first, &rowSums);
        arrange(rowSums);
    }
    // A coarse pass over every scale and the first amount of each group comes next, each after
    // its group's floor: it finds a sum near the best early, so that most of the others stop
    // after a few rows or are not measured at all (a picture whose thumbnail differs from the
    // development everywhere left the search nothing to stop at, and it was half of a small
    // raw's development). Which candidates are measured first changes no result: one stops only
    // once its sum, or its group's floor, has passed a whole sum measured.
    if (!ssds.empty())
        loops::parallelFor(size_t(0), groups, [&](size_t i) {
            // From the largest scale down: the best is usually near it.
            const size_t g = (scales.size() - 1 - i / groupsPerScale) * groupsPerScale + i % groupsPerScale;
            groupFloor(g);
            const size_t c = (g / groupsPerScale) * amounts.size() + (g % groupsPerScale) * kGroup;
            if (c != first && !hopeless[g]) ssds[c] = measure(c, nullptr);
        });
    // Then the rest of the groups that may hold the best.
    std::vector<size_t> open;
    for (size_t g = 0; g < groups; ++g)
        if (!hopeless[g]) open.push_back(g);
    loops::parallelFor(size_t(0), open.size(), [&](size_t i) {
        const size_t g = open[i], k0 = (g % groupsPerScale) * kGroup, k1 = std::min(k0 + kGroup, amounts.size());
        for (size_t k = k0 + 1; k < k1; ++k) {
            const size_t c = (g / groupsPerScale) * amounts.size() + k;
            if (c != first) ssds[c] = measure(c, nullptr);
        }
    });
    for (size_t c = 0; c < ssds.size(); ++c)
        if (ssds[c] < best) {
            best = ssds[c];
            bestAmount = amounts[c % amounts.size()];
            bestScale = scales[c / amounts.size()];
        }
    amount = bestAmount;
    scale = bestScale;
    zaze::cout << "Auto lens correction amount: " << amount << " scale: " << scale << " minSSD: " << best << "\n";
}

}  // namespace vexa
