/*
 * Reads a binary lens database into profiles and derives from it the correction for one shot.
 * LensStore::getInstance loads the data once and shares one store, whose profiles hold frames of
 * parameter sets. calcParams picks two frames around the requested settings and merges their sets;
 * prepareParams then turns a merged set into pixel units for one image. The serialize and
 * deserialize pairs fix the file layout by the order of their calls, so both sides must change
 * together.
 */
#include <vexa/lens/LensProfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <vexa/core/Diagnostics.h>
#include <vexa/imaging/ZazeCout.h>
#include <vexa/lens/ImageLens.h>
#include <vexa/utils/Files/FileUtils.h>
#include <vexa/utils/Hash/FHash.h>
#include <vexa/utils/Stream/FStream.h>
#include <vexa/core/StartupRegistry.h>

namespace vexa {

namespace {

// The database is outside input: every read is checked against the stream's length.
bool fits(const FStream* s, uint64_t n) { return s->position() <= s->length() && s->length() - s->position() >= n; }

// On a short stream v keeps its old value, so a caller's default survives a failed read.
template <typename T> bool readValue(FStream* s, T& v) {
    if (!fits(s, sizeof(T))) return false;
    v = s->get<T>();
    return true;
}

const char* modeName(LCPCorrectionMode mode) {
    switch (mode) {
        case LCPCorrectionMode_Vignette: return "vignette";
        case LCPCorrectionMode_Distortion: return "distortion";
        case LCPCorrectionMode_CA: return "CA";
    }
    return "";
}

const char* modeLogName(LCPCorrectionMode mode) {
    switch (mode) {
        case LCPCorrectionMode_Vignette: return "Vignette  ";
        case LCPCorrectionMode_Distortion: return "Distortion";
        case LCPCorrectionMode_CA: return "CA        ";
    }
    return "          ";
}

// The database loads at the first lookup (LensStore::getInstance), when a development looks for
// its lens: loaded at start-up it held 15 MiB before any picture was opened, and a session of
// raster pictures never needs it.
const StartupStepRegistrar kRegistrar(StartupStep::LensStore, [] {});

}  // namespace

void LensModelCommon::serialize(FStream* s) const {
    for (float v : {focalLengthX, focalLengthY, imageCenterX, imageCenterY, radial1, radial2, radial3, tangential1,
                    tangential2, scaleFactor, residualError})
        s->put<float>(v);
    s->put<uint8_t>(disabled ? 1 : 0);
}

bool LensModelCommon::deserialize(FStream* s) {
    // One check for the whole record keeps a set from being half overwritten; the reads below
    // depend on it.
    if (!fits(s, kRecordSize)) return false;
    for (float* v : {&focalLengthX, &focalLengthY, &imageCenterX, &imageCenterY, &radial1, &radial2, &radial3,
                     &tangential1, &tangential2, &scaleFactor, &residualError})
        *v = s->get<float>();
    disabled = s->get<uint8_t>() != 0;
    return true;
}

// calcParams passes its lower frame as a, so t = 1 gives that frame alone. The disabled flag and
// the pixel fields are left as they were.
void LensModelCommon::merge(const LensModelCommon& a, const LensModelCommon& b, float t) {
    auto mix = [t](float x, float y) { return t * x + (1.0f - t) * y; };
    focalLengthX = mix(a.focalLengthX, b.focalLengthX);
    focalLengthY = mix(a.focalLengthY, b.focalLengthY);
    imageCenterX = mix(a.imageCenterX, b.imageCenterX);
    imageCenterY = mix(a.imageCenterY, b.imageCenterY);
    radial1 = mix(a.radial1, b.radial1);
    radial2 = mix(a.radial2, b.radial2);
    radial3 = mix(a.radial3, b.radial3);
    tangential1 = mix(a.tangential1, b.tangential1);
    tangential2 = mix(a.tangential2, b.tangential2);
    scaleFactor = mix(a.scaleFactor, b.scaleFactor);
    residualError = mix(a.residualError, b.residualError);
    // The series comes from the blended terms because a blend of two reciprocals is not the
    // reciprocal of the blend. With k1 = 0.1 and the others 0 it is -0.1, 0.01, -0.001, 0.0001,
    // which sums with 1 to 0.9091, close to 1 / 1.1. The converter fits vignetting against the
    // same terms in inverseSeries, so the two must stay identical.
    const float k1 = radial1, k2 = radial2, k3 = radial3;
    invSeries[0] = -k1;
    invSeries[1] = k1 * k1 - k2;
    invSeries[2] = 2 * k1 * k2 - k1 * k1 * k1 - k3;
    invSeries[3] = k1 * k1 * k1 * k1 - 3 * k1 * k1 * k2 + k2 * k2 + 2 * k1 * k3;
}

void LensModelCommon::prepareParams(int width, int height, float focalLength, float focalLength35mm,
                                    float sensorFormatFactor, bool rotated, bool flipX, bool flipY) {
    // Stored focal lengths are in units of the calibration sensor's longer side. The 35 mm ratio
    // is the camera's crop factor, and the profile's factor rescales between the two sensors: 6000
    // pixels, 50 mm with a 75 mm equivalent and a profile factor of 1 give 6000 * 1.5 / 1 = 9000.
    const float s = float(std::max(width, height)) * (focalLength35mm / focalLength) / sensorFormatFactor;
    if (!rotated) {
        centerXPx = (flipX ? 1 - imageCenterX : imageCenterX) * float(width);
        centerYPx = (flipY ? 1 - imageCenterY : imageCenterY) * float(height);
        focalXPx = focalLengthX * s;
        focalYPx = focalLengthY * s;
    } else {
        // Here the picture's width runs along the stored y axis, so centres and focal lengths
        // swap, while the flips still refer to the picture's own axes. flipX with a stored centre
        // of 0.48 on 6000 pixels gives 0.52 * 6000 = 3120.
        centerXPx = (flipX ? 1 - imageCenterY : imageCenterY) * float(width);
        centerYPx = (flipY ? 1 - imageCenterX : imageCenterX) * float(height);
        focalXPx = focalLengthY * s;
        focalYPx = focalLengthX * s;
    }
    invFocalXPx = 1.0f / focalXPx;
    invFocalYPx = 1.0f / focalYPx;
}

// Radial terms that are all 0 mean an absent set, so the converter writes a tiny radial1 into a
// set that has only a scale. CA needs all three channels because calcParams blends them from the
// same two frames.
bool LensPersModel::hasModeData(LCPCorrectionMode mode) const {
    auto usable = [](const LensModelCommon& m) { return !m.empty() && !m.disabled; };
    switch (mode) {
        case LCPCorrectionMode_Vignette: return usable(vignette);
        case LCPCorrectionMode_Distortion: return usable(distortion);
        case LCPCorrectionMode_CA: return usable(caRed) && usable(caGreen) && usable(caBlue);
    }
    return false;
}

void LensPersModel::serialize(FStream* s) const {
    s->put<float>(focLen);
    s->put<float>(focDist);
    s->put<float>(aperture);
    for (const LensModelCommon* m : {&distortion, &caRed, &caGreen, &caBlue, &vignette}) m->serialize(s);
}

bool LensPersModel::deserialize(FStream* s) {
    if (!fits(s, kRecordSize)) return false;
    focLen = s->get<float>();
    focDist = s->get<float>();
    aperture = s->get<float>();
    // The check above covers all five sets (12 + 5 * 45 = 237 bytes), so these results can be
    // ignored.
    for (LensModelCommon* m : {&distortion, &caRed, &caGreen, &caBlue, &vignette}) m->deserialize(s);
    return true;
}

void LensPersModel::print() const {
    char line[128];
    std::snprintf(line, sizeof line, "focLen %g; focDist %g; aperture %g\n", focLen, focDist, aperture);
    zaze::cout << line;
}

bool LensProfile::deserialize(FStream* s) {
    uint64_t makerHash = 0, lensHash = 0;
    uint8_t reserved = 0, fisheye = 0;
    int32_t frameCount = 0;
    if (!readValue(s, makerHash) || !readValue(s, lensHash) || !readValue(s, reserved) || !readValue(s, fisheye) ||
        !readValue(s, sensorFormatFactor) || !readValue(s, lensId) || !readValue(s, frameCount))
        return false;
    // The file holds hashes, so the names become their decimal text, the form in which
    // LensStore::plainName looks lensName up.
    makerName = std::to_string(makerHash);
    lensName = std::to_string(lensHash);
    reservedFlag = reserved != 0;
    isFisheye = fisheye != 0;
    for (int32_t i = 0; i < frameCount; ++i) {
        // A count larger than the bytes left ends at the end of the data, not in memory.
        if (!fits(s, LensPersModel::kRecordSize)) return false;
        auto frame = std::make_shared<LensPersModel>();
        frame->deserialize(s);
        frames.push_back(std::move(frame));
    }
    return true;
}

void LensProfile::serialize(FStream* s) const {
    print();
    // Canonising works in place, so copies are used and the profile keeps its readable names.
    std::string maker = makerName, lens = lensName;
    ImageLens::canonizeName(maker);
    ImageLens::canonizeName(lens);
    s->put<uint64_t>(FHash::GetHash(maker));
    s->put<uint64_t>(FHash::GetHash(lens));
    s->put<uint8_t>(reservedFlag ? 1 : 0);
    s->put<uint8_t>(isFisheye ? 1 : 0);
    s->put<float>(sensorFormatFactor);
    s->put<int32_t>(lensId);
    s->put<int32_t>(int32_t(frames.size()));
    for (const auto& f : frames) f->serialize(s);
}

void LensProfile::print() const {
    zaze::cout << "\"" << makerName << "\", \"" << lensName << "\", " << lensId << ", num " << frames.size() << "\n";
}

// Works in two passes: the first finds the usable frames nearest to f from below and above; the
// second stays at those focal lengths and picks by aperture (vignetting) or focus distance
// (distortion, CA), or by smallest residual when that value is 0. On false the outputs are
// untouched.
bool LensProfile::calcParams(LCPCorrectionMode mode, float f, float d, float a, LensModelCommon* out1,
                             LensModelCommon* out2, LensModelCommon* out3) const {
    // No data for a mode is an answer, not a failure: the lens mapper asks for every mode and
    // corrects what the profile has, so this stays a trace line.
    auto fail = [mode] {
        zaze::cout << "QLC file contained no " << modeName(mode) << " parameters\n";
        return false;
    };
    if (frames.empty()) return fail();

    const LensPersModel* lower = nullptr;
    const LensPersModel* upper = nullptr;
    for (const auto& p : frames) {
        const LensPersModel* F = p.get();
        if (!F->hasModeData(mode)) continue;
        // A frame exactly at f passes both tests. Frames at 24, 35 and 70 give 35 and 70 for f =
        // 50, but 35 twice for f = 35.
        if (F->focLen <= f) {
            if (!lower || F->focLen > lower->focLen ||
                (d == 0 && F->focLen == lower->focLen && F->focDist < lower->focDist))
                lower = F;
        }
        if (F->focLen >= f) {
            if (!upper || F->focLen < upper->focLen ||
                (d == 0 && F->focLen == upper->focLen && F->focDist > upper->focDist))
                upper = F;
        }
    }
    if (!lower && !upper) return fail();

    auto residual = [mode](const LensPersModel* F) {
        switch (mode) {
            case LCPCorrectionMode_Vignette: return F->vignette.residualError;
            case LCPCorrectionMode_Distortion: return F->distortion.residualError;
            case LCPCorrectionMode_CA: return F->caGreen.residualError;
        }
        return 0.0f;
    };

    // Outside the calibrated range the nearest end serves as both frames, so the weight no longer
    // matters.
    if (!lower) {
        lower = upper;
    } else if (!upper) {
        upper = lower;
    } else {
        const float Flo = lower->focLen, Fup = upper->focLen;
        const bool apertureRule = mode == LCPCorrectionMode_Vignette && a > 0;
        const bool distanceRule = mode != LCPCorrectionMode_Vignette && d > 0;
        for (const auto& p : frames) {
            const LensPersModel* F = p.get();
            if (!F->hasModeData(mode)) continue;
            if (apertureRule || distanceRule) {
                const float t = apertureRule ? a : d;
                auto value = [apertureRule](const LensPersModel* m) { return apertureRule ? m->aperture : m->focDist; };
                auto closeness = [&](const LensPersModel* m) {
                    // Distances compare by ratio: for a target of 2, stored 1 and 4 are equally
                    // close. A stored 0 is infinitely far and never wins as the closer one.
                    return apertureRule ? std::fabs(t - value(m)) : std::fabs(std::log(t) - std::log(value(m)));
                };
                const float v = value(F);
                if (F->focLen == Flo) {
                    const float lv = value(lower);
                    // lower moves to the largest value not above t, or to the smallest above it if
                    // there is none. For t = 4 and frames met in the order 8, 5.6, 2.8, 3.5 it
                    // takes them in turn and ends at 3.5. Between exact matches the smaller
                    // residual decides.
                    if ((v == t && residual(lower) > residual(F)) || (v >= t && v < lv && lv > t) ||
                        (v <= t && (lv > t || closeness(F) < closeness(lower))))
                        lower = F;
                }
                if (F->focLen == Fup) {
                    const float uv = value(upper);
                    // The mirror image of the rule for lower, so that the two frames enclose t
                    // where the data allows; the aperture and distance weights below apply only
                    // then.
                    if ((v == t && residual(upper) > residual(F)) || (v <= t && v > uv && uv < t) ||
                        (v >= t && (uv < t || closeness(F) < closeness(upper))))
                        upper = F;
                }
            } else {
                if (F->focLen == Flo && residual(lower) > residual(F)) lower = F;
                if (F->focLen == Fup && residual(upper) > residual(F)) upper = F;
            }
        }
    }

    double wF = 0.5;
    bool exact = false;
    if (lower->focLen < upper->focLen) {
        // The weight is lower's share, on a log scale: f = 50 between 35 and 70 gives ln(70/50) /
        // ln(70/35) = 0.485.
        wF = (std::log(upper->focLen) - std::log(f)) / (std::log(upper->focLen) - std::log(lower->focLen));
    } else {
        // With both frames at f the focal length has nothing to weigh, so aperture or distance
        // alone may decide.
        exact = lower->focLen == f && upper->focLen == f;
    }
    double w = wF;
    if (mode == LCPCorrectionMode_Vignette) {
        // The strict bounds also keep the divisor above zero. Apertures 2.8 and 5.6 with a = 4
        // give 0.571; averaged with a focal weight of 0.485 that is 0.528.
        if (lower->aperture < a && a < upper->aperture) {
            const double wA = double(upper->aperture - a) / double(upper->aperture - lower->aperture);
            w = exact ? wA : (wA + wF) * 0.5;
        }
    } else if (d > 0 && lower->focDist < d && d < upper->focDist) {
        const double wD = (std::log(upper->focDist) - std::log(d)) / (std::log(upper->focDist) - std::log(lower->focDist));
        // Focal length counts four times as much as distance: d = 2 between 1 and 4 gives 0.5, and
        // with a focal weight of 0.485 the result is 0.488.
        w = exact ? wD : 0.8 * wF + 0.2 * wD;
    }

    const float wf = float(w);
    switch (mode) {
        case LCPCorrectionMode_Vignette: out1->merge(lower->vignette, upper->vignette, wf); break;
        case LCPCorrectionMode_Distortion: out1->merge(lower->distortion, upper->distortion, wf); break;
        // out1 is required in every mode and takes red here; green and blue are optional.
        case LCPCorrectionMode_CA:
            out1->merge(lower->caRed, upper->caRed, wf);
            if (out2) out2->merge(lower->caGreen, upper->caGreen, wf);
            if (out3) out3->merge(lower->caBlue, upper->caBlue, wf);
            break;
    }
    zaze::cout << "[" << modeLogName(mode) << "] found frames: FocLen: " << lower->focLen << "-" << upper->focLen
               << " FocDist: " << lower->focDist << "-" << upper->focDist << " Aperture: " << lower->aperture << "-"
               << upper->aperture << " with weight " << w << "\n";
    return true;
}

LensStore* LensStore::getInstance() {
    // A function-local static is published only once its initialiser has finished.
    static LensStore* const store = [] {
        auto* s = new LensStore;
        std::lock_guard lock(s->mutex);
        const std::string path = getBundleResourceFilePath("data.qlcdb");
        // A missing database still yields a store, though an empty one, and loading is not tried
        // again because the static is set once.
        if (!fileExists(path)) {
            writeDiagnostic("Cannot load '" + path + "'");
            return s;
        }
        FStream stream;
        if (stream.loadFile(path)) s->deserialize(&stream);
        const std::string namesPath = getBundleResourceFilePath("data.qlcnames");
        if (std::ifstream in(namesPath, std::ios::binary); in) {
            std::ostringstream text;
            text << in.rdbuf();
            s->loadNames(text.str());
        }
        return s;
    }();
    return store;
}

// Takes no lock itself: getInstance already holds the mutex, which is not recursive, so locking
// here would deadlock.
void LensStore::deserialize(FStream* s) {
    profiles.clear();
    int32_t count = 0;
    if (!readValue(s, count)) return;
    for (int32_t i = 0; i < count; ++i) {
        uint64_t key = 0;
        if (!readValue(s, key)) return;
        auto profile = std::make_shared<LensProfile>();
        const bool whole = profile->deserialize(s);
        // Stored before the result is tested, so a cut-off profile keeps the frames it has. A
        // repeated key replaces the earlier profile.
        profiles[std::to_string(key)] = profile;
        if (!whole) return;
    }
}

void LensStore::loadNames(const std::string& text) {
    names.clear();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        // Only the first tab separates, so later ones stay in the name.
        if (tab == 0 || tab == std::string::npos || tab + 1 == line.size()) continue;
        const std::string hash = line.substr(0, tab);
        if (hash.find_first_not_of("0123456789") != std::string::npos) continue;
        names.emplace(hash, line.substr(tab + 1));
    }
}

// Expects a profile's lensName, not a key of the profiles map, which the converter hashes from
// maker and name together. A reference to a found name lasts until loadNames runs again.
const std::string& LensStore::plainName(const std::string& lensName) const {
    static const std::string none;
    const auto it = names.find(lensName);
    return it == names.end() ? none : it->second;
}

}  // namespace vexa
