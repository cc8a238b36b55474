#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/Foundation/Value.h"

// The previous version's parameter objects, as its preset files archive them. Only reading is
// needed here: an archive's object (a dictionary of its fields with "$classname", as the keyed
// unarchiver gives it) becomes the object of its class; the preset reader then takes the
// identifier, the numbers and a custom cell's values.
class VXParameter {
public:
    virtual ~VXParameter() = default;

    static std::shared_ptr<VXParameter> parameterWithName(const std::string& name, double minValue, double maxValue,
                                                          double defaultValue, const std::string& identifier,
                                                          bool onGroupBackground = false);
    // The classes an archive of parameters may hold (these, and the curves of a custom cell).
    static const std::set<std::string>& archivedClassNames();
    // Nothing for an object of another class or for a value that is no archived object.
    static std::shared_ptr<VXParameter> unarchived(const ns::Value& object);

    virtual std::string className() const { return "VXParameter"; }
    const std::string& name() const { return name_; }
    const std::string& identifier() const { return identifier_; }
    // Archived as 32-bit floats, so kept at that precision.
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    float value() const { return value_; }
    float defaultValue() const { return defaultValue_; }
    void setValue(float value) { value_ = value; }
    void reset() { value_ = defaultValue_; }
    bool isModified() const { return value_ != defaultValue_; }
    bool isHidden() const { return isHidden_; }
    bool onlyForExport() const { return onlyForExport_; }
    bool onGroupBackground() const { return onGroupBackground_; }
    const ns::Dictionary& valuesForLayerIndex() const { return valuesForLayerIndex_; }
    virtual bool canBeAddedToPreset() const;
    // Same class, identifier, name and range.
    bool isEqual(const VXParameter& other) const;

protected:
    // Reads the fields of this class from the archived object; a subclass reads its base's first.
    virtual void decode(const ns::Dictionary& fields);

private:
    std::string name_, identifier_;
    float minValue_ = 0, maxValue_ = 0, value_ = 0, defaultValue_ = 0;
    bool isHidden_ = false, onlyForExport_ = false, onGroupBackground_ = false;
    ns::Dictionary valuesForLayerIndex_;
};

class VXAmountParameter : public VXParameter {
public:
    std::string className() const override { return "VXAmountParameter"; }
    float finalValue() const { return finalValue_; }

private:
    float finalValue_ = 100;
};

class VXUIElementParameter : public VXParameter {
public:
    std::string className() const override { return "VXUIElementParameter"; }
    bool canBeAddedToPreset() const override { return false; }
};

class VXSepparatorParameter : public VXUIElementParameter {
public:
    std::string className() const override { return "VXSepparatorParameter"; }
    bool representsTab() const { return representsTab_; }
    bool tabSelectedByDefault() const { return tabSelectedByDefault_; }

protected:
    void decode(const ns::Dictionary& fields) override;

private:
    bool representsTab_ = false, tabSelectedByDefault_ = false;
};

class VXGroupingParameter : public VXUIElementParameter {
public:
    std::string className() const override { return "VXGroupingParameter"; }
    // Archived as a boolean, so only 0 and 1 come back.
    int groupingParameterType() const { return groupingParameterType_; }

protected:
    void decode(const ns::Dictionary& fields) override;

private:
    int groupingParameterType_ = 0;
};

class VXPicWithTitleParameter : public VXUIElementParameter {
public:
    std::string className() const override { return "VXPicWithTitleParameter"; }
    const std::string& pictogramImageName() const { return pictogramImageName_; }

protected:
    void decode(const ns::Dictionary& fields) override;

private:
    std::string pictogramImageName_;
};

class VXCustomCellParameter : public VXParameter {
public:
    std::string className() const override { return "VXCustomCellParameter"; }
    // The archived objects as they are (the tone-curve cell's are "VXToneCurve" objects).
    const ns::Array& values() const { return values_; }
    const ns::Array& defaultValues() const { return defaultValues_; }
    // The class name the archive gives; nothing when it names none.
    const std::optional<std::string>& cellClass() const { return cellClass_; }
    bool virtualParameter() const { return false; }
    bool canBeAddedToPreset() const override { return VXParameter::canBeAddedToPreset() && !virtualParameter(); }

protected:
    void decode(const ns::Dictionary& fields) override;

private:
    ns::Array values_, defaultValues_;
    std::optional<std::string> cellClass_;
};

class VXColorParameter : public VXParameter {
public:
    std::string className() const override { return "VXColorParameter"; }
};
