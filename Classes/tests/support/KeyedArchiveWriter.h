#pragma once

// Keyed archives written the way the platform's keyed archiver lays them out ("$objects" with
// "$null" first, objects pointing at one another and at their "$class" by UID, "$top" holding
// the root), so that tests build previous-version preset files of their own.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Application/UserStories/Presets/Migration/VXCor2017Preset.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Value.h"

namespace apptest {

class KeyedArchiveWriter {
public:
    using Ref = ns::Value;  // {"CF$UID": n}

    KeyedArchiveWriter() { objects_.push_back(std::string("$null")); }

    static Ref uid(int64_t n) { return ns::Dictionary{{ns::PropertyListSerialization::kUIDKey, n}}; }
    Ref null() const { return uid(0); }
    // Any stored value as it stands (strings are stored so).
    Ref add(ns::Value raw) {
        objects_.push_back(std::move(raw));
        return uid(int64_t(objects_.size() - 1));
    }
    // An object of the class with its fields; references among them are Refs.
    Ref object(const std::string& className, ns::Dictionary fields) {
        fields.insert_or_assign("$class", classRef(className));
        return add(std::move(fields));
    }
    Ref dictionary(const std::vector<std::pair<std::string, Ref>>& entries) {
        ns::Array keys, values;
        for (const auto& [k, v] : entries) {
            keys.push_back(add(k));
            values.push_back(v);
        }
        return object("NSDictionary", {{"NS.keys", keys}, {"NS.objects", values}});
    }
    Ref array(const std::vector<Ref>& items) { return object("NSArray", {{"NS.objects", ns::Array(items.begin(), items.end())}}); }
    Ref point(double x, double y) {
        char text[64];
        std::snprintf(text, sizeof text, "{%g, %g}", x, y);
        return object("NSValue", {{"NS.pointval", std::string(text)}, {"NS.special", 1}});
    }
    // The archive's raw object list, to damage in tests.
    ns::Array& objects() { return objects_; }

    ns::Data finish(const Ref& root) const {
        const ns::Dictionary archive{{"$archiver", std::string("NSKeyedArchiver")},
                                     {"$version", 100000},
                                     {"$top", ns::Dictionary{{"root", root}}},
                                     {"$objects", objects_}};
        return ns::PropertyListSerialization::binaryDataKeepingUIDsWithPropertyList(archive).value_or(ns::Data());
    }

private:
    Ref classRef(const std::string& name) {
        if (const auto it = classes_.find(name); it != classes_.end()) return it->second;
        const Ref r = add(ns::Dictionary{{"$classname", name}, {"$classes", ns::Array{name, std::string("NSObject")}}});
        classes_.emplace(name, r);
        return r;
    }

    ns::Array objects_;
    std::map<std::string, Ref> classes_;
};

// Previous-version preset files as that version archived them.
class Cor2017PresetWriter : public KeyedArchiveWriter {
public:
    // A parameter of the class with the fields the previous version archived.
    Ref parameter(const std::string& identifier, float value, float minValue, float maxValue,
                  const std::string& className = "VXParameter") {
        return object(className, {{"_identifier", add(identifier)},
                                  {"_name", add(identifier)},
                                  {"_minValue", double(minValue)},
                                  {"_maxValue", double(maxValue)},
                                  {"_value", double(value)},
                                  {"_defaultValue", double(minValue)},
                                  {"_isHidden", false},
                                  {"_onlyForExport", false},
                                  {"_valuesForLayerIndex", dictionary({})},
                                  {"_onGroupBackground", false}});
    }
    Ref toneCurve(const std::vector<std::pair<double, double>>& points, double power) {
        std::vector<Ref> refs;
        for (const auto& [x, y] : points) refs.push_back(point(x, y));
        return object("VXToneCurve", {{"controlPoints", array(refs)}, {"power", power}, {"isEdited", true}});
    }
    // The tone-curve cell: curves in the order RGB, R, G, B.
    Ref toneCurveCell(const std::vector<Ref>& curves) {
        return object("VXCustomCellParameter", {{"_identifier", add(std::string("VXToneCurveCell_ToneCurve"))},
                                                {"_name", null()},
                                                {"_minValue", 0.0},
                                                {"_maxValue", 0.0},
                                                {"_value", 0.0},
                                                {"_defaultValue", 0.0},
                                                {"_isHidden", false},
                                                {"_onlyForExport", false},
                                                {"_valuesForLayerIndex", dictionary({})},
                                                {"_onGroupBackground", false},
                                                {"_values", array(curves)},
                                                {"_defaultValues", array({})},
                                                {"_cellClass", add(std::string("VXToneCurveCell"))}});
    }
    // The root: effect identifier → (parameter key → parameter).
    ns::Data preset(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, Ref>>>>& effects) {
        std::vector<std::pair<std::string, Ref>> entries;
        for (const auto& [effect, parameters] : effects) entries.emplace_back(effect, dictionary(parameters));
        return finish(dictionary({{VXPresetParametersKey, dictionary(entries)}}));
    }
};

}  // namespace apptest
