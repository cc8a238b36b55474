/*
 * Rebuilds the previous version's parameter objects from the dictionaries of an archive.
 * VXParameter::unarchived looks up the archived class name in a table of makers, creates an empty
 * object and has decode fill it; the derived classes decode their base fields first and then their
 * own. The small readers at the top turn a missing field or one of the wrong kind into an empty
 * value, so decode has no failure to report. The same table supplies most of archivedClassNames,
 * which keeps the two in step.
 */
#include "Classes/Application/UserStories/Presets/Migration/VXParameter.h"

#include <functional>
#include <map>

#include "Platform/Foundation/KeyedUnarchiver.h"

namespace {

// A field of the wrong kind reads as its empty value, as a decoder asked for another type would.
float floatAt(const ns::Dictionary& fields, const char* key) {
    // Whole numbers are accepted as well: an archived integer 5 reads as 5.0, while the string "5"
    // reads as 0. The double is narrowed to float.
    const ns::Value* v = ns::find(fields, key);
    return v && (v->asReal() || v->asInteger()) ? float(v->doubleValue()) : 0.0f;
}

bool boolAt(const ns::Dictionary& fields, const char* key) {
    const ns::Value* v = ns::find(fields, key);
    // An integer may stand in for a bool; a real or a string reads as false.
    return v && (v->asBool() || v->asInteger()) && v->boolValue();
}

std::string stringAt(const ns::Dictionary& fields, const char* key) {
    const ns::Value* v = ns::find(fields, key);
    return v && v->asString() ? *v->asString() : std::string();
}

ns::Array arrayAt(const ns::Dictionary& fields, const char* key) {
    const ns::Value* v = ns::find(fields, key);
    // Returns a copy, so the result does not depend on fields staying alive.
    return v && v->asArray() ? *v->asArray() : ns::Array();
}

using Maker = std::function<std::shared_ptr<VXParameter>()>;

const std::map<std::string, Maker>& makers() {
    // The keys are matched against the class names in the archive, so their spelling has to stay
    // as it is, "VXSepparatorParameter" included. The table is built once, on first use, even if
    // two threads arrive together, and is constant afterwards.
    static const std::map<std::string, Maker> table = {
        {"VXParameter", [] { return std::make_shared<VXParameter>(); }},
        {"VXAmountParameter", [] { return std::make_shared<VXAmountParameter>(); }},
        {"VXUIElementParameter", [] { return std::make_shared<VXUIElementParameter>(); }},
        {"VXSepparatorParameter", [] { return std::make_shared<VXSepparatorParameter>(); }},
        {"VXGroupingParameter", [] { return std::make_shared<VXGroupingParameter>(); }},
        {"VXPicWithTitleParameter", [] { return std::make_shared<VXPicWithTitleParameter>(); }},
        {"VXCustomCellParameter", [] { return std::make_shared<VXCustomCellParameter>(); }},
        {"VXColorParameter", [] { return std::make_shared<VXColorParameter>(); }},
    };
    return table;
}

}  // namespace

std::shared_ptr<VXParameter> VXParameter::parameterWithName(const std::string& name, double minValue, double maxValue,
                                                            double defaultValue, const std::string& identifier,
                                                            bool onGroupBackground) {
    // Made as an archive of those fields would read back.
    auto parameter = std::make_shared<VXParameter>();
    // The default is given as the value too, so the parameter starts at its default. Fields not
    // listed, such as _isHidden, come out false or empty.
    parameter->decode(ns::Dictionary{{"_name", name},
                                     {"_identifier", identifier},
                                     {"_minValue", minValue},
                                     {"_maxValue", maxValue},
                                     {"_value", defaultValue},
                                     {"_defaultValue", defaultValue},
                                     {"_onGroupBackground", onGroupBackground}});
    return parameter;
}

const std::set<std::string>& VXParameter::archivedClassNames() {
    static const std::set<std::string> names = [] {
        // The tone curve has no maker, so it is added by hand: its name belongs to the set, yet
        // unarchived returns null for it. A class added to the table appears here by itself.
        std::set<std::string> out{"VXToneCurve"};
        for (const auto& [name, make] : makers()) out.insert(name);
        return out;
    }();
    return names;
}

std::shared_ptr<VXParameter> VXParameter::unarchived(const ns::Value& object) {
    // Null is returned for an object that is no dictionary, has no class name or names a class
    // outside the table, so callers have to test the result.
    const ns::Dictionary* fields = object.asDictionary();
    const ns::Value* name = fields ? ns::find(*fields, ns::KeyedUnarchiver::kClassNameKey) : nullptr;
    if (!name || !name->asString()) return nullptr;
    const auto it = makers().find(*name->asString());
    if (it == makers().end()) return nullptr;
    auto parameter = it->second();
    parameter->decode(*fields);
    return parameter;
}

void VXParameter::decode(const ns::Dictionary& fields) {
    // Each field is assigned even when it is absent, so decoding into a used object leaves no old
    // values. Numbers are taken as archived and value_ is not limited to the range.
    identifier_ = stringAt(fields, "_identifier");
    name_ = stringAt(fields, "_name");
    minValue_ = floatAt(fields, "_minValue");
    maxValue_ = floatAt(fields, "_maxValue");
    value_ = floatAt(fields, "_value");
    defaultValue_ = floatAt(fields, "_defaultValue");
    isHidden_ = boolAt(fields, "_isHidden");
    onlyForExport_ = boolAt(fields, "_onlyForExport");
    const ns::Value* perLayer = ns::find(fields, "_valuesForLayerIndex");
    // Kept as the archived dictionary, with its entries neither checked nor converted.
    valuesForLayerIndex_ = perLayer && perLayer->asDictionary() ? *perLayer->asDictionary() : ns::Dictionary();
    onGroupBackground_ = boolAt(fields, "_onGroupBackground");
}

bool VXParameter::canBeAddedToPreset() const {
    // Matches anywhere in the identifier and respects case, so "MyVXFinalEffect2" is turned down
    // and an empty identifier passes.
    return identifier_.find("VXFinalEffect") == std::string::npos && identifier_.find("ColorFilterPreset") == std::string::npos;
}

bool VXParameter::isEqual(const VXParameter& other) const {
    // Compares what defines the parameter, not its state: two that differ only in value, 10
    // against 80, or in default value or visibility are equal.
    return className() == other.className() && identifier_ == other.identifier_ && name_ == other.name_ &&
           maxValue_ == other.maxValue_ && minValue_ == other.minValue_;
}

void VXSepparatorParameter::decode(const ns::Dictionary& fields) {
    VXUIElementParameter::decode(fields);
    representsTab_ = boolAt(fields, "_representsTab");
    // Depends on the line above: a separator that is no tab is never selected, even if the archive
    // says _tabSelectedByDefault.
    tabSelectedByDefault_ = representsTab_ && boolAt(fields, "_tabSelectedByDefault");
}

void VXGroupingParameter::decode(const ns::Dictionary& fields) {
    VXUIElementParameter::decode(fields);
    // Read as a flag, so the type is either 0 or 1, and 0 when the field is missing.
    groupingParameterType_ = boolAt(fields, "_groupingParameterType") ? 1 : 0;
}

void VXPicWithTitleParameter::decode(const ns::Dictionary& fields) {
    VXUIElementParameter::decode(fields);
    pictogramImageName_ = stringAt(fields, "_pictogramImageName");
}

void VXCustomCellParameter::decode(const ns::Dictionary& fields) {
    VXParameter::decode(fields);
    // Both arrays keep their archived elements as they are and are empty when the field is
    // missing.
    values_ = arrayAt(fields, "_values");
    defaultValues_ = arrayAt(fields, "_defaultValues");
    const std::string cell = stringAt(fields, "_cellClass");
    // A missing name and an empty one both become no value, so readers need just one test.
    cellClass_ = cell.empty() ? std::nullopt : std::optional<std::string>(cell);
}
