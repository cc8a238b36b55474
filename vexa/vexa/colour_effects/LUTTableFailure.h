#pragma once

#include <string>

namespace vexa {

// The identifier of the effect that maps colours through a table file.
inline constexpr char kLUTMappingEffectIdentifier[] = "VEXALUTMappingEffect";

// Why the table file at path cannot be used by that effect, for the user; empty when it can. A
// table that can is converted into the effect's shared cache, where the next render finds it.
std::string lutTableFailure(const std::string& path);

}  // namespace vexa
