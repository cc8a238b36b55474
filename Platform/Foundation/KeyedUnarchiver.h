#pragma once

#include <optional>
#include <set>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

namespace ns {

// Reads keyed archives (binary property lists with "$top", "$objects" and UID references) into
// plain values, for files another program wrote: strings, numbers and booleans as they are,
// "$null" as the null value, arrays and dictionaries of the Foundation collection classes as
// arrays and dictionaries, a point value ("NS.pointval") as {"x", "y"}, and an object of any
// other class as a dictionary of its decoded fields plus "$classname". Only the Foundation
// collections and the classes the caller allows are read; anything else, a reference out of
// range, a cycle or damaged data is refused with an error and no value. Any thread.
class KeyedUnarchiver {
public:
    static constexpr const char* kClassNameKey = "$classname";
    static std::optional<Value> unarchivedObjectOfClasses(const std::set<std::string>& allowedClasses, const Data& data,
                                                          Error* error = nullptr, const std::string& rootKey = "root");
};

}  // namespace ns
