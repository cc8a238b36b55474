/*
 * Gives typed access to property values and copies dictionaries with what is nested in them. Read
 * access to a value of the wrong kind answers a shared empty object, so that callers can go on
 * without a check.
 */
#include <Platform/ImageIO/Properties.h>

namespace imageio {

namespace {
// Handed out by reference, so these live as long as the program and are const.
const std::string emptyString;
const Value::Array emptyArray;
const Dictionary emptyDictionary;
}  // namespace

Value::Value(Dictionary dictionary) : v_(std::make_shared<Dictionary>(std::move(dictionary))) {}

const std::string& Value::string() const { return isString() ? std::get<std::string>(v_) : emptyString; }

const Value::Array& Value::array() const { return isArray() ? std::get<Array>(v_) : emptyArray; }

const Dictionary& Value::dictionary() const {
    return isDictionary() ? *std::get<std::shared_ptr<Dictionary>>(v_) : emptyDictionary;
}

Dictionary& Value::dictionary() {
    // A value of another kind loses its content here and becomes an empty dictionary, ready to be
    // filled.
    if (!isDictionary()) v_ = std::make_shared<Dictionary>();
    return *std::get<std::shared_ptr<Dictionary>>(v_);
}

Dictionary::Dictionary(const Dictionary& other) { *this = other; }

Dictionary& Dictionary::operator=(const Dictionary& other) {
    // Without this test, clearing the target would empty the source before it is copied.
    if (this == &other) return *this;
    values_.clear();
    for (const auto& [k, v] : other.values_) {
        // Nested dictionaries are shared pointers inside Value: copy them, never share.
        if (v.isDictionary())
            values_[k] = Value(Dictionary(v.dictionary()));
        else
            values_[k] = v;
    }
    return *this;
}

const Value* Dictionary::find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

Value* Dictionary::find(const std::string& key) {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

double Dictionary::number(const std::string& key) const {
    const Value* v = find(key);
    return v ? v->number() : 0.0;
}

const Dictionary* Dictionary::dictionary(const std::string& key) const {
    const Value* v = find(key);
    return v && v->isDictionary() ? &v->dictionary() : nullptr;
}

Dictionary* Dictionary::dictionary(const std::string& key) {
    Value* v = find(key);
    // The kind is tested first because the non-const Value::dictionary() would turn a number or a
    // text into a dictionary; a lookup must not change the tree.
    return v && v->isDictionary() ? &v->dictionary() : nullptr;
}

}  // namespace imageio
