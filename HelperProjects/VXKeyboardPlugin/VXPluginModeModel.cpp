#include "HelperProjects/VXKeyboardPlugin/VXPluginModeModel.h"

#include <mutex>

#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"

namespace {

std::mutex gTableMutex;

std::optional<ns::Dictionary>& tableStorage() {
    static auto* table = new std::optional<ns::Dictionary>(
        VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "KeyboardPluginModes"));
    return *table;
}

std::map<uint64_t, std::string>& modeNames() {
    static auto* names = new std::map<uint64_t, std::string>();
    return *names;
}

std::optional<std::string> applicationModeName(uint64_t modeType) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    const auto it = modeNames().find(modeType);
    if (it == modeNames().end()) return std::nullopt;
    return it->second;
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

void VXPluginModeModel::setModeNames(std::map<uint64_t, std::string> names) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    modeNames() = std::move(names);
}

VXPluginModeModel::VXPluginModeModel(uint64_t modeType, std::string modeName)
    : modeName_(std::move(modeName)), modeType_(modeType) {
    mutableModel_["mode"] = modeName_;
}

std::shared_ptr<VXPluginModeModel> VXPluginModeModel::pluginModeFromModeType(uint64_t modeType) {
    if (modeType == 0) return nullptr;
    const auto application = applicationModeName(modeType);
    if (!application) return nullptr;
    auto name = consoleName(*application);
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
