#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

extern const char* const VXEffectParamDidChangeNotification;
extern const char* const VXEffectPramaDidChangeOptionalData;
extern const char* const VXEffectParamResetNotification;

// Keys of the change information a parameter reports to its parent.
extern const char* const kVXChangeTypeStateInfoKey;
extern const char* const kVXParameterStateInfoType;
extern const char* const kVXParameterIDKey;
extern const char* const VXParameterSkipUpdateLowResKey;
extern const char* const kVXParameterDoNotResetKey;
extern const char* const kVXParameterContinuousChangeName;
extern const char* const VXParameterOptionalDataTypeKey;
// Keys of the file record of optional data kind 5.
extern const char* const VXParameterOptionalDataPathKey;
extern const char* const VXParameterOptionalDataOrigFileNameKey;

// Kinds of a parameter's optional data.
enum VXParameterOptionalDataType : uint64_t {
    VXParameterOptionalDataNone = 0,
    VXParameterOptionalDataNumbers = 1,
    VXParameterOptionalDataText = 2,
    VXParameterOptionalDataNumberDictionaries = 3,
    VXParameterOptionalDataFilePath = 4,
    VXParameterOptionalDataFileRecord = 5,
};

// A parameter of an effect as the application sees it. Optional data is compared by object:
// the same pointer is no change, an equal copy is one.
class VXEffectParameterProtocol {
public:
    using OptionalData = std::shared_ptr<const ns::Value>;

    virtual ~VXEffectParameterProtocol() = default;

    virtual const std::optional<std::string>& identifier() const = 0;
    virtual const std::optional<std::string>& name() const = 0;
    virtual double value() const = 0;
    virtual double visibleValue() const = 0;
    virtual double defaultValue() const = 0;
    virtual double minValue() const = 0;
    virtual double maxValue() const = 0;
    virtual const OptionalData& optionalData() const = 0;
    virtual uint64_t optionalDataType() const = 0;

    virtual void setValue(double value) = 0;
    virtual void setContinuousChangedValue(double value) = 0;
    // A step of a change whose end nothing signals (the console's dial): the picture follows at
    // once, and the whole run of steps becomes one history step, registered once no step has
    // come for a while. Without a history of its own a parameter takes it as a continuous step.
    virtual void setSteppedValue(double value) { setContinuousChangedValue(value); }
    virtual void setOptionalData(OptionalData data, uint64_t type) = 0;
    virtual void reset() = 0;
    virtual uint64_t hash() const = 0;
};
