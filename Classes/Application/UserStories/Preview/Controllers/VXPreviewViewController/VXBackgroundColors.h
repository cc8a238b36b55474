#pragma once

#include <QColor>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

// One choice of canvas background: its name and colour (none when its entry had no valid colour).
class VXColorSelectionMenuItem {
public:
    VXColorSelectionMenuItem() = default;
    // From an entry {"name", "color" = "r,g,b"} with components 0 to 255.
    explicit VXColorSelectionMenuItem(const ns::Dictionary& dictionary);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::optional<QColor>& color() const { return color_; }
    void setColor(std::optional<QColor> color) { color_ = std::move(color); }

private:
    std::string name_;
    std::optional<QColor> color_;
};

inline constexpr const char* kVXSavedBackgroundColorIndexKey = "kVXSavedBackgroundColorIndexKey";

// The background colours of the bundle resource "BGMenuColors" and the remembered choice.
class VXBackgroundColors {
public:
    // Loaded on the first call that finds the resource and kept for the life of the
    // application; empty while the resource is missing or unreadable.
    static const std::vector<std::shared_ptr<VXColorSelectionMenuItem>>& colorItems();
    // Null for an index outside the list.
    static std::shared_ptr<VXColorSelectionMenuItem> itemAtIndex(int64_t index);
    static int64_t savedSelectedColorIndex();
    static std::optional<QColor> savedSelectedColor();
    static void saveSelectedColorIndex(int64_t index);

    static std::vector<std::shared_ptr<VXColorSelectionMenuItem>> itemsFromPropertyList(const ns::Value& list);
};
