#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FStream;

namespace vexa {

enum LCPCorrectionMode : int32_t {
    LCPCorrectionMode_Vignette = 0,
    LCPCorrectionMode_Distortion = 1,
    LCPCorrectionMode_CA = 2,
};

// One calibrated parameter set of a lens model (distortion, one chromatic-aberration channel
// or vignetting). The stored record is 45 bytes: eleven floats and a flag.
struct LensModelCommon {
    static constexpr uint64_t kRecordSize = 11 * 4 + 1;

    float focalLengthX = -1;
    float focalLengthY = -1;
    float imageCenterX = 0.5f;
    float imageCenterY = 0.5f;
    float radial1 = 0;
    float radial2 = 0;
    float radial3 = 0;
    float tangential1 = 0;
    float tangential2 = 0;
    float scaleFactor = 1;
    float residualError = 0;
    bool disabled = false;

    // Derived for one image, never stored.
    float centerXPx = 0, centerYPx = 0;
    float focalXPx = 0, focalYPx = 0;
    float invFocalXPx = 0, invFocalYPx = 0;
    float invSeries[4] = {0, 0, 0, 0};

    bool empty() const { return radial1 == 0 && radial2 == 0 && radial3 == 0; }
    void print() const {}
    void serialize(FStream* stream) const;
    // False (nothing changed) when fewer than kRecordSize bytes remain.
    bool deserialize(FStream* stream);
    // t of a and 1 - t of b, then the reciprocal series of the radial polynomial.
    void merge(const LensModelCommon& a, const LensModelCommon& b, float t);
    void prepareParams(int width, int height, float focalLength, float focalLength35mm, float sensorFormatFactor,
                       bool rotated, bool flipX, bool flipY);
};

// The parameter sets calibrated at one focal length, focus distance and aperture (237 bytes).
struct LensPersModel {
    static constexpr uint64_t kRecordSize = 3 * 4 + 5 * LensModelCommon::kRecordSize;

    float focLen = 0, focDist = 0, aperture = 0;
    LensModelCommon distortion, caRed, caGreen, caBlue, vignette;

    bool hasModeData(LCPCorrectionMode mode) const;
    void serialize(FStream* stream) const;
    bool deserialize(FStream* stream);
    void print() const;
};

class LensProfile {
public:
    std::string makerName;
    std::string lensName;
    bool reservedFlag = false;
    bool isFisheye = false;
    float sensorFormatFactor = 1.0f;
    int32_t lensId = -1;
    std::vector<std::shared_ptr<LensPersModel>> frames;

    // The record after its key. False when the record runs past the stream's end: the frames
    // read until then stay.
    bool deserialize(FStream* stream);
    // The exact counterpart of deserialize, names written as hashes of their canonical form.
    void serialize(FStream* stream) const;
    void print() const;
    // The parameters interpolated for one shot; false when no frame has data for the mode.
    bool calcParams(LCPCorrectionMode mode, float focalLength, float focusDistance, float aperture,
                    LensModelCommon* out1, LensModelCommon* out2, LensModelCommon* out3) const;
};

using LensProfilePtr = std::shared_ptr<LensProfile>;

// The lens database ("data.qlcdb"), loaded by the first getInstance and then read-only but for
// the in-place ordering of a profile's frames, which holds mutex.
class LensStore {
public:
    static LensStore* getInstance();

    // Replaces the map with the records of the stream. A damaged or truncated database keeps
    // the profiles read before the damage.
    void deserialize(FStream* stream);
    void serialize(FStream*) const {}
    // Reads the companion list of plain names ("data.qlcnames", written beside the database by
    // its converter): one line per lens, the decimal hash a profile's lensName holds, a tab and
    // the name as lensfun writes it. Malformed lines are skipped.
    void loadNames(const std::string& text);
    // The plain name of a profile's hashed lensName, empty when the list does not give it.
    const std::string& plainName(const std::string& lensName) const;

    std::map<std::string, LensProfilePtr> profiles;
    // The database keeps hashes only; the lookup's word matching needs the lenses' names.
    std::map<std::string, std::string> names;
    std::mutex mutex;
};

}  // namespace vexa
