#pragma once

#include <cstdint>
#include <vector>

#include <lcms2.h>

namespace vxtest {

// A wide-gamut panel's profile as a calibration tool puts it on the root window: Adobe RGB (1998)
// primaries, D65 white, gamma 2.2, as Little CMS makes it; `description`, when given, is its
// description tag. The display, colour and image writer tests and the canvas benchmark share it.
inline std::vector<uint8_t> wideGamutPanelProfile(const char* description = nullptr) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (description) {
        cmsMLU* name = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(name, "en", "US", description);
        cmsWriteTag(p, cmsSigProfileDescriptionTag, name);
        cmsMLUfree(name);
    }
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::vector<uint8_t> bytes(n);
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

}  // namespace vxtest
