#pragma once

#include <string>

#include "Platform/Foundation/Value.h"

namespace ns {

// The MD5 digest of the bytes as 32 lowercase hexadecimal digits.
std::string md5Hex(const Data& data);
std::string md5Hex(const std::string& bytes);

// A new random UUID in the platform's text form: 36 characters, upper-case hexadecimal.
std::string uuidString();

}  // namespace ns
