/*
 * Maps a status code to a string literal that begins with the code's own name, so the caller gets
 * a pointer that stays valid for the whole run and must not be freed.
 */
#include <Platform/IPP/IppTypes.h>

namespace ipp {

const char* ippGetStatusString(IppStatus status) {
    switch (status) {
        case ippStsNoErr: return "ippStsNoErr: No errors";
        case ippStsBadArgErr: return "ippStsBadArgErr: Incorrect arg/param of the function";
        case ippStsSizeErr: return "ippStsSizeErr: Incorrect value for data size";
        case ippStsNullPtrErr: return "ippStsNullPtrErr: Null pointer error";
        case ippStsMemAllocErr: return "ippStsMemAllocErr: Memory allocation error";
        case ippStsNotSupportedModeErr: return "ippStsNotSupportedModeErr: The requested mode is currently not supported";
        case ippStsOutOfRangeErr: return "ippStsOutOfRangeErr: Argument is out of range, or point is outside the image";
        case ippStsCoeffErr: return "ippStsCoeffErr: Incorrect values for transformation coefficients";
        case ippStsBorderErr: return "ippStsBorderErr: Invalid value for border type";
        case ippStsInterpolationErr: return "ippStsInterpolationErr: Invalid interpolation mode";
        case ippStsNumChannelsErr: return "ippStsNumChannelsErr: Bad or unsupported number of channels";
    }
    // Reached by a value that matches no enumerator, such as -1 cast to IppStatus, so the result
    // is never null.
    return "Unknown status";
}

}  // namespace ipp
