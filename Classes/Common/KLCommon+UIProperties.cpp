/*
 * Looks up interface constants by key in a table loaded once from the bundle. The typed getters go
 * through the object lookup and turn a missing key or a wrong type into nothing, 0.0 or false.
 */
#include "Classes/Common/KLCommon+UIProperties.h"

#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "Platform/VXServices/VXCalibratedColor.h"

namespace KLCommon {

namespace {

const ns::Dictionary& uiProperties() {
    // A plist that can't be read becomes an empty table, kept like a full one, so there is no
    // second attempt.
    static const ns::Dictionary table =
        VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "UIProperties")
            .value_or(ns::Dictionary{});
    return table;
}

std::optional<QColor> colorFromHex(const std::string& text) {
    const auto c = VXColorAdditions::vxColorWithCalibratedHEXString(text);
    if (!c) return std::nullopt;
    return QColor::fromRgbF(float(c->red), float(c->green), float(c->blue), float(c->alpha));
}

}  // namespace

std::optional<ns::Value> uiPropertiesObjectForKey(const std::string& key) {
    const ns::Value* v = ns::find(uiProperties(), key);
    return v ? std::optional<ns::Value>(*v) : std::nullopt;
}

std::optional<QColor> uiPropertiesColorForKey(const std::string& key) {
    const auto v = uiPropertiesObjectForKey(key);
    if (!v) return std::nullopt;
    if (const std::string* text = v->asString()) return colorFromHex(*text);
    if (const ns::Dictionary* d = v->asDictionary()) {
        const ns::Value* text = ns::find(*d, "string");
        const ns::Value* alpha = ns::find(*d, "alpha");
        if (!text || !text->asString() || !alpha || !(alpha->asInteger() || alpha->asReal())) return std::nullopt;
        auto c = colorFromHex(*text->asString());
        // The separate alpha replaces the one from the text; QColor expects it between 0 and 1.
        if (c) c->setAlphaF(alpha->floatValue());
        return c;
    }
    return std::nullopt;
}

double uiPropertiesFloatForKey(const std::string& key) {
    const auto v = uiPropertiesObjectForKey(key);
    // A stored 0 and a missing key look the same here; uiPropertiesObjectForKey tells them apart.
    return v && v->isNumber() ? double(v->floatValue()) : 0.0;
}

bool uiPropertiesBoolForKey(const std::string& key) {
    const auto v = uiPropertiesObjectForKey(key);
    return v && v->isNumber() && v->boolValue();
}

}  // namespace KLCommon
