#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vexa/color/ColorTransform.h>
#include <vexa/io/WorkingSpace.h>

namespace vxtest {

// The conversion a JPEG bracket's codes take into the working space, the kept one the merge
// shares between its frames.
inline std::shared_ptr<const vexa::EightBitToFloatTransform> sRGBCodesToWorking() {
    const std::vector<uint8_t> srgb = vexa::builtinProfile(vexa::ImageDataColorProfileType_sRGB),
                               working = vexa::builtinProfile(vexa::ImageDataColorProfileType_KelvraRGB);
    return vexa::EightBitToFloatTransform::shared(srgb.data(), srgb.size(), working.data(), working.size());
}

}  // namespace vxtest
