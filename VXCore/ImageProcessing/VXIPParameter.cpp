/*
 * Carries a change of an effect parameter to the history, the parent and any followers. The
 * setters drop a change that alters nothing, store the new state, tell the parent through
 * childDidChangeState and post a notification with the parameter as its object. History is
 * registered before the change for a direct set, but after a delay for stepped and continuous
 * ones. A follower listens to those notifications and pulls value and optional data through its
 * own setters, so its own parent and history hear of them too.
 */
#include "VXCore/ImageProcessing/VXIPParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

const char* const VXEffectParamDidChangeNotification = "VXEffectParamDidChangeNotification";
const char* const VXEffectPramaDidChangeOptionalData = "VXEffectPramaDidChangeOptionalData";
const char* const VXEffectParamResetNotification = "VXEffectParamResetNotification";
const char* const kVXChangeTypeStateInfoKey = "kVXChangeTypeStateInfoKey";
const char* const kVXParameterStateInfoType = "kVXParameterStateInfoType";
const char* const kVXParameterIDKey = "kVXParameterIDKey";
const char* const VXParameterSkipUpdateLowResKey = "VXParameterSkipUpdateLowResKey";
const char* const kVXParameterDoNotResetKey = "kVXParameterDoNotResetKey";
const char* const kVXParameterContinuousChangeName = "kVXParameterContinuousChangeName";
const char* const VXParameterOptionalDataTypeKey = "VXParameterOptionalDataTypeKey";
const char* const VXParameterOptionalDataPathKey = "VXParameterOptionalDataPathKey";
const char* const VXParameterOptionalDataOrigFileNameKey = "VXParameterOptionalDataOrigFileNameKey";

namespace {

// In seconds, counted from each step.
constexpr double kContinuousHistoryDelay = 2.0;

// Content hash of optional data: its property-list form, so equal data hashes equal.
uint64_t hashOf(const VXEffectParameterProtocol::OptionalData& data) {
    // Missing data and data that cannot be serialized both hash to 0. std::hash promises equal
    // results only within one run of the program, so the hash is no key for stored files.
    if (!data) return 0;
    if (const std::string* s = data->asString()) return std::hash<std::string>{}(*s);
    const auto bytes = ns::PropertyListSerialization::dataWithPropertyList(*data);
    if (!bytes) return 0;
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace

std::string VXIPParameter::fullName() const {
    const auto p = parent_.lock();
    return p ? p->fullName() : std::string();
}

// The manager is looked up through the parent each time. Without a living parent there is none,
// and changes then leave no history.
std::shared_ptr<VXHistoryManagerProtocol> VXIPParameter::historyManager() const {
    const auto p = parent_.lock();
    return p ? p->historyManager() : nullptr;
}

std::string VXIPParameter::historyPrefixText() const { return historyPrefix_ ? *historyPrefix_ + ": " : std::string(); }

std::string VXIPParameter::historyNameText() const {
    if (historyName_) return *historyName_;
    return name_ ? *name_ : std::string();
}

void VXIPParameter::registerHistory(const std::string& actionName, const std::optional<std::string>& additionalInfo) {
    const auto manager = historyManager();
    if (!manager) return;
    if (additionalInfo)
        manager->registerHistoryWithActionName(actionName, ns::Value(*additionalInfo));
    else
        manager->registerHistoryWithActionName(actionName);
}

// The early return also ends the echo when two parameters follow each other: the second setValue
// finds the value already there. The minimum and maximum are not applied here.
void VXIPParameter::setValue(double value) {
    if (value == value_) return;
    saveHistoryForValue(value);
    value_ = value;
    valueDidChange();
}

void VXIPParameter::setContinuousChangedValue(double value) { changeInSteps(value, false); }

void VXIPParameter::setSteppedValue(double value) { changeInSteps(value, true); }

// With steps at 0, 0.5 and 1 s, a stepped change registers once, at 3 s. A continuous one
// registers at 2, 2.5 and 3 s, each time with the value held at that moment. A step that repeats
// the current value returns before the cancel, so it does not push the registration back.
void VXIPParameter::changeInSteps(double value, bool oneHistoryStep) {
    if (value == value_) return;
    auto& loop = ns::RunLoop::main();
    // One step for the run: each step moves the registration to the delay after it.
    if (oneHistoryStep && steppedHistoryPerform_) loop.cancelPerform(std::exchange(steppedHistoryPerform_, 0));
    // Weak, so a pending registration does not keep the parameter alive; if it is gone by then,
    // nothing is registered.
    std::weak_ptr<VXIPParameter> weak = weak_from_this();
    const uint64_t perform = loop.perform(
        [weak, oneHistoryStep] {
            const auto self = weak.lock();
            if (!self) return;
            // Cleared once the call has run, so the next step does not try to cancel a finished
            // one.
            if (oneHistoryStep) self->steppedHistoryPerform_ = 0;
            self->saveHistoryForValue(self->value());
        },
        kContinuousHistoryDelay);
    if (oneHistoryStep) steppedHistoryPerform_ = perform;
    value_ = value;
    valueDidChange();
}

void VXIPParameter::saveHistoryForValue(double value) {
    if (!historyManager()) return;
    // With the full name "Glow", prefix "Outer" and name "Size" this gives "Glow: Outer: Size".
    // The suffix is joined on without a space, so it must bring its own.
    const std::string actionName =
        fullName() + ": " + historyPrefixText() + historyNameText() + (historySuffix_ ? *historySuffix_ : std::string());
    registerHistory(actionName, VXSLocalization::localizedStringForKey(additionalInfoForValue(value)));
}

// The text shown beside a history step: a name when the parameter has discrete values, otherwise a
// signed number.
std::string VXIPParameter::additionalInfoForValue(double value) const {
    if (discreteValues_ && !discreteValues_->empty()) {
        const auto& names = *discreteValues_;
        // A single name fits whatever the value is, so no index is worked out.
        if (names.size() == 1) return VXSLocalization::localizedStringForKey(names.front());
        // With the multiplier at its initial 10, value 20 picks index 2, and 14 gives 1.4, which
        // rounds to index 1.
        const double index = std::round(double(float(value / discreteValuesMultiplier_)));
        // A value beyond the list has no name of its own.
        if (!(index >= 0) || index >= double(names.size())) return {};
        return VXSLocalization::localizedStringForKey(names[std::size_t(index)]);
    }
    char buf[64];
    // With a multiplier of 0.5, value 25 reads "+12.50". Without one the fraction is cut off, so
    // 25.7 reads "+25" and -3.9 reads "-3". Zero gets no plus sign.
    if (numberMultiplier_)
        std::snprintf(buf, sizeof buf, "%.02f", double(float(*numberMultiplier_)) * value);
    else
        // Clamped first: a value beyond the 32-bit range has no defined conversion.
        std::snprintf(buf, sizeof buf, "%d", int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0)));
    return (value > 0 ? "+" : "") + std::string(buf);
}

// Expects value_ to be stored already, as the parent and followers read it from here on. The
// optional keys are added only when set, so a receiver can tell an unset flag from a false one.
void VXIPParameter::valueDidChange() {
    ns::MainQueue::postNotification(VXEffectParamDidChangeNotification, this);
    ns::Dictionary info{{kVXChangeTypeStateInfoKey, kVXParameterStateInfoType}};
    if (identifier_) info[kVXParameterIDKey] = *identifier_;
    if (skipUpdateLowResOnChange_) info[VXParameterSkipUpdateLowResKey] = *skipUpdateLowResOnChange_;
    if (doNotReset_) info[kVXParameterDoNotResetKey] = true;
    info[kVXParameterContinuousChangeName] = inContinuousChange_;
    if (const auto p = parent_.lock()) p->childDidChangeState(this, info);
}

void VXIPParameter::setOptionalData(OptionalData data, uint64_t type) {
    // Compares pointers, not contents: equal data in another object counts as a change and
    // registers a history step.
    if (type == optionalDataType_ && data == optionalData_) return;
    const std::string prefix = historyPrefixText();
    std::string name = historyNameText();
    std::string suffix = historySuffix_ ? *historySuffix_ : std::string(" Changed");
    std::optional<std::string> additionalInfo;
    // For files the file name takes the place of the parameter's name and suffix: the path
    // "/a/b/look.png" is registered with "look.png" as additional information. A file record gives
    // the name from its dictionary instead.
    if (type == VXParameterOptionalDataFilePath || type == VXParameterOptionalDataFileRecord) {
        name.clear();
        suffix.clear();
        std::string fileName;
        if (data && type == VXParameterOptionalDataFilePath) {
            fileName = ns::path::lastPathComponent(data->stringValue());
        } else if (data && data->asDictionary()) {
            if (const ns::Value* v = ns::find(*data->asDictionary(), VXParameterOptionalDataOrigFileNameKey))
                fileName = v->stringValue();
        }
        additionalInfo = VXSLocalization::localizedStringForKey(fileName);
    }
    registerHistory(fullName() + ": " + prefix + name + suffix, additionalInfo);

    optionalDataType_ = type;
    optionalData_ = std::move(data);

    ns::Dictionary info{{kVXChangeTypeStateInfoKey, kVXParameterStateInfoType}};
    if (identifier_) info[kVXParameterIDKey] = *identifier_;
    if (skipUpdateLowResOnChange_) info[VXParameterSkipUpdateLowResKey] = *skipUpdateLowResOnChange_;
    info[VXParameterOptionalDataTypeKey] = optionalDataType_;
    // The new data and type are stored before this call, so the parent can read them back from the
    // parameter.
    if (const auto p = parent_.lock()) p->childDidChangeState(this, info);
    ns::MainQueue::postNotification(VXEffectPramaDidChangeOptionalData, this);
}

// Goes through the ordinary setters, so a value away from its default leaves a history step, while
// a parameter already at its default and without data only posts the reset notification.
void VXIPParameter::reset() {
    if (doNotReset_) return;
    ns::MainQueue::postNotification(VXEffectParamResetNotification, this);
    setValue(defaultValue_);
    setOptionalData(nullptr, VXParameterOptionalDataNone);
}

// The texts are copied before the value, so the history step that setValue registers already
// carries the new names. Parent, sync link, hidden and doNotReset_ flags stay the receiver's own.
void VXIPParameter::copyValuesFromParameter(const VXIPParameter& other, bool overrideNonDefault) {
    if (&other == this) return;
    identifier_ = other.identifier_;
    name_ = other.name_;
    historyName_ = other.historyName_;
    historyPrefix_ = other.historyPrefix_;
    historySuffix_ = other.historySuffix_;
    numberFormat_ = other.numberFormat_;
    numberMultiplier_ = other.numberMultiplier_;

    // Kept because the next line overwrites it, and "still at default" must be judged by the old
    // one. With own default 0 and other's default 5 and value 7, a receiver at 0 takes 7, while
    // one at 3 keeps 3 unless overrideNonDefault is set.
    const double ownDefault = defaultValue_;
    defaultValue_ = other.defaultValue_;
    if (overrideNonDefault || value_ == ownDefault) setValue(other.value_);

    minValue_ = other.minValue_;
    maxValue_ = other.maxValue_;

    // Own data survives only when there is some, its type is not None and no override is asked
    // for. The copied value is a new object, so the two parameters do not share it.
    if (overrideNonDefault || !optionalData_ || optionalDataType_ == VXParameterOptionalDataNone)
        setOptionalData(other.optionalData_ ? std::make_shared<const ns::Value>(*other.optionalData_) : nullptr,
                        other.optionalDataType_);

    discreteValues_ = other.discreteValues_;
    defaultGradientColors_ = other.defaultGradientColors_;
    rawGradientColors_ = other.rawGradientColors_;
    viewControllerType_ = other.viewControllerType_;
    skipUpdateLowResOnChange_ = other.skipUpdateLowResOnChange_;
    rawDefColorIdx_ = other.rawDefColorIdx_;
    fillNonDefaultValue_ = other.fillNonDefaultValue_;
    visibleMin_ = other.visibleMin_;
    visibleMax_ = other.visibleMax_;
}

// Returns true at once for the parameter already followed. Two unset identifiers count as equal.
// The link is weak, so following does not keep the other parameter alive.
bool VXIPParameter::syncWithParameter(const std::shared_ptr<VXIPParameter>& other) {
    if (!other) return false;
    const auto current = syncParameter_.lock();
    if (current == other) return true;
    if (other->identifier_ != identifier_) {
        VXSLOG("Error: different identifiers.");
        return false;
    }
    if (current) stopObservingNotificationsFromParameter(current);
    syncParameter_ = other;
    observeNotificationsFromParameter(other);
    // Takes over the present state at once; the notifications only report later changes.
    processSync();
    return true;
}

// Adds two entries per call without looking for earlier ones, so stop observing before observing
// the same parameter again.
void VXIPParameter::observeNotificationsFromParameter(const std::shared_ptr<VXIPParameter>& other) {
    if (!other) return;
    std::weak_ptr<VXIPParameter> weak = weak_from_this();
    // A strong capture would let the registered handler keep this parameter alive. The handler
    // pulls from syncParameter_, so observing a parameter without following it copies nothing from
    // it.
    auto handler = [weak](const ns::Notification&) {
        if (const auto self = weak.lock()) self->processSync();
    };
    auto& center = ns::NotificationCenter::defaultCenter();
    observations_.emplace_back(other.get(), center.addObserver(VXEffectParamDidChangeNotification, other.get(), handler));
    observations_.emplace_back(other.get(), center.addObserver(VXEffectPramaDidChangeOptionalData, other.get(), handler));
}

void VXIPParameter::stopObservingNotificationsFromParameter(const std::shared_ptr<VXIPParameter>& other) {
    // The address serves only as a key here and is not dereferenced. Both entries of the parameter
    // go together.
    std::erase_if(observations_, [&](const auto& entry) { return entry.first == other.get(); });
}

void VXIPParameter::processSync() {
    const auto followed = syncParameter_.lock();
    if (!followed) return;
    // Either notification pulls both parts; the one that did not change stops at its setter's
    // early return. Handing over the same data pointer, not a copy, is what makes that work for
    // optional data.
    setValue(followed->value());
    setOptionalData(followed->optionalData(), followed->optionalDataType());
}

// The value counts in thousandths with the rest cut off: 1.2345 adds 1234, so values closer than
// 0.001 can hash alike. The signed step in between keeps negative values defined.
uint64_t VXIPParameter::hash() const {
    const uint64_t id = identifier_ ? std::hash<std::string>{}(*identifier_) : 0;
    return id ^ hashOf(optionalData_) ^ uint64_t(int64_t(value_ * 1000));
}

// An identifier or name that is not set gives nothing, just like an unknown key.
std::optional<ns::Value> VXIPParameter::valueForKeyPath(const std::string& key) const {
    auto text = [](const std::optional<std::string>& s) { return s ? std::optional<ns::Value>(*s) : std::nullopt; };
    if (key == "value") return value();
    if (key == "visibleValue") return visibleValue();
    if (key == "defaultValue") return defaultValue_;
    if (key == "minValue") return minValue_;
    if (key == "maxValue") return maxValue_;
    if (key == "identifier") return text(identifier_);
    if (key == "name") return text(name_);
    if (key == "hidden") return hidden_;
    if (key == "doNotReset") return doNotReset_;
    return std::nullopt;
}

// With 3 and 5 parameters the first 3 are copied. Identifiers are not compared but taken over with
// the rest, so both lists should have the same order. A null on either side skips that position.
void VXIPEffectParametersGroup::copyParamsFromTabGroup(const VXIPEffectParametersGroup& other, bool overrideNonDefault) {
    const std::size_t n = std::min(parameters_.size(), other.parameters_.size());
    for (std::size_t i = 0; i < n; ++i)
        if (parameters_[i] && other.parameters_[i])
            parameters_[i]->copyValuesFromParameter(*other.parameters_[i], overrideNonDefault);
}
