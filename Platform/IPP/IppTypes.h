#pragma once

// Our own small stand-in for the image-primitive library the image library was designed on:
// status codes, sizes and interpolation kinds with the values that library gives them.

namespace ipp {

enum IppStatus : int {
    ippStsNoErr = 0,
    ippStsBadArgErr = -5,
    ippStsSizeErr = -6,
    ippStsOutOfRangeErr = -11,
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,
    ippStsNotSupportedModeErr = -14,
    ippStsInterpolationErr = -22,
    ippStsCoeffErr = -26,
    ippStsBorderErr = -225,
    ippStsNumChannelsErr = -53,
};

enum IppiInterpolationType : int {
    ippNearest = 1,
    ippLinear = 2,
    ippCubic = 6,
    ippSuper = 8,
    ippLanczos = 16,
};

enum IppiBorderType : int {
    ippBorderRepl = 1,
    ippBorderInMem = 6,
};

struct IppiSize {
    int width = 0;
    int height = 0;
};

const char* ippGetStatusString(IppStatus status);

}  // namespace ipp
