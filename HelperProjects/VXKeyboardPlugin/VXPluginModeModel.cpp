#include "HelperProjects/VXKeyboardPlugin/VXPluginModeModel.h"

#include <mutex>

#include "Classes/Service/Services/VXUIConst.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"

namespace {

std::mutex gTableMutex;

std::optional<ns::Dictionary>& tableStorage() {
    static auto* table = new std::optional<ns::Dictionary>(
        VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "KeyboardPluginModes"));
    return *table;
}

std::optional<std::string> consoleName(const std::string& modeName) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    const auto& table = tableStorage();
    if (!table) return std::nullopt;
    const ns::Value* name = ns::find(*table, modeName);
    if (!name || !name->asString()) return std::nullopt;
    return *name->asString();
}

}  // namespace

void VXPluginModeModel::setModeTable(std::optional<ns::Dictionary> table) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    tableStorage() = std::move(table);
}

VXPluginModeModel::VXPluginModeModel(uint64_t modeType, std::string modeName)
    : modeName_(std::move(modeName)), modeType_(modeType) {
    mutableModel_["mode"] = modeName_;
}

std::shared_ptr<VXPluginModeModel> VXPluginModeModel::pluginModeFromModeType(uint64_t modeType) {
    if (modeType == 0) return nullptr;
    const auto modes = VXUIConst::modeDict();
    const auto it = modes.find(modeType);
    if (it == modes.end()) return nullptr;
    auto name = consoleName(it->second);
    if (!name) return nullptr;
    return std::make_shared<VXPluginModeModel>(modeType, std::move(*name));
}

std::optional<ns::Data> VXPluginModeModel::jsonData() const {
    return ns::JSONSerialization::dataWithJSONObject(ns::Value(mutableModel_));
}

std::optional<std::string> VXPluginModeModel::json() const {
    const auto data = jsonData();
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}
