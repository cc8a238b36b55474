#pragma once

#include <optional>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

namespace ns {

// JSON text in UTF-8 to and from values: objects are dictionaries, arrays arrays, integers and
// reals stay apart, null is the null value. Output is compact (no spaces, no line breaks).
class JSONSerialization {
public:
    // Nothing, with the parser's message in the error, when the text is not JSON.
    static std::optional<Value> JSONObjectWithData(const Data& data, Error* error = nullptr);
    // Nothing for values JSON cannot hold (data, dates, objects) or non-finite numbers.
    static std::optional<Data> dataWithJSONObject(const Value& value, Error* error = nullptr);
};

}  // namespace ns
