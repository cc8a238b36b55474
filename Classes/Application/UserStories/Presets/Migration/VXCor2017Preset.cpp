/*
 * Decodes an archived preset into effects, each a map from key to parameter. initWithPath reads
 * the file, initWithData unarchives it, and parametersFromDictionary converts each effect's
 * entries, spreading a tone-curve cell over one entry per channel. An unreadable file or archive
 * gives null, whereas a single entry that cannot be decoded is just left out.
 */
#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Preset.h"

#include <cmath>

#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Parameter.h"
#include "Classes/Application/UserStories/Presets/Migration/VXParameter.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"

const char* const kVXCor2017PresetPathExtension = "map";

namespace {

constexpr const char* kToneCurveKey = "VXToneCurveCell_ToneCurve";

// An archived point ("NS.pointval") as the unarchiver gives it.
std::optional<ns::Point> pointOf(const ns::Value& v) {
    const ns::Dictionary* d = v.asDictionary();
    const ns::Value* x = d ? ns::find(*d, "x") : nullptr;
    const ns::Value* y = d ? ns::find(*d, "y") : nullptr;
    // Both coordinates must be present and finite; a refusal here makes the caller drop the whole
    // curve.
    if (!x || !y || !std::isfinite(x->doubleValue()) || !std::isfinite(y->doubleValue())) return std::nullopt;
    return ns::Point{x->doubleValue(), y->doubleValue()};
}

bool isClass(const ns::Value& v, const char* name) {
    // An unarchived object arrives as a dictionary with its class name under kClassNameKey; a
    // value without that name matches no class.
    const ns::Dictionary* d = v.asDictionary();
    const ns::Value* c = d ? ns::find(*d, ns::KeyedUnarchiver::kClassNameKey) : nullptr;
    return c && c->asString() && *c->asString() == name;
}

}  // namespace

std::shared_ptr<VXCor2017Effect> VXCor2017Effect::initWithIdentifier(const std::string& identifier,
                                                                     const ns::Dictionary& parametersInfo) {
    auto effect = std::make_shared<VXCor2017Effect>();
    effect->identifier_ = identifier;
    effect->parameters_ = parametersFromDictionary(parametersInfo);
    return effect;
}

VXCor2017Effect::Parameters VXCor2017Effect::parametersFromDictionary(const ns::Dictionary& parametersInfo) {
    Parameters out;
    for (const auto& [key, object] : parametersInfo) {
        if (key == kToneCurveKey && isClass(object, "VXCustomCellParameter")) {
            // The curves are stored under their channel names beside the other keys, not under the
            // cell's key. A "cor2017ParamID" in the effects table must therefore be a name such as
            // "RGB" to reach a curve.
            for (auto& [channel, curve] : toneCurveParametersFromParameter(object)) out[channel] = curve;
            continue;
        }
        if (const auto parameter = VXParameter::unarchived(object))
            out[key] = VXCor2017Parameter::initWithOldFashionedParam(*parameter);
    }
    return out;
}

VXCor2017Effect::Parameters VXCor2017Effect::toneCurveParametersFromParameter(const ns::Value& cellParameter) {
    Parameters out;
    const auto cell = std::dynamic_pointer_cast<VXCustomCellParameter>(VXParameter::unarchived(cellParameter));
    // The cast also gives null when the object decodes to another parameter type, and the cell
    // then adds no curves.
    if (!cell) return out;
    static const char* const kChannels[] = {"RGB", "R", "G", "B"};
    const ns::Array& curves = cell->values();
    // The position decides the channel, so a skipped curve does not shift the rest: if entry 1 is
    // invalid, entry 2 is still "G". Entries after the fourth are ignored.
    for (size_t i = 0; i < curves.size() && i < 4; ++i) {
        const ns::Dictionary* curve = curves[i].asDictionary();
        if (!curve || !isClass(curves[i], "VXToneCurve")) continue;
        const ns::Value* list = ns::find(*curve, "controlPoints");
        const ns::Value* power = ns::find(*curve, "power");
        if (!list || !list->asArray() || !power || !std::isfinite(power->doubleValue())) continue;
        std::vector<ns::Point> points;
        // One bad point rejects the curve, because leaving out just that point would give the
        // curve a different shape.
        bool sound = true;
        for (const ns::Value& v : *list->asArray()) {
            const auto p = pointOf(v);
            if (!p) sound = false;
            if (p) points.push_back(*p);
        }
        // A straight line is not stored, so a later lookup returns null and updateEffect uses its
        // fallbacks for that channel.
        if (!sound || VXCor2017ToneCurveParameter::isDefaultValues(points)) continue;
        out[kChannels[i]] = VXCor2017ToneCurveParameter::initWithOldFashionedParam(*cell, std::move(points), power->doubleValue());
    }
    return out;
}

std::shared_ptr<VXCor2017Preset> VXCor2017Preset::initWithPath(const std::string& path, ns::Error* error) {
    const auto data = ns::FileManager::defaultManager().contentsAtPath(path, error, ns::PropertyListSerialization::kMaxPresetBytes);
    if (!data) return nullptr;
    // The preset is named after its file: "/a/Warm.map" gives "Warm".
    return initWithData(ns::path::deletingPathExtension(ns::path::lastPathComponent(path)), *data, error);
}

std::shared_ptr<VXCor2017Preset> VXCor2017Preset::initWithData(const std::string& name, const ns::Data& data,
                                                               ns::Error* error) {
    // The accepted classes are listed by VXParameter, so support for another archived type starts
    // there.
    const auto root = ns::KeyedUnarchiver::unarchivedObjectOfClasses(VXParameter::archivedClassNames(), data, error);
    if (!root) return nullptr;
    auto preset = std::make_shared<VXCor2017Preset>();
    preset->name_ = name;
    const ns::Dictionary* top = root->asDictionary();
    const ns::Value* effects = top ? ns::find(*top, VXPresetParametersKey) : nullptr;
    // A readable archive without an effects dictionary still counts as a preset; it has a name and
    // no effects, and its lookups return null.
    if (!effects || !effects->asDictionary()) return preset;
    for (const auto& [identifier, parameters] : *effects->asDictionary())
        if (const ns::Dictionary* info = parameters.asDictionary())
            preset->effects_[identifier] = VXCor2017Effect::initWithIdentifier(identifier, *info);
    return preset;
}

// Null means either an unknown effect or an unknown key. updateEffect does not need to tell them
// apart, as it uses its fallbacks for both.
std::shared_ptr<VXCor2017Parameter> VXCor2017Preset::parameter(const std::string& effect, const std::string& key) const {
    const auto e = effects_.find(effect);
    if (e == effects_.end()) return nullptr;
    const auto p = e->second->parameters().find(key);
    return p == e->second->parameters().end() ? nullptr : p->second;
}
