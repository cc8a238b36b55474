#pragma once

#include <string>

class VXServiceUtils {
public:
    // The product's name, from which the image library's host context is chosen.
    static std::string applicationName() { return "CorvaneHDR2018"; }
};
