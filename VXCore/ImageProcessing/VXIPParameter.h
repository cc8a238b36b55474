#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXParentProtocol.h"

class VXHistoryManagerProtocol;

// One parameter of one effect: the value with its range and default, what the controls show,
// the texts of its history steps and optional data beside the number. It never touches the
// library: the parent writes the value there when told of the change. Main thread only.
class VXIPParameter : public VXEffectParameterProtocol, public std::enable_shared_from_this<VXIPParameter> {
public:
    // (to position, value) → mapped value.
    using ValueMapper = std::function<double(bool, double)>;

    VXIPParameter() = default;
    ~VXIPParameter() override = default;
    VXIPParameter(const VXIPParameter&) = delete;
    VXIPParameter& operator=(const VXIPParameter&) = delete;

    // Changes.
    void setValue(double value) override;
    // A step of a repeated change: the picture follows at once, the history step 2 s later with
    // the value held by then.
    void setContinuousChangedValue(double value) override;
    // As above, but the run of steps registers one history step, 2 s after its last step.
    void setSteppedValue(double value) override;
    void setOptionalData(OptionalData data, uint64_t type) override;
    void reset() override;
    void copyValuesFromParameter(const VXIPParameter& other, bool overrideNonDefault);
    // Follows the other parameter one way; refuses one of another identifier.
    bool syncWithParameter(const std::shared_ptr<VXIPParameter>& other);
    void observeNotificationsFromParameter(const std::shared_ptr<VXIPParameter>& other);
    void stopObservingNotificationsFromParameter(const std::shared_ptr<VXIPParameter>& other);
    void processSync();

    std::string additionalInfoForValue(double value) const;
    void saveHistoryForValue(double value);
    void valueDidChange();
    uint64_t hash() const override;
    // The value of one of the keys "value", "visibleValue", "defaultValue", "minValue",
    // "maxValue", "identifier", "name", "hidden", "doNotReset"; nothing for another key.
    std::optional<ns::Value> valueForKeyPath(const std::string& key) const;

    // State.
    double value() const override { return value_; }
    double visibleValue() const override { return value_; }
    const OptionalData& optionalData() const override { return optionalData_; }
    uint64_t optionalDataType() const override { return optionalDataType_; }
    std::weak_ptr<VXParentProtocol> parent() const { return parent_; }
    void setParent(std::weak_ptr<VXParentProtocol> parent) { parent_ = std::move(parent); }
    std::shared_ptr<VXIPParameter> syncParameter() const { return syncParameter_.lock(); }
    std::string fullName() const;
    std::shared_ptr<VXHistoryManagerProtocol> historyManager() const;

    // Range and texts.
    double minValue() const override { return minValue_; }
    void setMinValue(double v) { minValue_ = v; }
    double maxValue() const override { return maxValue_; }
    void setMaxValue(double v) { maxValue_ = v; }
    double defaultValue() const override { return defaultValue_; }
    void setDefaultValue(double v) { defaultValue_ = v; }
    const std::optional<std::string>& identifier() const override { return identifier_; }
    void setIdentifier(std::optional<std::string> v) { identifier_ = std::move(v); }
    const std::optional<std::string>& name() const override { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    const std::optional<std::string>& historyName() const { return historyName_; }
    void setHistoryName(std::optional<std::string> v) { historyName_ = std::move(v); }
    const std::optional<std::string>& historyPrefix() const { return historyPrefix_; }
    void setHistoryPrefix(std::optional<std::string> v) { historyPrefix_ = std::move(v); }
    const std::optional<std::string>& historySuffix() const { return historySuffix_; }
    void setHistorySuffix(std::optional<std::string> v) { historySuffix_ = std::move(v); }
    const std::optional<std::string>& numberFormat() const { return numberFormat_; }
    void setNumberFormat(std::optional<std::string> v) { numberFormat_ = std::move(v); }
    const std::optional<std::string>& hiddenCondition() const { return hiddenCondition_; }
    void setHiddenCondition(std::optional<std::string> v) { hiddenCondition_ = std::move(v); }
    std::optional<double> numberMultiplier() const { return numberMultiplier_; }
    void setNumberMultiplier(std::optional<double> v) { numberMultiplier_ = v; }
    const std::optional<std::vector<std::string>>& discreteValues() const { return discreteValues_; }
    void setDiscreteValues(std::optional<std::vector<std::string>> v) { discreteValues_ = std::move(v); }
    double discreteValuesMultiplier() const { return discreteValuesMultiplier_; }
    void setDiscreteValuesMultiplier(double v) { discreteValuesMultiplier_ = v; }
    const std::optional<std::string>& viewControllerType() const { return viewControllerType_; }
    void setViewControllerType(std::optional<std::string> v) { viewControllerType_ = std::move(v); }
    std::optional<bool> skipUpdateLowResOnChange() const { return skipUpdateLowResOnChange_; }
    void setSkipUpdateLowResOnChange(std::optional<bool> v) { skipUpdateLowResOnChange_ = v; }
    const std::optional<ns::Array>& defaultGradientColors() const { return defaultGradientColors_; }
    void setDefaultGradientColors(std::optional<ns::Array> v) { defaultGradientColors_ = std::move(v); }
    const std::optional<ns::Array>& rawGradientColors() const { return rawGradientColors_; }
    void setRawGradientColors(std::optional<ns::Array> v) { rawGradientColors_ = std::move(v); }
    int64_t rawDefColorIdx() const { return rawDefColorIdx_; }
    void setRawDefColorIdx(int64_t v) { rawDefColorIdx_ = v; }
    const ValueMapper& valueMapper() const { return valueMapper_; }
    void setValueMapper(ValueMapper v) { valueMapper_ = std::move(v); }
    std::optional<double> visibleMax() const { return visibleMax_; }
    void setVisibleMax(std::optional<double> v) { visibleMax_ = v; }
    std::optional<double> visibleMin() const { return visibleMin_; }
    void setVisibleMin(std::optional<double> v) { visibleMin_ = v; }

    // Flags.
    bool hidden() const { return hidden_; }
    void setHidden(bool v) { hidden_ = v; }
    bool fillNonDefaultValue() const { return fillNonDefaultValue_; }
    void setFillNonDefaultValue(bool v) { fillNonDefaultValue_ = v; }
    bool doNotReset() const { return doNotReset_; }
    void setDoNotReset(bool v) { doNotReset_ = v; }
    bool fillFromPreset() const { return fillFromPreset_; }
    void setFillFromPreset(bool v) { fillFromPreset_ = v; }
    bool inContinuousChange() const { return inContinuousChange_; }
    void setInContinuousChange(bool v) { inContinuousChange_ = v; }

private:
    void changeInSteps(double value, bool oneHistoryStep);
    void registerHistory(const std::string& actionName, const std::optional<std::string>& additionalInfo);
    std::string historyPrefixText() const;
    std::string historyNameText() const;

    bool hidden_ = false;
    bool fillNonDefaultValue_ = true;
    bool doNotReset_ = false;
    bool fillFromPreset_ = false;
    bool inContinuousChange_ = false;
    // The delayed registration of a run of stepped changes; 0 when none is due.
    uint64_t steppedHistoryPerform_ = 0;
    std::weak_ptr<VXParentProtocol> parent_;
    double value_ = 0;
    double maxValue_ = 0;
    double minValue_ = 0;
    std::optional<std::string> numberFormat_;
    std::optional<std::string> hiddenCondition_;
    std::optional<double> numberMultiplier_;
    double defaultValue_ = 0;
    std::optional<std::string> name_;
    std::optional<std::string> historyName_;
    std::optional<std::string> historyPrefix_;
    std::optional<std::string> historySuffix_;
    std::optional<std::string> identifier_;
    OptionalData optionalData_;
    uint64_t optionalDataType_ = VXParameterOptionalDataNone;
    std::optional<std::vector<std::string>> discreteValues_;
    double discreteValuesMultiplier_ = 10.0;
    std::optional<std::string> viewControllerType_;
    std::optional<bool> skipUpdateLowResOnChange_;
    std::optional<ns::Array> defaultGradientColors_;
    std::optional<ns::Array> rawGradientColors_;
    int64_t rawDefColorIdx_ = 0;
    ValueMapper valueMapper_;
    std::optional<double> visibleMax_;
    std::optional<double> visibleMin_;
    std::weak_ptr<VXIPParameter> syncParameter_;
    std::vector<std::pair<const void*, ns::Observation>> observations_;
};

// Marks a parameter's changes as steps of one continuous change (a slider held) for the scope,
// and clears the mark however the scope ends.
class VXContinuousChange {
public:
    explicit VXContinuousChange(VXIPParameter& parameter) : parameter_(parameter) {
        parameter_.setInContinuousChange(true);
    }
    ~VXContinuousChange() { parameter_.setInContinuousChange(false); }
    VXContinuousChange(const VXContinuousChange&) = delete;
    VXContinuousChange& operator=(const VXContinuousChange&) = delete;

private:
    VXIPParameter& parameter_;
};

// A named, ordered list of parameters shown together.
class VXIPEffectParametersGroup {
public:
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    const std::vector<std::shared_ptr<VXIPParameter>>& parameters() const { return parameters_; }
    void setParameters(std::vector<std::shared_ptr<VXIPParameter>> v) { parameters_ = std::move(v); }
    bool selectedByDefault() const { return selectedByDefault_; }
    void setSelectedByDefault(bool v) { selectedByDefault_ = v; }
    // Position by position; a shorter list on either side ends the copy.
    void copyParamsFromTabGroup(const VXIPEffectParametersGroup& other, bool overrideNonDefault);

private:
    std::string name_;
    std::vector<std::shared_ptr<VXIPParameter>> parameters_;
    bool selectedByDefault_ = false;
};
