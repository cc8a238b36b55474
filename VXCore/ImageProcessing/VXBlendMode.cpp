/*
 * Reads the blend modes on offer from a property list in the main bundle and finds them by
 * identifier. The list builder sits on the enumerator, which loads the resource at each call,
 * while lookups go through one list built on first use. The numeric mapping stands apart: it comes
 * from a fixed table and does not touch the resource.
 */
#include "VXCore/ImageProcessing/VXBlendMode.h"

#include <array>
#include <mutex>
#include <utility>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

// The index is the number returned, so "Screen" gives 3; moving or inserting an entry would
// renumber those after it.
constexpr std::array<const char*, 14> kLibraryOrder = {
    "Normal",  "Multiply",  "ColorBurn", "Screen",     "Overlay", "SoftLight", "Darken",
    "HardLight", "Lighten", "Difference", "Subtract", "Luminosity", "Hue",     "Color",
};

ns::Array readResource() {
    const std::string path = ns::Bundle::mainBundle().pathForResource("BlendModeInfo", "plist");
    if (path.empty()) return {};
    const auto root = ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
    if (!root || !root->asArray()) return {};
    return *root->asArray();
}

std::string stringFor(const ns::Value& element, const char* key) {
    const ns::Dictionary* d = element.asDictionary();
    if (!d) return {};
    const ns::Value* v = ns::find(*d, key);
    return v ? v->stringValue() : std::string();
}

}  // namespace

VXBlendMode::VXBlendMode() : identifier_("Normal"), name_("Normal") {}

VXBlendMode::VXBlendMode(std::string identifier, std::string name)
    : identifier_(std::move(identifier)), name_(std::move(name)) {}

void VXBlendMode::enumerateBlendModesUsingBlock(const Walker& walker) {
    if (!walker) return;
    const ns::Array elements = readResource();
    bool stop = false;
    for (std::size_t i = 0; i < elements.size() && !stop; ++i) walker(elements[i], i, stop);
}

VXBlendMode::List VXBlendMode::readBlendModeInstances() {
    List list;
    enumerateBlendModesUsingBlock([&](const ns::Value& element, std::size_t, bool&) {
        std::string identifier = stringFor(element, "Identifier");
        std::string name = stringFor(element, "Name");
        // An element lacking either string becomes a null entry, not a gap, so list positions
        // match the resource's. Users of the list must test for null.
        if (identifier.empty() || name.empty())
            list.push_back(nullptr);
        else
            list.push_back(std::make_shared<VXBlendMode>(std::move(identifier), std::move(name)));
    });
    return list;
}

const VXBlendMode::List& VXBlendMode::blendModeInstances() {
    static const List instances = readBlendModeInstances();  // thread-safe first fill
    return instances;
}

// The first match wins. The object is the shared list's own, so a setter called on it changes what
// later lookups see.
std::shared_ptr<VXBlendMode> VXBlendMode::blendModeWithIdentifier(const std::optional<std::string>& identifier) {
    if (!identifier) return nullptr;
    for (const auto& mode : blendModeInstances())
        if (mode && mode->identifier() == *identifier) return mode;
    return nullptr;
}

std::optional<int32_t> VXBlendMode::libraryBlendModeForIdentifier(const std::string& identifier) {
    for (std::size_t i = 0; i < kLibraryOrder.size(); ++i)
        if (identifier == kLibraryOrder[i]) return int32_t(i);
    return std::nullopt;
}
