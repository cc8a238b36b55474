#pragma once

// Image property dictionaries travel through the framework's values (user information, property
// lists) and back into the image writer; these two carry them across without loss for the four
// kinds image properties hold.

#include "Platform/Foundation/Value.h"
#include "Platform/ImageIO/Properties.h"

inline ns::Value VXFoundationValue(const imageio::Value& v) {
    if (v.isNumber()) return ns::Value(v.number());
    if (v.isString()) return ns::Value(v.string());
    if (v.isArray()) {
        ns::Array a;
        for (const auto& e : v.array()) a.push_back(VXFoundationValue(e));
        return ns::Value(std::move(a));
    }
    if (v.isDictionary()) {
        ns::Dictionary d;
        for (const auto& [k, e] : v.dictionary().values()) d[k] = VXFoundationValue(e);
        return ns::Value(std::move(d));
    }
    return {};
}

// Null, data, dates and objects have no image-property form: an empty value (dropped by writers).
inline imageio::Value VXImagePropertyValue(const ns::Value& v) {
    if (v.isNumber()) return imageio::Value(v.doubleValue());
    if (const std::string* s = v.asString()) return imageio::Value(*s);
    if (const ns::Array* a = v.asArray()) {
        imageio::Value::Array out;
        for (const auto& e : *a) out.push_back(VXImagePropertyValue(e));
        return imageio::Value(std::move(out));
    }
    if (const ns::Dictionary* d = v.asDictionary()) {
        imageio::Dictionary out;
        for (const auto& [k, e] : *d) out.set(k, VXImagePropertyValue(e));
        return imageio::Value(std::move(out));
    }
    return {};
}
