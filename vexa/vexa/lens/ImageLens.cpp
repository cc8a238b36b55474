#include <vexa/lens/ImageLens.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <map>
#include <sstream>
#include <vector>

#include <exiv2/exiv2.hpp>

#include <vexa/imaging/Resample.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/imaging/ZazePixels.h>
#include <vexa/lens/LensMapper.h>
#include <vexa/camera_profiles/CamerasProfiles.h>
#include <vexa/utils/Hash/FHash.h>
#include <Platform/Parallel/ParallelLoops.h>

namespace vexa {

namespace {

std::string hashText(const std::string& canonical) { return std::to_string(FHash::GetHash(canonical)); }

void removeAll(std::string& s, char c) { s.erase(std::remove(s.begin(), s.end(), c), s.end()); }

// Crop factors of Canon bodies by name as the maker writes it, from lensfun's camera entries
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

LensProfilePtr ImageLens::getLensProfile(std::string make, std::string model, std::string lensMaker,
                                         std::string lensModel, std::string lensName, int lensId) {
    LensStore* store = LensStore::getInstance();
    if (lensMaker.empty()) lensMaker = make;
    if (lensModel.empty()) lensModel = model;
    if (lensName.empty()) lensName = lensMaker + " " + lensModel;
    std::string combined = make + lensName;
    zaze::cout << "Lens profile search: '" << make << "', '" << lensMaker << "', '" << lensModel << "', '" << lensName
               << "', " << lensId << "\n";
    canonizeName(lensName);
    canonizeName(combined);
    if (lensName.empty()) return {};
    const std::string hName = hashText(lensName), hCombined = hashText(combined);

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
        candidates.push_back(profile);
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
    return candidates.empty() ? LensProfilePtr() : candidates.front();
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
    std::string q = make + model;
    canonizeName(q);
    for (const auto& [name, value] : cropFactorTable()) {
        std::string n = name;
        canonizeName(n);
        if (n == q) {
            zaze::cout << "CropFactor found: " << value << "\n";
            return value;
        }
    }
    return 1.0f;
}

void ImageLens::loadLensCorrectionInfo(const QuarnelExifData& record) {
    LensProfilePtr profile = getLensProfile(record.cameraName, record.cameraModel, record.lensMaker, record.lensModel,
                                            record.lensName, record.lensId);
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

}  // namespace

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
    float bestAmount = 0, bestScale = 0;
    const float invArea = w > 0 && h > 0 ? 1.0f / float(w * h) : 0.0f;
    const float invW2 = w > 0 ? 1.0f / float(w * w) : 0.0f;
    // The radial ratio of a pixel depends on the amount only, not on the scale: worked out once
    // per amount (an arc tangent per pixel) for all the scales, instead of once per candidate.
    std::vector<float> amounts;
    for (float a = 0.0f; a < 0.7f; a += 0.001f) amounts.push_back(a);
    const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    std::vector<float> ratios(I ? amounts.size() * n : 0);
    if (I) {
        const float u = 1.0f / float(w), hu = float(h) * u, D = std::sqrt(1.0f + hu * hu);
        loops::parallelFor(size_t(0), amounts.size(), [&](size_t k) {
            float kk = 3.0f * amounts[k];
            if (kk == 0.0f) kk = 0.00001f;
            float* out = ratios.data() + k * n;
            for (int i = 0; i < h; ++i)
                for (int j = 0; j < w; ++j) {
                    const float dx = float(j) * u - 0.5f, dy = float(i) * u - 0.5f * hu;
                    const float t = kk * std::sqrt(dx * dx + dy * dy) / D;
                    out[size_t(i) * size_t(w) + size_t(j)] = t > 0.0f ? std::atan(t) / t : 1.0f;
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
    std::vector<double> ssds(scales.size() * amounts.size());
    std::atomic<double> smallest{DBL_MAX};
    const float u = w > 0 ? 1.0f / float(w) : 0.0f, hu = float(h) * u;
    auto measure = [&](size_t c) {
        const size_t k = c % amounts.size();
        const float s = scales[c / amounts.size()];
        const float* ratio = ratios.data() + k * n;
        ImageProcessingStatus::throwIfCancelled(st);
        // The candidate's warp of I, measured pixel by pixel as it is made.
        double ssd = 0;
        for (int y = 0; y < h; ++y) {
            if (w > 0) {
                const PixelRGB<float>* r = R->row(y);
                const float wy = float(h / 2 - y) * float(h / 2 - y);
                for (int x = 0; x < w; ++x) {
                    const size_t at = size_t(y) * size_t(w) + size_t(x);
                    const float dx = float(x) * u - 0.5f, dy = float(y) * u - 0.5f * hu;
                    const float sx = (dx * s * ratio[at] + 0.5f) * float(w);
                    const float sy = (dy * s * ratio[at] + 0.5f * hu) * float(w);
                    const float d = brightestBilinear(I->data(), w, h, sx, sy) - brightest(r[x]);
                    const float wx = float(w / 2 - x) * float(w / 2 - x);
                    ssd += double(d * d * (wx + wy) * invW2 * invArea);
                }
            }
            ImageProcessingStatus::throwIfCancelled(st);
            if (ssd > smallest.load(std::memory_order_relaxed)) return DBL_MAX;
        }
        for (double known = smallest.load(std::memory_order_relaxed);
             ssd < known && !smallest.compare_exchange_weak(known, ssd, std::memory_order_relaxed);) {
        }
        return ssd;
    };
    const size_t first = ssds.empty() ? 0 : (scales.size() - 1) * amounts.size();
    if (!ssds.empty()) ssds[first] = measure(first);
    loops::parallelFor(
        tbb::blocked_range<size_t>(0, ssds.size()),
        [&](const tbb::blocked_range<size_t>& candidates) {
            for (size_t c = candidates.begin(); c != candidates.end(); ++c)
                if (c != first) ssds[c] = measure(c);
        },
        tbb::auto_partitioner());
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
