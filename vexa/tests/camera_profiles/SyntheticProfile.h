#pragma once

#include <memory>

#include <Platform/DNG/DngCameraProfile.h>

#include <vexa/camera_profiles/DCPData.h>

namespace rawtest {

// A dual-illuminant camera profile (standard light A and D65) with plausible colour matrices and
// no tables, for tests that need a camera profile but no sample file.
inline std::shared_ptr<vexa::DCPData> syntheticProfile() {
    dng::CameraProfile p;
    p.calibrationIlluminant1 = 17;
    p.calibrationIlluminant2 = 21;
    p.colorMatrix1 = dng::Matrix(3, 3, {0.9, -0.3, -0.1, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6});
    p.colorMatrix2 = dng::Matrix(3, 3, {0.7, -0.2, -0.05, -0.45, 1.25, 0.2, -0.08, 0.15, 0.7});
    auto record = std::make_shared<vexa::DCPData::profile_t>();
    record->load(&p);
    return std::make_shared<vexa::DCPData>(record, nullptr);
}

}  // namespace rawtest
