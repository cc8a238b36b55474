/*
 * Converts between Value trees and JSON text, with an nlohmann::json tree as the middle step in
 * both directions. Reading first scans the raw bytes for nesting depth, then parses, then copies
 * the tree into values by recursion; writing builds the tree by recursion and dumps it. The public
 * methods turn the library's exceptions into an empty result plus an error, so callers need not
 * catch them.
 */
#include "Platform/Foundation/JSONSerialization.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace ns {

namespace {

Value fromJSON(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
        case nlohmann::json::value_t::number_integer: return Value(j.get<int64_t>());
        case nlohmann::json::value_t::number_unsigned: {
            const uint64_t u = j.get<uint64_t>();
            // The parser stores non-negative integers as unsigned. Those that fit become integers;
            // 9223372036854775808, one above INT64_MAX, becomes a real and may lose low digits in
            // general.
            return u <= uint64_t(INT64_MAX) ? Value(int64_t(u)) : Value(double(u));
        }
        case nlohmann::json::value_t::number_float: return Value(j.get<double>());
        case nlohmann::json::value_t::string: return Value(j.get<std::string>());
        case nlohmann::json::value_t::array: {
            Array a;
            for (const auto& e : j) a.push_back(fromJSON(e));
            return Value(std::move(a));
        }
        case nlohmann::json::value_t::object: {
            Dictionary d;
            for (auto it = j.begin(); it != j.end(); ++it) d[it.key()] = fromJSON(it.value());
            return Value(std::move(d));
        }
        // JSON null ends up here and becomes the null value.
        default: return Value();
    }
}

// Returns false as soon as one nested value has no JSON form. `out` may then be partly filled, so
// the caller has to discard it.
bool toJSON(const Value& v, nlohmann::json& out) {
    switch (v.kind()) {
        case Value::Kind::Null: out = nullptr; return true;
        case Value::Kind::Bool: out = *v.asBool(); return true;
        case Value::Kind::Integer: out = *v.asInteger(); return true;
        case Value::Kind::Real:
            // JSON has no notation for NaN or infinity, and the library would write null in their
            // place, so the whole conversion is refused instead.
            if (!std::isfinite(*v.asReal())) return false;
            out = *v.asReal();
            return true;
        case Value::Kind::String: out = *v.asString(); return true;
        case Value::Kind::Array: {
            // Set before the loop so that an empty array is written as [] and not as null.
            out = nlohmann::json::array();
            for (const auto& e : *v.asArray()) {
                nlohmann::json j;
                if (!toJSON(e, j)) return false;
                out.push_back(std::move(j));
            }
            return true;
        }
        case Value::Kind::Dictionary: {
            out = nlohmann::json::object();
            for (const auto& [k, e] : *v.asDictionary()) {
                nlohmann::json j;
                if (!toJSON(e, j)) return false;
                out[k] = std::move(j);
            }
            return true;
        }
        default: return false;
    }
}

// Containers are turned into values by recursion, so nesting is bounded before parsing: text
// from outside must not be able to exhaust the stack.
constexpr int kMaximumDepth = 512;

// Counts brackets without checking that they pair up; the parser rejects mismatched ones itself.
// 512 open containers pass, the 513th is refused.
bool nestingWithinLimit(const Data& data) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (uint8_t c : data) {
        if (inString) {
            // A backslash covers exactly the next byte, so an escaped quote does not end the
            // string, and brackets inside strings are not counted.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaximumDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::optional<Value> JSONSerialization::JSONObjectWithData(const Data& data, Error* error) {
    if (!nestingWithinLimit(data)) {
        setError(error, CocoaErrorDomain, 3840, "JSON text nested deeper than " + std::to_string(kMaximumDepth));
        return std::nullopt;
    }
    try {
        // Malformed text makes parse() throw, which the handler below turns into the error.
        return fromJSON(nlohmann::json::parse(data.begin(), data.end()));
    } catch (const nlohmann::json::exception& e) {
        setError(error, CocoaErrorDomain, 3840, e.what());
        return std::nullopt;
    }
}

std::optional<Data> JSONSerialization::dataWithJSONObject(const Value& value, Error* error) {
    nlohmann::json j;
    // No exception is involved here: false means a value of an unsupported kind or a non-finite
    // number somewhere in the tree.
    if (!toJSON(value, j)) {
        setError(error, CocoaErrorDomain, 3851, "the value cannot be written as JSON");
        return std::nullopt;
    }
    try {
        const std::string text = j.dump();
        return Data(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {  // invalid UTF-8 in a string
        setError(error, CocoaErrorDomain, 3851, e.what());
        return std::nullopt;
    }
}

}  // namespace ns
