#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

namespace ns {

// Property lists in XML, through the image library's reader and writer. Dates are stored in whole
// seconds (the fraction is dropped); null and object values cannot be stored.
class PropertyListSerialization {
public:
    static std::optional<Data> dataWithPropertyList(const Value& value, Error* error = nullptr);
    // The binary form (version 1.0).
    static std::optional<Data> binaryDataWithPropertyList(const Value& value, Error* error = nullptr);
    // Reads the XML or the binary form.
    static std::optional<Value> propertyListWithData(const Data& data, Error* error = nullptr);
    static bool writePropertyList(const Value& value, const std::string& path, bool atomically,
                                  Error* error = nullptr);
    static std::optional<Value> propertyListWithContentsOfFile(const std::string& path, Error* error = nullptr);
};

}  // namespace ns
