#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Platform/DNG/DngColor.h>
#include <Platform/DNG/DngMatrix.h>
#include <vexa/imaging/SampledCurve.h>

namespace dng {
class CameraProfile;
class Table1D;
}  // namespace dng

namespace vexa {

// A camera profile prepared for one white point: the camera-to-ProPhoto matrix and the
// hue/sat map of that white, over a shared read-only profile record.
class DCPData {
public:
    // A tone or encoding curve sampled from a DNG table (16384 samples over [0, 1]).
    class curve_t : public zaze::curve_ext_t {
    public:
        curve_t() = default;
        explicit curve_t(const dng::Table1D& table);
        explicit curve_t(const std::function<float(float)>& f) : zaze::curve_ext_t(f) {}
        // Knee values after the samples were replaced.
        void updateKnee() {
            knee = kKnee;
            kneeValue = lookup(knee);
            endValue = lookup(1.0f);
        }
    };

    struct hue_sat_map_t {
        struct delta_t {
            float hueShift = 0.0f;  // degrees
            float satScale = 1.0f;
            float valScale = 1.0f;
            bool operator==(const delta_t&) const = default;
        };
        uint32_t hueDivisions = 0;
        uint32_t satDivisions = 0;
        uint32_t valDivisions = 0;
        std::vector<delta_t> deltas;  // value-major, then hue, then saturation

        bool operator==(const hue_sat_map_t&) const = default;
        // weight >= 1: a itself; <= 0: b itself; otherwise a new map a·w + b·(1 − w) with a's
        // divisions.
        static std::shared_ptr<hue_sat_map_t> Interpolate(std::shared_ptr<hue_sat_map_t> a,
                                                          std::shared_ptr<hue_sat_map_t> b, double weight);
    };

    // The record of one camera profile, read-only once shared.
    struct profile_t {
        std::shared_ptr<curve_t> toneCurve;
        std::shared_ptr<curve_t> gammaCurve;
        std::shared_ptr<hue_sat_map_t> hueSatMap1;
        std::shared_ptr<hue_sat_map_t> hueSatMap2;
        std::shared_ptr<hue_sat_map_t> lookTable;
        std::shared_ptr<curve_t> hueSatMapEncode;
        std::shared_ptr<curve_t> hueSatMapDecode;
        std::shared_ptr<curve_t> lookTableEncode;
        std::shared_ptr<curve_t> lookTableDecode;
        double temperature1 = 5000.0;
        double temperature2 = 0.0;
        dng::Matrix colorMatrix1, colorMatrix2;
        dng::Matrix forwardMatrix1, forwardMatrix2;
        dng::Matrix reductionMatrix1, reductionMatrix2;
        bool hasColorMatrix2 = false;
        float baselineExposureOffset = 0.0f;
        bool emulated = false;
        bool omitToneCurve = true;
        bool fromDCP = false;

        // From a parsed camera profile; always true.
        bool load(const dng::CameraProfile* profile);
        // A ".dcp" profile, a compressed profile cache (".vxqcp") or a plain one; true on success.
        bool load(const std::string& path);
        // The plain file at path, and beside it the compressed cache file named by the hash of
        // the canonical stem; false when a file could not be written.
        bool save(const std::string& path) const;
        bool emulate(const dng::Matrix& m);

        static std::shared_ptr<curve_t> getDrevonToneCurve(float exposure);
        static std::shared_ptr<curve_t> getDefaultToneCurve(float exposure);
        static std::shared_ptr<curve_t> getDefaultToneCurveInv(float exposure);
        static std::shared_ptr<curve_t> getDefaultGamma();

        // The name of the compressed cache file of a camera: decimal hash of its canonical
        // name and ".vxqcp".
        static std::string cacheFileName(std::string cameraName);
    };

    DCPData(std::shared_ptr<const profile_t> profile, const dng::Vector* neutral);
    DCPData(const DCPData& other);
    DCPData& operator=(const DCPData& other);

    void setWhiteXY(float x, float y);
    dng::Matrix findXYZtoCamera(const dng::XYCoord& white, dng::Matrix* forward, dng::Matrix* reduction,
                                dng::Matrix* calibration) const;
    std::shared_ptr<hue_sat_map_t> hueSatMapForWhite(const dng::XYCoord& white) const;
    dng::XYCoord neutralToXY(const dng::Vector& neutral) const;

    dng::Vector cameraWhite;
    double temperature1 = 5000.0;
    double temperature2 = 5000.0;
    dng::Matrix colorMatrix1, colorMatrix2;
    dng::Matrix forwardMatrix1, forwardMatrix2;
    dng::Matrix reductionMatrix1, reductionMatrix2;
    dng::Matrix cameraCalibration1, cameraCalibration2;
    dng::Matrix analogBalance;
    std::shared_ptr<const profile_t> profile;
    dng::Matrix cameraToProPhoto;
    std::shared_ptr<hue_sat_map_t> hueSatMap;
};

// Registers the default camera-raw tone curve with the colour layer's tone transfer.
void registerDefaultToneCurve();

}  // namespace vexa
