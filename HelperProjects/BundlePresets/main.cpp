// Writes the preset group that ships with the application: Resources/BundlePresetGroupInfo.plist
// and one preset file per preset in Resources/Presets/<group>/, through the framework's preset
// service, so the files are exactly what the application reads and writes. Every preset is a few
// catalogue adjustment layers with values of our own choosing; identifiers and UUIDs are fixed so
// that reruns give the same files. Rerun after changing the table:
//   build/HelperProjects/BundlePresets/vx_bundle_presets Resources
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Value.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Services/Presets/VXPresetService.h"

namespace {

// Turns a fixed table of presets into property-list dictionaries and has the preset service write
// each one into the group's folder. main empties that folder first, then writes the presets in
// table order while collecting their names, and writes the group list last from those names. The
// first failure ends the run with status 1, so the group list is only rewritten once every preset
// has been written.
struct Layer {
    const char* identifier;  // catalogue adjustment layer
    const char* effect;      // its library effect
    std::vector<std::pair<const char*, double>> values;
};

struct Preset {
    // Used twice: with ".vrp" added it is the preset's identifier, and bare it is the entry in the
    // group list. It should therefore stay unique within the table.
    const char* name;
    const char* uuid;
    std::vector<Layer> layers;
};

// One value in three places: the folder under Presets, each preset's group_identifier and the
// group's Identifier in the list. Changing it moves the output to another folder and leaves the
// old one on disk.
const char* const kGroupIdentifier = "Essentials";
const char* const kGroupName = "Essentials";

const std::vector<Preset>& presets() {
    static const std::vector<Preset> table = {
        {"Brighten", "6A0C1E52-3B1D-4F0E-9E1A-1B5C7D2E0001",
         {{"ExposureAdjustmentLayer", "VEXAExposureEffect", {{"Exposure", 35}}}}},
        {"Punchy", "6A0C1E52-3B1D-4F0E-9E1A-1B5C7D2E0002",
         {{"ContrastAdjustmentLayer", "VEXAContrastEffect", {{"Contrast", 45}}},
          {"VibranceAdjustmentLayer", "VEXAVibranceEffect", {{"Vibrance", 50}}}}},
        {"Warm", "6A0C1E52-3B1D-4F0E-9E1A-1B5C7D2E0003",
         {{"WhiteBalanceAdjustmentLayer", "VEXAWhiteBalanceEffect", {{"Temperature", 45}, {"Tint", 8}}}}},
        {"Noir", "6A0C1E52-3B1D-4F0E-9E1A-1B5C7D2E0004",
         {{"BlackWhiteAdjustmentLayer", "VEXABlackWhiteEffect", {{"Whites", 20}, {"Blacks", -25}}},
          {"ContrastAdjustmentLayer", "VEXAContrastEffect", {{"Contrast", 30}}}}},
        {"Dark Edges", "6A0C1E52-3B1D-4F0E-9E1A-1B5C7D2E0005",
         {{"VignetteAdjustmentLayer", "VEXAVignetteEffect", {{"Amount", -70}, {"Vignette Size", 40}}}}},
        {"Soft Fade", "6A0C1E52-3B1D-4F0E-9E1A-1B5C7D2E0006",
         {{"ExposureAdjustmentLayer", "VEXAExposureEffect", {{"Exposure", 12}}},
          {"ContrastAdjustmentLayer", "VEXAContrastEffect", {{"Contrast", -35}}},
          {"VibranceAdjustmentLayer", "VEXAVibranceEffect", {{"Vibrance", -30}}}}},
    };
    return table;
}

// Nests one preset as layers, then effects, then parameters. "Brighten" becomes identifier
// "Brighten.vrp" with one layer, whose single effect holds Exposure as {"Value": 35}. Parameters
// that the table doesn't name are left out of the dictionary.
ns::Dictionary dictionaryOf(const Preset& preset) {
    ns::Array layers;
    for (const auto& layer : preset.layers) {
        ns::Dictionary parameters;
        for (const auto& [name, value] : layer.values) parameters.emplace(name, ns::Dictionary{{"Value", value}});
        // Effects is an array even though a table layer has exactly one effect.
        layers.push_back(ns::Dictionary{
            {"Identifier", layer.identifier},
            {"Effects", ns::Array{ns::Dictionary{{"Identifier", layer.effect}, {"Parameters", parameters}}}}});
    }
    return ns::Dictionary{{kVXPresetIdentifierKey, std::string(preset.name) + ".vrp"},
                          {"uuid", preset.uuid},
                          {"group_identifier", kGroupIdentifier},
                          {"AdjustmentLayers", layers}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCES_FOLDER\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path resources = argv[1];
    const fs::path folder = resources / "Presets" / kGroupIdentifier;
    std::error_code ec;
    // Removing the whole folder keeps presets since dropped or renamed in the table from staying
    // behind. A folder that doesn't exist yet is no error here.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    ns::Array names;
    for (const auto& preset : presets()) {
        // Stops at the first preset that fails; those written before it stay in the folder.
        if (!VXPresetService::createPresetWithDic(dictionaryOf(preset), folder.string())) {
            std::fprintf(stderr, "preset %s was not written\n", preset.name);
            return 1;
        }
        names.push_back(preset.name);
    }
    // The list is an array of groups, here with a single one, whose PresetsIdentifier keeps the
    // table's order.
    const ns::Array groups{ns::Dictionary{
        {"Identifier", kGroupIdentifier}, {"Name", kGroupName}, {"PresetsIdentifier", names}, {"Editable", false}}};
    const fs::path info = resources / "BundlePresetGroupInfo.plist";
    if (!ns::PropertyListSerialization::writePropertyList(ns::Value(groups), info.string(), true)) {
        std::fprintf(stderr, "cannot write %s\n", info.c_str());
        return 1;
    }
    return 0;
}
