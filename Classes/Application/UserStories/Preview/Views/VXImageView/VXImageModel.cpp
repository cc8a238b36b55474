/*
 * Scales an image size down to a pixel budget when the graphics hardware is judged weak. The
 * judgement comes from a replaceable query for device names and is made once, at the first sizing
 * call, so the query has to be set before that; setting it later changes nothing.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageModel.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr double kMaxPixels = 4000000;

VXImageModel::HardwareQuery& hardwareQuery() {
    static VXImageModel::HardwareQuery query;
    return query;
}

}  // namespace

void VXImageModel::setHardwareQuery(HardwareQuery query) { hardwareQuery() = std::move(query); }

bool VXImageModel::fittingAppliesForModels(const std::optional<std::vector<std::optional<std::string>>>& models) {
    if (!models) return true;
    std::vector<std::string> weak;
    for (int digit = 0; digit <= 9; ++digit) {
        char name[40];
        std::snprintf(name, sizeof name, "Intel HD Graphics 3%d00", digit);
        weak.emplace_back(name);
    }
    // The names looked for end in 3000, 3100 and so on to 3900, and may stand anywhere in the
    // device's text. An empty list, or one of unreadable names, leaves fitting on.
    for (const auto& model : *models) {
        if (!model) continue;
        bool namesWeak = false;
        for (const auto& w : weak) namesWeak = namesWeak || model->find(w) != std::string::npos;
        if (!namesWeak) return false;  // a capable device
    }
    return true;
}

ns::Size VXImageModel::fittingSizeForSize(ns::Size size, bool fittingOn) {
    const double w = std::trunc(size.width);
    const double h = std::trunc(size.height);
    if (!fittingOn || !(w * h > kMaxPixels) || h <= 0) return size;
    const double ratio = w / h;
    // For 6000 by 4000 the ratio is 1.5, the width becomes 2449 and the height 1633.
    const double fittedWidth = std::round(std::sqrt(kMaxPixels * ratio));
    return {fittedWidth, std::round(fittedWidth / ratio)};
}

ns::Size VXImageModel::fittingSizeForSize(ns::Size size) {
    static std::once_flag once;
    static bool fittingOn = true;
    std::call_once(once, [] {
        const HardwareQuery& query = hardwareQuery();
        fittingOn = fittingAppliesForModels(query ? query() : std::nullopt);
    });
    return fittingSizeForSize(size, fittingOn);
}
