#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace VXDictionaryAdditions {

// The XML property-list form; empty when the dictionary holds what a property list cannot.
std::optional<ns::Data> plistSerialization(const ns::Dictionary& dictionary);

}  // namespace VXDictionaryAdditions

namespace VXDataAdditions {

// The MD5 digest as 32 lowercase hexadecimal digits.
std::string md5(const ns::Data& data);

}  // namespace VXDataAdditions
