#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

// One value of a built-in effect preset.
struct VXEffectPresetParameter {
    std::string identifier;  // a parameter identifier of the effect
    double value = 0;
};

// A built-in preset of an effect; the icon is the image file's bytes.
struct VXEffectPreset {
    std::string identifier;
    std::string name;
    ns::Data icon;
    std::vector<VXEffectPresetParameter> parameters;
};
