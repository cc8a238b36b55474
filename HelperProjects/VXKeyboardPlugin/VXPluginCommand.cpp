#include "HelperProjects/VXKeyboardPlugin/VXPluginCommand.h"

#include <cctype>
#include <limits>
#include <mutex>

#include "Classes/Common/VXUIReactionProtocol.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"

namespace {

std::mutex gTableMutex;

std::optional<ns::Dictionary>& tableStorage() {
    static auto* table = new std::optional<ns::Dictionary>(
        VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "KeyboardPluginCommands"));
    return *table;
}

std::optional<ns::Dictionary> table() {
    std::lock_guard<std::mutex> lock(gTableMutex);
    return tableStorage();
}

}  // namespace

void VXPluginCommand::setCommandTable(std::optional<ns::Dictionary> t) {
    std::lock_guard<std::mutex> lock(gTableMutex);
    tableStorage() = std::move(t);
}

std::shared_ptr<VXPluginCommand> VXPluginCommand::commandFromJSON(const std::optional<std::string>& json,
                                                                  std::shared_ptr<VXUIReactionProtocol> reaction) {
    if (!json) return nullptr;
    return commandFromJSONData(ns::Data(json->begin(), json->end()), std::move(reaction));
}

std::shared_ptr<VXPluginCommand> VXPluginCommand::commandFromJSONData(const std::optional<ns::Data>& data,
                                                                      std::shared_ptr<VXUIReactionProtocol> reaction) {
    if (!data) return nullptr;
    ns::Error error;
    const auto parsed = ns::JSONSerialization::JSONObjectWithData(*data, &error);
    if (!parsed) {
        VXSLOG("%s", error.message.c_str());
        return nullptr;
    }
    const ns::Dictionary* object = parsed->asDictionary();
    if (!object) return nullptr;
    auto command = std::make_shared<VXPluginCommand>();
    command->mutableCommand_ = *object;
    command->reaction_ = std::move(reaction);
    return command;
}

std::optional<ns::Data> VXPluginCommand::jsonData() const {
    return ns::JSONSerialization::dataWithJSONObject(ns::Value(mutableCommand_));
}

std::optional<std::string> VXPluginCommand::json() const {
    const auto data = jsonData();
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

std::optional<std::string> VXPluginCommand::stringForKey(const char* key) const {
    const ns::Value* v = ns::find(mutableCommand_, key);
    if (!v || !v->asString()) return std::nullopt;
    return *v->asString();
}

void VXPluginCommand::setStringForKey(const char* key, const std::optional<std::string>& value) {
    if (value) mutableCommand_[key] = *value;
}

ns::Value VXPluginCommand::deltaValue() const {
    const ns::Value* v = ns::find(mutableCommand_, "deltaValue");
    return v ? *v : ns::Value();
}

void VXPluginCommand::setDeltaValue(const ns::Value& v) {
    if (!v.isNull()) mutableCommand_["deltaValue"] = v;
}

std::optional<ns::Dictionary> VXPluginCommand::commandParams() const {
    const auto t = type();
    const auto n = name();
    if (!t || !n) return std::nullopt;
    const auto commands = table();
    if (!commands) return std::nullopt;
    const ns::Value* group = ns::find(*commands, *t);
    if (!group || !group->asDictionary()) return std::nullopt;
    const ns::Value* entry = ns::find(*group->asDictionary(), *n);
    if (!entry || !entry->asDictionary()) return std::nullopt;
    return *entry->asDictionary();
}

std::optional<std::string> VXPluginCommand::entryString(const char* key) const {
    const auto entry = commandParams();
    if (!entry) return std::nullopt;
    const ns::Value* v = ns::find(*entry, key);
    if (!v || !v->asString()) return std::nullopt;
    return *v->asString();
}

double VXPluginCommand::paramCorrectionValue() const {
    const auto entry = commandParams();
    const ns::Value* v = entry ? ns::find(*entry, "paramCorrectionValue") : nullptr;
    if (!v) return 1.0;
    return double(v->floatValue());
}

bool VXPluginCommand::isComand() const { return type() == std::optional<std::string>("command"); }

int32_t VXPluginCommand::intValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), limit);
    if (negative) return int32_t(std::max<int64_t>(-value, std::numeric_limits<int32_t>::min()));
    return int32_t(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

ns::Value VXPluginCommand::jsonCommandParameter() const {
    const auto entry = commandParams();
    if (!entry) return {};
    const ns::Value* type = ns::find(*entry, "parameterType");
    const ns::Value* parameter = ns::find(mutableCommand_, "commandParameters");
    if (!type || !type->asString() || !parameter) return {};
    const std::string& kind = *type->asString();
    if (kind == "NSSize")
        return ns::Value::object(std::make_shared<ns::Size>(ns::sizeFromString(parameter->stringValue())));
    if (kind == "NSInteger") return ns::Value(int64_t(intValue(parameter->stringValue())));
    if (kind == "NSString") return *parameter;
    return {};
}

ns::Value VXPluginCommand::commandParameter() const {
    ns::Value typed = jsonCommandParameter();
    if (!typed.isNull()) return typed;
    const auto entry = commandParams();
    const ns::Value* param = entry ? ns::find(*entry, "param") : nullptr;
    return param ? *param : ns::Value();
}

void VXPluginCommand::executeCommand() { executeCommandWithReaction(reaction_); }

void VXPluginCommand::executeCommandWithReaction(const std::shared_ptr<VXUIReactionProtocol>& reaction) {
    if (!reaction) return;
    if (isComand()) {
        reaction->reactionIdentifier(reactionID(), commandParameter());
        return;
    }
    if (const auto identifier = reactionID()) {
        // Formed in single precision, as the console's values are.
        const float product = commandParameter().floatValue() * deltaValue().floatValue();
        reaction->reactionIdentifier(identifier, ns::Value(double(product)));
        return;
    }
    const double delta = double(deltaValue().floatValue()) * paramCorrectionValue();
    reaction->reactionEffectIdentifier(effectdentifier().value_or(""), parameterIdentifier().value_or(""), delta);
}
