#pragma once

#include <string>

// Library identifiers of four effects the preset thumbnails leave out.
class VXImageEffectID {
public:
    static std::string denoise() { return "VEXADenoiseEffect"; }
    static std::string denoiseLaplacian() { return "VEXADenoiseLaplacianEffect"; }
    static std::string sharpen() { return "VEXASharpenEffect"; }
    static std::string details() { return "VEXADetailsEffect"; }
};
