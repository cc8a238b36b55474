#pragma once

#include "Platform/Foundation/Value.h"

// Binds a boolean to a button's state: 1 on, 0 off. A mixed state (−1) reads back as off.
class VXBoolToButtonStateTransformer {
public:
    static const char* transformedValueClass() { return "NSNumber"; }
    static bool allowsReverseTransformation() { return true; }
    ns::Value transformedValue(const ns::Value& value) const { return ns::Value(value.boolValue() ? 1 : 0); }
    ns::Value reverseTransformedValue(const ns::Value& value) const {
        return ns::Value(value.isNumber() && value.integerValue() == 1 ? 1 : 0);
    }
};
