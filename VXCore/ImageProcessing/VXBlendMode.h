#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

// One way of compositing a layer onto what lies below it: a fixed identifier, stored in layer
// states, presets and workspaces, and a name for menus and history texts. The modes offered come
// from the bundle resource "BlendModeInfo.plist"; its delimiter elements stand as null entries.
class VXBlendMode {
public:
    using List = std::vector<std::shared_ptr<VXBlendMode>>;
    using Walker = std::function<void(const ns::Value& element, std::size_t index, bool& stop)>;

    VXBlendMode();  // "Normal"
    VXBlendMode(std::string identifier, std::string name);

    const std::string& identifier() const { return identifier_; }
    const std::string& name() const { return name_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    void setName(std::string name) { name_ = std::move(name); }

    // Reads the resource afresh and calls the walker with each raw element in order.
    static void enumerateBlendModesUsingBlock(const Walker& walker);
    // A fresh list from the resource as it is now.
    static List readBlendModeInstances();
    // The list read on first use, the same object for the life of the process.
    static const List& blendModeInstances();
    // Exact, case-sensitive match; null when there is none.
    static std::shared_ptr<VXBlendMode> blendModeWithIdentifier(const std::optional<std::string>& identifier);

    // The library's number for an identifier, nothing for one it does not know. The numbers are
    // the library's stored blend-mode values, which never change.
    static std::optional<int32_t> libraryBlendModeForIdentifier(const std::string& identifier);

private:
    std::string identifier_;
    std::string name_;
};
