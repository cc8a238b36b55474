/*
 * Reads the settings file into a dictionary and answers questions about it. Only a file that
 * parses to a JSON object is kept; after any other outcome the next request reads the disk again.
 */
#include "Classes/Application/UserStories/VXDevelopSettingsManager.h"

#include <nlohmann/json.hpp>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXServices/VXAssistant.h"

namespace {

// Converts recursively, so nested arrays and objects keep their shape. The parser marks 5 as
// unsigned and -5 as signed, hence the two integer cases. A JSON null becomes an empty Value, and
// its key stays in the dictionary.
ns::Value fromJson(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::boolean: return ns::Value(j.get<bool>());
        case nlohmann::json::value_t::number_integer: return ns::Value(j.get<int64_t>());
        case nlohmann::json::value_t::number_unsigned: return ns::Value(j.get<uint64_t>());
        case nlohmann::json::value_t::number_float: return ns::Value(j.get<double>());
        case nlohmann::json::value_t::string: return ns::Value(j.get<std::string>());
        case nlohmann::json::value_t::array: {
            ns::Array a;
            for (const auto& e : j) a.push_back(fromJson(e));
            return ns::Value(std::move(a));
        }
        case nlohmann::json::value_t::object: {
            ns::Dictionary d;
            for (auto it = j.begin(); it != j.end(); ++it) d[it.key()] = fromJson(it.value());
            return ns::Value(std::move(d));
        }
        default: return ns::Value();
    }
}

}  // namespace

VXDevelopSettingsManager& VXDevelopSettingsManager::sharedInstance() {
    static VXDevelopSettingsManager m;
    return m;
}

const std::optional<ns::Dictionary>& VXDevelopSettingsManager::jsonContent() {
    if (content_) return content_;
    const std::string p = ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "settings.json");
    const auto data = ns::FileManager::defaultManager().contentsAtPath(p);
    if (!data) return content_;
    // The last argument turns exceptions off: broken text gives a discarded value, which fails the
    // is_object() test below.
    const nlohmann::json j = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    // An object is converted to a dictionary, so the dereference has one to read. A file holding
    // just [1, 2] leaves content_ empty.
    if (j.is_object()) content_ = *fromJson(j).asDictionary();
    return content_;
}

bool VXDevelopSettingsManager::showDebugWindow() {
    const auto& c = jsonContent();
    if (!c) return false;
    const ns::Value* v = ns::find(*c, "ShowDebugWindow");
    return v && v->boolValue();
}
