#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"

// The proportions the crop bar offers: ratio button types (also the menu tags) with their
// sizes and titles, and the user's custom ratios, at most five "{w, h}" strings newest first,
// kept in "customCropRatios.plist" in the container folder. The list is read once, on first use.
class VXCropRatioCatalogue {
public:
    static constexpr uint64_t kFreeType = 16;
    static constexpr uint64_t kEnterCustomType = 22;
    static constexpr uint64_t kFirstCustomType = 23;
    static constexpr std::size_t kMaxCustomRatios = 5;

    // The zero size for a type without one (0, 21, 22, a custom type with no entry, 28 on).
    ns::Size aspectRatioForButtonType(uint64_t type);
    // The localisation key of the menu entry; empty for a type without one.
    static std::string menuTitleForButtonType(uint64_t type);
    // "Custom" when the ratio is neither in the catalogue nor in the custom list.
    std::string ratioButtonTitleForAspectRatio(ns::Size ratio);
    static bool isFacebookAspectRatio(ns::Size ratio);
    // Two terms joined by ":", each with up to three decimals.
    static std::string titleForCustomRatio(ns::Size ratio);

    const std::vector<std::string>& customRatios();
    // Keeps the first five and writes the file atomically; a failed write keeps the list.
    void setCustomRatios(std::vector<std::string> ratios);
    // Stores a ratio the catalogue and the list do not hold yet, newest first; true when stored.
    bool addCustomRatio(ns::Size ratio);
    // Empty when there is no shared container folder under $XDG_DATA_HOME.
    static std::optional<std::string> customRatiosPlistPath();

private:
    std::optional<std::vector<std::string>> customRatios_;
};
