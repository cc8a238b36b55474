#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "Platform/Foundation/Date.h"

namespace ns {

using Data = std::vector<uint8_t>;
class Value;
using Array = std::vector<Value>;
// Keys sorted: equal dictionaries serialise to equal bytes whatever order they were built in.
using Dictionary = std::map<std::string, Value>;

// A property-list value: null (a placeholder, never serialised), bool, integer, real, string,
// data, date, array or dictionary; or an object reference, which user-info dictionaries may carry
// but property lists cannot. Integers, reals and bools stay apart: 1, 1.0 and true are three
// different values that keep their kind through a property list.
class Value {
public:
    enum class Kind { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary, Object };

    struct Object {
        std::shared_ptr<void> pointer;
        const std::type_info* type = nullptr;
        bool operator==(const Object& o) const { return pointer == o.pointer; }
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(int64_t(i)) {}
    Value(long i) : v_(int64_t(i)) {}
    Value(long long i) : v_(int64_t(i)) {}
    Value(unsigned i) : v_(int64_t(i)) {}
    Value(unsigned long i);
    Value(unsigned long long i);
    Value(double d) : v_(d) {}
    // Kept as the double it widens to exactly, so it reads back equal.
    Value(float f) : v_(double(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    template <class T>
    static Value object(std::shared_ptr<T> p) {
        Value v;
        v.v_ = Object{std::static_pointer_cast<void>(std::move(p)), &typeid(T)};
        return v;
    }

    Kind kind() const { return Kind(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Real || kind() == Kind::Bool; }

    // Typed access: nullptr when the value is of another kind.
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const int64_t* asInteger() const { return std::get_if<int64_t>(&v_); }
    const double* asReal() const { return std::get_if<double>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const Data* asData() const { return std::get_if<Data>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }
    template <class T>
    std::shared_ptr<T> objectAs() const {
        const Object* o = std::get_if<Object>(&v_);
        return o && o->type && *o->type == typeid(T) ? std::static_pointer_cast<T>(o->pointer) : nullptr;
    }

    // Number conversions as the platform's number class makes them (bools are 0 and 1; strings
    // are parsed; anything else gives 0).
    bool boolValue() const;
    int64_t integerValue() const;
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    // The string, or empty for every other kind.
    std::string stringValue() const;

    // Same kind and same contents (objects: the same object).
    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, Date, Array, Dictionary, Object> v_;
};

// The value under the key, or nullptr.
const Value* find(const Dictionary& dictionary, const std::string& key);
// Of a temporary dictionary (one returned by value) a copy of the value: a pointer into it
// would be read after the dictionary is gone, so `const Value* v = find(f(), k)` does not compile.
std::optional<Value> find(Dictionary&& dictionary, const std::string& key);

}  // namespace ns
