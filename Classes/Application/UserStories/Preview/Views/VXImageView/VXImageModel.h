#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"

// The image model's limit on the pixel count of images for weak graphics hardware.
class VXImageModel {
public:
    // The graphics devices' model names; an entry is nullopt when its name cannot be read as text,
    // and the whole answer nullopt when the devices cannot be queried.
    using HardwareQuery = std::function<std::optional<std::vector<std::optional<std::string>>>()>;

    // At most 4,000,000 pixels, keeping the ratio, when the rule applies; asked once per run.
    static ns::Size fittingSizeForSize(ns::Size size);
    static ns::Size fittingSizeForSize(ns::Size size, bool fittingOn);
    // Where the device names come from; without one the question goes unanswered.
    static void setHardwareQuery(HardwareQuery query);
    // Fitting applies unless some readable device names none of the weak models.
    static bool fittingAppliesForModels(const std::optional<std::vector<std::optional<std::string>>>& models);
};
